#pragma once
// SIGTERM and SIGINT end the program cleanly: the handler only writes a byte into a pipe,
// and the event loop reads it and runs the shutdown on the user-interface thread.

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace moravin {

class SignalBridge : public QObject {
    Q_OBJECT
public:
    // onSignal runs in the event loop, once per signal received.
    explicit SignalBridge(std::function<void()> onSignal, QObject* parent = nullptr);
    ~SignalBridge() override;

private:
    void readSignal();
    std::function<void()> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace moravin
