#pragma once
// The session bus that D-Bus's X11 autolaunch started for this display. Without a session bus
// in the environment, Qt's accessibility bridge has libdbus start dbus-launch at every start
// of the program (some milliseconds, at the first turn of the message loop), only for
// dbus-launch to read the address of the bus it started for the display before from the X
// server. Read here first, it goes into the environment, where libdbus and the programs this
// one starts find it at once. The first start of a display still has dbus-launch start one.

#include <xcb/xcb.h>

#include <string>
#include <thread>

namespace moravin {

// The address kept for user and machineId on the display of connection, as dbus-launch keeps
// it: the property "_DBUS_SESSION_BUS_ADDRESS" of the window that owns the selection
// "_DBUS_SESSION_BUS_SELECTION_<user>_<machineId>". Empty when there is none, or it is no
// plausible address (empty, over 1,024 bytes, or other than printable ASCII).
std::string AutolaunchedSessionBusAddress(xcb_connection_t* connection, const std::string& user,
                                          const std::string& machineId);

// Sets DBUS_SESSION_BUS_ADDRESS to the autolaunched bus of the X display DISPLAY names for this
// user and machine, when libdbus would autolaunch: no address set, and no "bus" socket in
// XDG_RUNTIME_DIR. Call it before any thread that reads the environment starts. connection:
// one to that display already made, or null to make one.
void UseAutolaunchedSessionBus(xcb_connection_t* connection = nullptr);
// The same for the given user and machine id.
void UseAutolaunchedSessionBus(const std::string& user, const std::string& machineId,
                               xcb_connection_t* connection = nullptr);

// Connects to the session bus on a thread of its own while the program sets itself up: Qt's
// accessibility bridge connects when the message loop starts and waits for the connection
// there. Made after the application object; its end waits for the connection.
class SessionBusConnectionAhead {
public:
    SessionBusConnectionAhead();
    ~SessionBusConnectionAhead();
    SessionBusConnectionAhead(const SessionBusConnectionAhead&) = delete;
    SessionBusConnectionAhead& operator=(const SessionBusConnectionAhead&) = delete;

private:
    std::thread connecting_;
};

}  // namespace moravin
