#pragma once
// Messages where no one may be there to answer a box: each message text goes to standard error
// once, as "moravin: <text>". Without boxes to show (a hack, whose screen and input belong to
// its daemon) nothing else happens: a message is answered as if dismissed (Ok, No or Cancel)
// and a file dialog as cancelled. With boxes (the saver, which an idle daemon may start), the
// box is shown as well and gives the answer.

#include <mutex>
#include <ostream>
#include <set>
#include <string>

#include "platform/dialogs.h"

namespace moravin {

class StandardErrorMessages : public Dialogs {
public:
    // boxes: the dialogs that also show each message, or null for none. Both must outlive this.
    StandardErrorMessages(Dialogs* boxes, std::ostream& out) : boxes_(boxes), out_(out) {}

    MessageResult messageBox(const std::string& text, const std::string& caption,
                             MessageButtons buttons, MessageIcon icon,
                             MessageDefault defaultButton = MessageDefault::First) override;
    FileDialogAnswer openFileDialog(const FileDialogRequest& request) override;
    FileDialogAnswer saveFileDialog(const FileDialogRequest& request) override;

private:
    Dialogs* boxes_;
    std::ostream& out_;
    std::mutex saidMutex_;
    std::set<std::string> said_;
};

// The answer of a message that no one answered: the button that does nothing.
MessageResult DismissedAnswer(MessageButtons buttons);

}  // namespace moravin
