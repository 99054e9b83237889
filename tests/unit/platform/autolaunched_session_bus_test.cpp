// The session bus autolaunch gave the display, read from the test command's Xvfb (DISPLAY):
// a window of the test owns the selection and holds the address, as dbus-launch keeps them.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/linux/autolaunched_session_bus.h"

namespace moravin {
namespace {

xcb_atom_t atom(xcb_connection_t* c, const std::string& name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, std::uint16_t(name.size()), name.c_str()), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

// A window that owns the selection of user and machine with the address, as dbus-launch's.
class PublishedBus : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "DISPLAY is not set: no X server (scripts/test starts Xvfb)";
        owner_ = xcb_connect(nullptr, nullptr);
        reader_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(owner_) || xcb_connection_has_error(reader_))
            GTEST_SKIP() << "the X server on DISPLAY cannot be reached";
    }
    void TearDown() override {
        if (owner_) xcb_disconnect(owner_);
        if (reader_) xcb_disconnect(reader_);
    }

    void publish(const std::string& user, const std::string& machine, const std::string& address,
                 xcb_atom_t type = XCB_ATOM_STRING) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(owner_)).data;
        const xcb_window_t window = xcb_generate_id(owner_);
        xcb_create_window(owner_, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_change_property(owner_, XCB_PROP_MODE_REPLACE, window,
                            atom(owner_, "_DBUS_SESSION_BUS_ADDRESS"), type, 8,
                            std::uint32_t(address.size()), address.data());
        xcb_set_selection_owner(owner_, window,
                                atom(owner_, "_DBUS_SESSION_BUS_SELECTION_" + user + "_" + machine),
                                XCB_CURRENT_TIME);
        free(xcb_get_input_focus_reply(owner_, xcb_get_input_focus(owner_), nullptr));  // sync
    }

    xcb_connection_t* owner_ = nullptr;
    xcb_connection_t* reader_ = nullptr;
};

TEST_F(PublishedBus, TheAddressOfTheUsersBusOnThisMachineIsRead) {
    const std::string address = "unix:path=/tmp/dbus-test,guid=0123456789abcdef0123456789abcdef";
    // A zero after the text, as dbus-launch may store it, is not part of the address.
    publish("someone", "a1b2c3", address + std::string(1, '\0'));
    EXPECT_EQ(AutolaunchedSessionBusAddress(reader_, "someone", "a1b2c3"), address);
    EXPECT_EQ(AutolaunchedSessionBusAddress(reader_, "someone", "d4e5f6"), "")
        << "another machine's bus";
    EXPECT_EQ(AutolaunchedSessionBusAddress(reader_, "nobody-else", "a1b2c3"), "")
        << "another user's bus";
}

TEST_F(PublishedBus, WhatIsNoPlausibleAddressIsNotUsed) {
    struct Case {
        const char* name;
        std::string address;
        xcb_atom_t type;
    };
    const Case cases[] = {
        {"empty", "", XCB_ATOM_STRING},
        {"a line break", "unix:path=/tmp/x\nDBUS_SESSION_BUS_ADDRESS=other", XCB_ATOM_STRING},
        {"over 1,024 bytes", std::string("unix:path=/").append(1100, 'a'), XCB_ATOM_STRING},
        {"not text", "unix:path=/tmp/x", XCB_ATOM_INTEGER},
    };
    int round = 0;
    for (const Case& c : cases) {
        const std::string machine = std::to_string(++round) + "m";
        publish("someone", machine, c.address, c.type);
        EXPECT_EQ(AutolaunchedSessionBusAddress(reader_, "someone", machine), "") << c.name;
    }
}

// The environment the program then starts with: the published address where libdbus would
// autolaunch, and nothing changed where it would not.
TEST_F(PublishedBus, TheEnvironmentGetsTheAddressOnlyWhereLibdbusWouldAutolaunch) {
    // A machine id of the test's own: a real bus the display may have stays untouched.
    const std::string machine = "0123456789abcdef0123456789abcdef";
    const std::string published = "unix:path=/tmp/dbus-published-by-the-test";
    publish("someone", machine, published);
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const std::optional<std::string> keptAddress =
        std::getenv("DBUS_SESSION_BUS_ADDRESS")
            ? std::optional<std::string>(std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            : std::nullopt;
    const std::string keptRuntime =
        std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);

    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    UseAutolaunchedSessionBus("someone", machine);
    EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), published.c_str());
    // Through a connection already made, as the display check leaves one.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    UseAutolaunchedSessionBus("someone", machine, reader_);
    EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), published.c_str());

    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/tmp/the-sessions-own", 1);
    UseAutolaunchedSessionBus("someone", machine);
    EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), "unix:path=/tmp/the-sessions-own");

    // A bus socket in the runtime folder is what libdbus takes first.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string socketPath = runtime.path().toStdString() + "/bus";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un name{};
    name.sun_family = AF_UNIX;
    std::strncpy(name.sun_path, socketPath.c_str(), sizeof(name.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&name), sizeof(name)), 0);
    UseAutolaunchedSessionBus("someone", machine);
    EXPECT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
    ::close(fd);

    if (keptAddress)
        setenv("DBUS_SESSION_BUS_ADDRESS", keptAddress->c_str(), 1);
    else
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    setenv("XDG_RUNTIME_DIR", keptRuntime.c_str(), 1);
}

}  // namespace
}  // namespace moravin
