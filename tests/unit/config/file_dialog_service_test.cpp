// The fake dialog service answers file dialogs from its script as the real dialogs would: it
// records each request, cancels when nothing is scripted, keeps one file where several are
// not allowed, answers a folder choice inside the folder, and leaves "Auto Preview" and the
// view style as the request set them unless the script changes them.

#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"

using namespace moravin;

TEST(FakeFileDialogs, AnswerFromTheScriptAsTheRealDialogsWould) {
    FakeDialogs dialogs;
    FileDialogRequest pictures;
    pictures.fileAction = FileActionPictures;
    pictures.title = "Add Image(s)";
    pictures.allowMultiSelect = true;
    pictures.autoPreview = true;
    pictures.listStyle = 1;

    // Nothing scripted: the user cancels, and nothing of the request changes.
    FileDialogAnswer answer = dialogs.openFileDialog(pictures);
    EXPECT_FALSE(answer.accepted);
    EXPECT_TRUE(answer.files.empty());
    EXPECT_TRUE(answer.autoPreview);

    dialogs.fileChoices.push_back({true, {"/p/a.jpg", "/p/b.jpg"}});
    dialogs.fileChoices.push_back({true, {"/p/c.jpg"}, 1, false, 0});
    answer = dialogs.openFileDialog(pictures);
    EXPECT_TRUE(answer.accepted);
    EXPECT_EQ(answer.files, (std::vector<std::string>{"/p/a.jpg", "/p/b.jpg"}));
    EXPECT_TRUE(answer.autoPreview);
    EXPECT_EQ(answer.listStyle, 1);
    answer = dialogs.openFileDialog(pictures);
    EXPECT_FALSE(answer.autoPreview);
    EXPECT_EQ(answer.listStyle, 3);  // the list view, as the dialog records it

    // One file only where several are not allowed; a folder choice answers inside the folder.
    FileDialogRequest queue;
    queue.fileAction = FileActionQueueOpen;
    dialogs.fileChoices.push_back({true, {"/q/a.qu3", "/q/b.qu3"}});
    EXPECT_EQ(dialogs.openFileDialog(queue).files, std::vector<std::string>{"/q/a.qu3"});
    FileDialogRequest folder;
    folder.fileAction = FileActionFolder;
    folder.title = "Select Folder";
    dialogs.fileChoices.push_back({true, {"/home/u/Pictures"}});
    dialogs.fileChoices.push_back({false, {"/ignored"}});
    EXPECT_EQ(dialogs.saveFileDialog(folder).files,
              std::vector<std::string>{"/home/u/Pictures/Junk"});
    EXPECT_FALSE(dialogs.saveFileDialog(folder).accepted);

    ASSERT_EQ(dialogs.fileDialogs.size(), 6u);
    EXPECT_FALSE(dialogs.fileDialogs[0].save);
    EXPECT_EQ(dialogs.fileDialogs[0].request.title, "Add Image(s)");
    EXPECT_FALSE(dialogs.fileDialogs[3].save);
    EXPECT_TRUE(dialogs.fileDialogs[4].save);
    EXPECT_EQ(dialogs.fileDialogs[4].request.title, "Select Folder");
}
