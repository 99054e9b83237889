/*
 * Answers the program's smaller platform requests through Qt and POSIX calls: screen measures,
 * message boxes, file dialogs, event pumping and timing, process priority and folders. File
 * dialogs are passed on to an attached implementation, and answered at once without one. The two
 * timing methods share one clock: a deadline for sleepUntil has to be computed from
 * nowMicroseconds. Priority classes are mapped to nice values and back, which loses some detail.
 */
#include "platform/linux/linux_services.h"

#include "platform/linux/user_folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QThread>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace moravin {

ScreenSize QtScreens::primarySize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    // Qt gives the geometry in device-independent pixels; the ratio turns it into physical ones.
    // At a ratio of 1.5, 1280 x 720 becomes 1920 x 1080.
    const QSize size = screen->geometry().size() * screen->devicePixelRatio();
    return {size.width(), size.height()};
}

int QtScreens::bitsPerPixel() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->depth() : 0;
}

MessageResult QtDialogs::messageBox(const std::string& text, const std::string& caption,
                                    MessageButtons buttons, MessageIcon icon,
                                    MessageDefault defaultButton) {
    QMessageBox box;
    box.setWindowTitle(QString::fromStdString(caption));
    box.setText(QString::fromStdString(text));
    switch (icon) {
        case MessageIcon::None:
            box.setIcon(QMessageBox::NoIcon);
            break;
        case MessageIcon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case MessageIcon::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case MessageIcon::Error:
            box.setIcon(QMessageBox::Critical);
            break;
        case MessageIcon::Question:
            box.setIcon(QMessageBox::Question);
            break;
    }
    switch (buttons) {
        case MessageButtons::Ok:
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case MessageButtons::OkCancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            break;
        case MessageButtons::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
        case MessageButtons::YesNoCancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
    }
    // The buttons must exist by now, because button() returns null for one that was not added. An
    // OK/Cancel box has no No button, so Cancel becomes the default; a box with OK alone has
    // neither and keeps Qt's own choice.
    if (defaultButton == MessageDefault::No) {
        QAbstractButton* no = box.button(QMessageBox::No);
        if (!no) no = box.button(QMessageBox::Cancel);
        if (auto* button = qobject_cast<QPushButton*>(no)) box.setDefaultButton(button);
    }
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    switch (box.exec()) {
        case QMessageBox::Yes:
            return MessageResult::Yes;
        case QMessageBox::No:
            return MessageResult::No;
        case QMessageBox::Cancel:
            return MessageResult::Cancel;
        default:
            // OK ends up here, along with any result not listed above. A Yes/No box has no OK to
            // report, so it answers No and an unexpected result never counts as consent.
            return buttons == MessageButtons::YesNo ? MessageResult::No : MessageResult::Ok;
    }
}

FileDialogAnswer QtDialogs::openFileDialog(const FileDialogRequest& request) {
    if (fileDialogs_) return fileDialogs_->openFileDialog(request);
    // The request's preview and list style go back unchanged, so a caller that stores them from
    // the answer keeps its settings.
    FileDialogAnswer cancelled;
    cancelled.autoPreview = request.autoPreview;
    cancelled.listStyle = request.listStyle;
    return cancelled;
}

FileDialogAnswer QtDialogs::saveFileDialog(const FileDialogRequest& request) {
    if (fileDialogs_) return fileDialogs_->saveFileDialog(request);
    FileDialogAnswer cancelled;
    cancelled.autoPreview = request.autoPreview;
    cancelled.listStyle = request.listStyle;
    return cancelled;
}

void QtEventPump::processMessages() {
    // Handles the events already pending and returns without waiting for new ones. Their handlers
    // run inside this call, so state may have changed when it returns.
    QCoreApplication::processEvents();
}

void QtEventPump::sleep(int milliseconds) {
    // A negative value cast to unsigned long would become an enormous wait, hence the test before
    // the cast.
    if (milliseconds > 0) QThread::msleep(static_cast<unsigned long>(milliseconds));
}

std::int64_t QtEventPump::nowMicroseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // 3 s and 250,000,000 ns give 3,250,000.
    return std::int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void QtEventPump::sleepUntil(std::int64_t microseconds) {
    timespec due{};
    // The reverse split: 3,250,000 becomes 3 s and 250,000,000 ns, which keeps tv_nsec below one
    // second.
    due.tv_sec = time_t(microseconds / 1000000);
    due.tv_nsec = long(microseconds % 1000000) * 1000;
    // The deadline is absolute, so resuming after a signal does not lengthen the wait, and a
    // deadline already past returns at once. The error comes back as the return value, not in
    // errno.
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
    }
}

unsigned NiceProcessPriority::priorityClass() {
    // -1 is a valid nice value as well as the error return, so only errno, cleared beforehand,
    // tells them apart.
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, 0);
    if (errno != 0) return NormalPriorityClass;
    // The outer limits are tested before the signs: 19 is idle and 5 below normal, while -10 is
    // high and -5 above normal.
    if (nice >= 10) return IdlePriorityClass;
    if (nice > 0) return BelowNormalPriorityClass;
    if (nice <= -10) return HighPriorityClass;
    if (nice < 0) return AboveNormalPriorityClass;
    return NormalPriorityClass;
}

// The values chosen here read back as the same class in priorityClass(), except realtime: -20
// reads back as high. An unknown class is treated as normal.
void NiceProcessPriority::setPriorityClass(unsigned priorityClass) {
    int nice = 0;
    switch (priorityClass) {
        case IdlePriorityClass:
            nice = 19;
            break;
        case BelowNormalPriorityClass:
            nice = 5;
            break;
        case AboveNormalPriorityClass:
            nice = -5;
            break;
        case HighPriorityClass:
            nice = -10;
            break;
        case RealtimePriorityClass:
            nice = -20;
            break;
        default:
            nice = 0;
            break;
    }
    // Raising priority needs privileges an ordinary user lacks; then the priority stays.
    ::setpriority(PRIO_PROCESS, 0, nice);
}

std::string privateTempFolder() {
    return privateUserFolder("XDG_CACHE_HOME", ".cache");
}

std::string PrivateTempFolder::systemTempFolder() {
    return privateTempFolder();
}

std::string PrivateTempFolder::userDataFolder() {
    return privateUserFolder("XDG_DATA_HOME", ".local/share");
}

std::vector<std::string> PrivateTempFolder::pictureFolders() {
    std::vector<std::string> folders;
    // The user's own folder comes first and is left out when unknown. The system folders are added
    // without checking that they exist.
    if (std::string pictures = userPicturesFolder(); !pictures.empty())
        folders.push_back(std::move(pictures));
    folders.push_back("/usr/share/backgrounds");
    folders.push_back("/usr/share/wallpapers");
    return folders;
}

}  // namespace moravin
