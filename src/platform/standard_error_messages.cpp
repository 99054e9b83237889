/*
 * Prints each distinct message text to the stream once, then passes the request to the wrapped
 * dialogs, or makes up an answer itself when there are none.
 */
#include "platform/standard_error_messages.h"

namespace moravin {

MessageResult DismissedAnswer(MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::Ok:
            return MessageResult::Ok;
        case MessageButtons::YesNo:
            return MessageResult::No;
        case MessageButtons::OkCancel:
        case MessageButtons::YesNoCancel:
            return MessageResult::Cancel;
    }
    // Reached only by a value outside the cases above, which also counts as Cancel.
    return MessageResult::Cancel;
}

MessageResult StandardErrorMessages::messageBox(const std::string& text, const std::string& caption,
                                                MessageButtons buttons, MessageIcon icon,
                                                MessageDefault defaultButton) {
    bool first = false;
    {
        // The settings' problem reports may come from the folder watcher's thread.
        std::lock_guard lock(saidMutex_);
        // Only the text is the key: the same text under another caption or icon is not printed
        // again.
        first = said_.insert(text).second;
    }
    if (first) out_ << "moravin: " << text << std::endl;
    // The lock is released by now, so a box waiting for its answer does not hold up another
    // thread's message.
    if (boxes_) return boxes_->messageBox(text, caption, buttons, icon, defaultButton);
    return DismissedAnswer(buttons);
}

FileDialogAnswer StandardErrorMessages::openFileDialog(const FileDialogRequest& request) {
    // File requests print nothing; without boxes the caller gets a default-constructed answer.
    return boxes_ ? boxes_->openFileDialog(request) : FileDialogAnswer{};
}

FileDialogAnswer StandardErrorMessages::saveFileDialog(const FileDialogRequest& request) {
    return boxes_ ? boxes_->saveFileDialog(request) : FileDialogAnswer{};
}

}  // namespace moravin
