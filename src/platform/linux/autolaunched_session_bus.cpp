/*
 * Finds the address of a session bus already recorded on the X display and puts it into the
 * environment, where libdbus looks for it. UseAutolaunchedSessionBus does nothing when an address
 * or a runtime bus socket exists; otherwise AutolaunchedSessionBusAddress goes from selection to
 * owner window to property, and a failure on the way leaves the environment unchanged.
 * SessionBusConnectionAhead then connects on a thread, so the environment must be set before it is
 * made.
 */
#include "platform/linux/autolaunched_session_bus.h"

#include <QDBusConnection>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "platform/linux/xcb_handles.h"

namespace moravin {
namespace {

constexpr std::size_t kLongestAddress = 1024;

xcb_atom_t existingAtom(xcb_connection_t* connection, const std::string& name) {
    // With only-if-exists set to 1, an unknown name gives no atom; a failed request has no reply
    // and counts the same.
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, std::uint16_t(name.size()), name.c_str()),
        nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

bool plausibleAddress(const std::string& address) {
    if (address.empty() || address.size() > kLongestAddress) return false;
    // Bytes from 0x80 up fail whether char is signed (negative, below 0x21) or not (above 0x7e).
    for (const char c : address)
        if (c < 0x21 || c > 0x7e) return false;
    return true;
}

// The machine's id as libdbus reads it.
std::string machineId() {
    for (const char* path : {"/var/lib/dbus/machine-id", "/etc/machine-id"}) {
        std::string id;
        if (std::ifstream(path) >> id && !id.empty()) return id;
    }
    return {};
}

std::string userName() {
    const passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_name ? entry->pw_name : "";
}

bool runtimeBusExists() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    struct stat info {};
    return ::stat((std::string(runtime) + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace

std::string AutolaunchedSessionBusAddress(xcb_connection_t* connection, const std::string& user,
                                          const std::string& machineId) {
    if (!connection || user.empty() || machineId.empty()) return {};
    // Only atoms that exist: a display where no bus was ever started gets none made.
    const xcb_atom_t selection =
        existingAtom(connection, "_DBUS_SESSION_BUS_SELECTION_" + user + "_" + machineId);
    if (selection == XCB_ATOM_NONE) return {};
    const xcb_atom_t addressAtom = existingAtom(connection, "_DBUS_SESSION_BUS_ADDRESS");
    if (addressAtom == XCB_ATOM_NONE) return {};
    const XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr));
    if (!owner || owner->owner == XCB_WINDOW_NONE) return {};
    // The length is in 4-byte units: 1024 / 4 + 1 = 257 asks for up to 1,028 bytes, so an address
    // over the limit arrives too long and is refused, not cut to fit.
    const XcbReply<xcb_get_property_reply_t> property(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, owner->owner, addressAtom,
                                                XCB_ATOM_STRING, 0, kLongestAddress / 4 + 1),
                               nullptr));
    if (!property || property->type != XCB_ATOM_STRING || property->format != 8) return {};
    const int length = xcb_get_property_value_length(property.get());
    std::string address(static_cast<const char*>(xcb_get_property_value(property.get())),
                        std::size_t(length > 0 ? length : 0));
    // dbus-launch may keep a terminating zero with the text.
    if (const auto zero = address.find('\0'); zero != std::string::npos) address.resize(zero);
    return plausibleAddress(address) ? address : std::string();
}

void UseAutolaunchedSessionBus(xcb_connection_t* connection) {
    UseAutolaunchedSessionBus(userName(), machineId(), connection);
}

void UseAutolaunchedSessionBus(const std::string& user, const std::string& machineId,
                               xcb_connection_t* connection) {
    const char* set = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if ((set && *set) || runtimeBusExists()) return;
    xcb_connection_t* own = connection ? nullptr : xcb_connect(nullptr, nullptr);
    xcb_connection_t* used = connection ? connection : own;
    if (!xcb_connection_has_error(used)) {
        const std::string address = AutolaunchedSessionBusAddress(used, user, machineId);
        // Overwriting matters when the variable is set but empty: that case passes the test above.
        if (!address.empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    }
    // Outside the test because xcb_connect returns an object to be released even when connecting
    // failed.
    if (own) xcb_disconnect(own);
}

// The result can be dropped: Qt keeps the session connection and hands the same one to later
// callers.
SessionBusConnectionAhead::SessionBusConnectionAhead()
    : connecting_([] { QDBusConnection::sessionBus(); }) {}

SessionBusConnectionAhead::~SessionBusConnectionAhead() {
    // Destroying a std::thread that is still joinable would end the program.
    connecting_.join();
}

}  // namespace moravin
