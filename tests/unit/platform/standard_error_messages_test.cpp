// Messages where no one may answer a box: each text once on standard error; without boxes
// every question is answered as dismissed and no dialog is shown.

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "platform/standard_error_messages.h"

using namespace moravin;

namespace {

// Drives StandardErrorMessages with and without a Dialogs object behind it, and compares the text
// written to a string stream with the answers returned. This recorder stands in for the real
// boxes: it keeps each text it is shown and agrees to everything. Its answers differ from those of
// a dismissed box, so a test can tell whether a request was passed on or answered on the spot.
class RecordedBoxes : public Dialogs {
public:
    MessageResult messageBox(const std::string& text, const std::string&, MessageButtons,
                             MessageIcon, MessageDefault) override {
        shown.push_back(text);
        return MessageResult::Yes;
    }
    FileDialogAnswer openFileDialog(const FileDialogRequest&) override { return {true}; }
    FileDialogAnswer saveFileDialog(const FileDialogRequest&) override { return {true}; }
    std::vector<std::string> shown;
};

TEST(StandardErrorMessages, SaysEachMessageOnceAndAnswersAsDismissed) {
    std::ostringstream out;
    // A null Dialogs pointer means there are no boxes to pass requests on to.
    StandardErrorMessages messages(nullptr, out);
    EXPECT_EQ(messages.messageBox("The settings file is read-only.", "c", MessageButtons::Ok,
                                  MessageIcon::Warning),
              MessageResult::Ok);
    // Same text as the call before; the expected output below holds it a single time.
    messages.messageBox("The settings file is read-only.", "c", MessageButtons::Ok,
                        MessageIcon::Warning);
    // The dismissed answer depends on the buttons: No for YesNo, but Cancel as soon as a Cancel
    // button is offered, even beside No.
    EXPECT_EQ(messages.messageBox("Relink?", "c", MessageButtons::YesNo, MessageIcon::Question),
              MessageResult::No);
    EXPECT_EQ(messages.messageBox("Go?", "c", MessageButtons::OkCancel, MessageIcon::None),
              MessageResult::Cancel);
    EXPECT_EQ(messages.messageBox("Save?", "c", MessageButtons::YesNoCancel, MessageIcon::None),
              MessageResult::Cancel);
    EXPECT_EQ(out.str(),
              "moravin: The settings file is read-only.\nmoravin: Relink?\nmoravin: Go?\n"
              "moravin: Save?\n");
    EXPECT_FALSE(messages.openFileDialog({}).accepted);
    EXPECT_FALSE(messages.saveFileDialog({}).accepted);
}

TEST(StandardErrorMessages, WithBoxesShowsEachToo) {
    std::ostringstream out;
    RecordedBoxes boxes;
    StandardErrorMessages messages(&boxes, out);
    // Without boxes YesNo gives No, so Yes can only have come from the recorder.
    EXPECT_EQ(messages.messageBox("Empty.", "c", MessageButtons::YesNo, MessageIcon::None),
              MessageResult::Yes);
    // Other buttons but the same text: the box is shown again while the stream stays at one line,
    // so a repeat is judged by its text.
    messages.messageBox("Empty.", "c", MessageButtons::Ok, MessageIcon::None);
    EXPECT_EQ(boxes.shown, (std::vector<std::string>{"Empty.", "Empty."}));
    EXPECT_EQ(out.str(), "moravin: Empty.\n");
    EXPECT_TRUE(messages.openFileDialog({}).accepted);
}

}  // namespace
