#pragma once
// Fakes of the saver services: a cursor counter, a desktop picture a test chooses, the
// screen-saver flag's history, foreign windows a test creates, shows and destroys, the saver
// instance lock (which another saver may hold) and a clock that moves when a test moves it.

#include <QImage>

#include <map>
#include <vector>

#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/desktop_session.h"
#include "platform/foreign_windows.h"
#include "platform/instance_lock.h"

namespace moravin {

class FakeCursor : public Cursor {
public:
    int ShowCursor(bool show) override { return count += show ? 1 : -1; }
    bool blank() const { return count < 0; }
    int count = 0;
};

class FakeDesktopSession : public DesktopSession {
public:
    QImage grabDesktop() override { return desktop; }
    void setScreenSaverRunning(bool running) override { runningHistory.push_back(running); }
    QImage desktop;
    std::vector<bool> runningHistory;
};

class FakeForeignWindows : public ForeignWindows {
public:
    struct Window {
        ScreenSize size;
        bool visible = true;
        bool otherScreen = false;
    };
    bool isWindow(WindowHandle w) override { return windows.count(w) != 0; }
    bool isVisible(WindowHandle w) override { return isWindow(w) && windows[w].visible; }
    ScreenSize clientSize(WindowHandle w) override {
        return isWindow(w) ? windows[w].size : ScreenSize{};
    }
    bool onThisScreen(WindowHandle w) override { return isWindow(w) && !windows[w].otherScreen; }
    std::map<WindowHandle, Window> windows;
};

class FakeSaverInstanceLock : public SaverInstanceLock {
public:
    bool acquire() override {
        if (heldElsewhere) return false;
        held = true;
        return true;
    }
    void release() override { held = false; }
    bool heldElsewhere = false;  // another saver holds the lock
    bool held = false;           // this process holds it
};

class FakeClock : public Clock {
public:
    std::int64_t milliseconds() override { return now; }
    std::int64_t now = 1000000;
};

}  // namespace moravin
