/*
 * Carries SIGTERM and SIGINT from the signal handler to the event loop through a non-blocking
 * pipe, whose read end wakes a socket notifier. The pipe is process-wide, so one bridge at a time
 * can use it.
 */
#include "app/signal_bridge.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <cerrno>

namespace moravin {

namespace {

int signalPipe[2] = {
    -1, -1};  // written only by the handler; the one process-wide channel a signal may use

void onSignal(int) {
    // The interrupted code may be about to test errno, which write can change.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

SignalBridge::SignalBridge(std::function<void()> handler, QObject* parent)
    : QObject(parent), onSignal_(std::move(handler)) {
    // Without a pipe no handler is installed, so the signals keep their current action.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalBridge::readSignal);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

// The handlers go before the pipe closes, so none writes to a closed descriptor.
SignalBridge::~SignalBridge() {
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    if (signalPipe[0] >= 0) {
        ::close(signalPipe[0]);
        ::close(signalPipe[1]);
        signalPipe[0] = signalPipe[1] = -1;
    }
}

// Drains the pipe first: three signals waiting together give one call of onSignal_, not three.
void SignalBridge::readSignal() {
    char buffer[16];
    bool any = false;
    while (::read(signalPipe[0], buffer, sizeof buffer) > 0) any = true;
    if (any && onSignal_) onSignal_();
}

}  // namespace moravin
