// The platform's dialog service runs the file dialogs main hands it, and cancels while it has
// none: the platform itself builds no dialog of the configuration window's layer.

#include <gtest/gtest.h>

#include "platform/linux/linux_services.h"

namespace moravin {
namespace {

struct RecordedFileDialogs : FileDialogs {
    FileDialogAnswer openFileDialog(const FileDialogRequest& request) override {
        opened.push_back(request.title);
        if (request.help) request.help();
        return FileDialogAnswer{true, {"/chosen.jpg"}};
    }
    FileDialogAnswer saveFileDialog(const FileDialogRequest& request) override {
        saved.push_back(request.title);
        return FileDialogAnswer{true, {"/saved.qu3"}};
    }
    std::vector<std::string> opened, saved;
};

TEST(FileDialogHandover, TheAttachedDialogsRunAndNoneMeansCancelled) {
    QtDialogs dialogs;
    FileDialogRequest request;
    request.title = "Add Image(s)";
    request.autoPreview = true;
    request.listStyle = 1;
    const FileDialogAnswer none = dialogs.openFileDialog(request);
    EXPECT_FALSE(none.accepted);
    EXPECT_TRUE(none.autoPreview);
    EXPECT_EQ(none.listStyle, 1);
    EXPECT_FALSE(dialogs.saveFileDialog(request).accepted);

    RecordedFileDialogs files;
    dialogs.attachFileDialogs(files);
    int helped = 0;
    request.help = [&helped] { ++helped; };
    EXPECT_EQ(dialogs.openFileDialog(request).files, std::vector<std::string>{"/chosen.jpg"});
    EXPECT_EQ(dialogs.saveFileDialog(request).files, std::vector<std::string>{"/saved.qu3"});
    EXPECT_EQ(files.opened, std::vector<std::string>{"Add Image(s)"});
    EXPECT_EQ(files.saved, std::vector<std::string>{"Add Image(s)"});
    EXPECT_EQ(helped, 1);
}

}  // namespace
}  // namespace moravin
