#pragma once
// Handlers that never let an exception into Qt's event loop, which is not built to carry one
// through its signal and event dispatch: an error a handler raises (a settings file that
// cannot be written, a picture-buffer failure) is shown as a message box, and the handler's
// scopes (LoadingControls, the paused preview) have been unwound by then.

#include <exception>
#include <functional>

#include "platform/dialogs.h"
#include "settings/process_state.h"

namespace moravin {

inline void RunGuarded(Dialogs& dialogs, const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& error) {
        dialogs.messageBox(error.what(), kApplicationTitle, MessageButtons::Ok, MessageIcon::Error);
    } catch (...) {
        dialogs.messageBox("Unexpected error.", kApplicationTitle, MessageButtons::Ok,
                           MessageIcon::Error);
    }
}

// A member handler wrapped for connect(): called with the signal's arguments, guarded.
template <typename Object, typename... Args>
auto Guarded(Object* object, Dialogs& dialogs, void (Object::*handler)(Args...)) {
    return [object, &dialogs, handler](Args... args) {
        RunGuarded(dialogs, [&] { (object->*handler)(args...); });
    };
}

// A functor wrapped for connect(); it takes no arguments.
template <typename Body>
auto Guarded(Dialogs& dialogs, Body body) {
    return [&dialogs, body] { RunGuarded(dialogs, body); };
}

}  // namespace moravin
