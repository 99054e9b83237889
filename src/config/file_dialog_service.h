#pragma once
// The program's file dialogs (FileDlgs) as the platform's dialog service runs them: main hands
// one of these to the platform, which has no widgets of the configuration window in it. The
// list position of each use's last accepted run is kept for the life of the process and
// restored at its next run.

#include <map>

#include "config/file_dialog_rules.h"
#include "platform/dialogs.h"

namespace moravin {

class Platform;

class QtFileDialogs : public FileDialogs {
public:
    // platform: whose services the dialogs' previews use; it outlives this.
    explicit QtFileDialogs(Platform& platform) : platform_(platform) {}

    FileDialogAnswer openFileDialog(const FileDialogRequest& request) override;
    FileDialogAnswer saveFileDialog(const FileDialogRequest& request) override;

    // Where the list of a use's dialog was when it was last accepted.
    FileListPosition listPosition(int fileAction) const {
        const auto found = listPositions_.find(fileAction);
        return found == listPositions_.end() ? FileListPosition() : found->second;
    }

private:
    Platform& platform_;
    std::map<int, FileListPosition> listPositions_;
};

}  // namespace moravin
