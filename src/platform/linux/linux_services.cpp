#include "platform/linux/linux_services.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QThread>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace moravin {

ScreenSize QtScreens::primarySize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    const QSize size = screen->geometry().size() * screen->devicePixelRatio();
    return {size.width(), size.height()};
}

int QtScreens::bitsPerPixel() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->depth() : 0;
}

MessageResult QtDialogs::messageBox(const std::string& text, const std::string& caption, MessageButtons buttons,
                                    MessageIcon icon) {
    QMessageBox box;
    box.setWindowTitle(QString::fromStdString(caption));
    box.setText(QString::fromStdString(text));
    switch (icon) {
    case MessageIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MessageIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MessageIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MessageIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case MessageIcon::Question: box.setIcon(QMessageBox::Question); break;
    }
    switch (buttons) {
    case MessageButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MessageButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MessageButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MessageButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    switch (box.exec()) {
    case QMessageBox::Yes: return MessageResult::Yes;
    case QMessageBox::No: return MessageResult::No;
    case QMessageBox::Cancel: return MessageResult::Cancel;
    default: return buttons == MessageButtons::YesNo ? MessageResult::No : MessageResult::Ok;
    }
}

void QtEventPump::processMessages() { QCoreApplication::processEvents(); }

void QtEventPump::sleep(int milliseconds) {
    if (milliseconds > 0) QThread::msleep(static_cast<unsigned long>(milliseconds));
}

unsigned NiceProcessPriority::priorityClass() {
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, 0);
    if (errno != 0) return NormalPriorityClass;
    if (nice >= 10) return IdlePriorityClass;
    if (nice > 0) return BelowNormalPriorityClass;
    if (nice <= -10) return HighPriorityClass;
    if (nice < 0) return AboveNormalPriorityClass;
    return NormalPriorityClass;
}

void NiceProcessPriority::setPriorityClass(unsigned priorityClass) {
    int nice = 0;
    switch (priorityClass) {
    case IdlePriorityClass: nice = 19; break;
    case BelowNormalPriorityClass: nice = 5; break;
    case AboveNormalPriorityClass: nice = -5; break;
    case HighPriorityClass: nice = -10; break;
    case RealtimePriorityClass: nice = -20; break;
    default: nice = 0; break;
    }
    // Raising priority needs privileges an ordinary user lacks; then the priority stays.
    ::setpriority(PRIO_PROCESS, 0, nice);
}

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    while (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    return found && found->pw_dir && found->pw_dir[0] == '/' ? std::string(found->pw_dir) : std::string();
}

namespace {

// Creates the missing folders of an absolute path, each with mode 0700.
void makeFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0700);
    ::mkdir(path.c_str(), 0700);
}

}  // namespace

std::string privateTempFolder() {
    std::string base;
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/') {
        base = cache;
    } else {
        const std::string home = homeFolder();
        if (home.empty()) return {};
        base = home + "/.cache";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    const std::string folder = base + "/moravin";
    makeFolders(folder);
    // O_NOFOLLOW: a link planted at the name is refused, not followed into someone's folder.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    const bool ours = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
                      ((st.st_mode & 0777) == 0700 || ::fchmod(fd, 0700) == 0);
    ::close(fd);
    return ours ? folder : std::string();
}

std::string PrivateTempFolder::systemTempFolder() { return privateTempFolder(); }

}  // namespace moravin
