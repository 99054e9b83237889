/*
 * Wraps Qt's event delivery so that an exception from an event handler ends in an error box and
 * the event loop can go on.
 */
#include "app/guarded_application.h"

#include <exception>

#include "platform/dialogs.h"
#include "settings/process_state.h"

namespace moravin {

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        // Null until setDialogs is called; an error before that is dropped without a box.
        if (dialogs_)
            dialogs_->messageBox(error.what(), kApplicationTitle, MessageButtons::Ok,
                                 MessageIcon::Error);
    } catch (...) {
        if (dialogs_)
            dialogs_->messageBox("Unexpected error.", kApplicationTitle, MessageButtons::Ok,
                                 MessageIcon::Error);
    }
    // After an exception the event is reported as not handled.
    return false;
}

}  // namespace moravin
