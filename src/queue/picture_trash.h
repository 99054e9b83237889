#pragma once
// The desktop's trash (the freedesktop trash), for pictures deleted "From Queue and Disk": a
// picture goes to the home trash when it lies on the same file system, else to its volume's
// trash, so that a wrong click can be undone. Trash folders are made only where the trash
// belongs (the home's data folder, the top of a volume), never beside the pictures.

#include <string>

namespace moravin {

// The home trash: $XDG_DATA_HOME/Trash, else <home>/.local/share/Trash.
std::string HomeTrashFolder();

// The trash of the volume whose top folder is topFolder, for the user uid: an administrator's
// "<top>/.Trash/<uid>" when "<top>/.Trash" is a real folder with the sticky bit, else
// "<top>/.Trash-<uid>". Empty when neither exists and create is false, or it cannot be made.
std::string VolumeTrashFolder(const std::string& topFolder, unsigned uid, bool create);

enum class TrashResult { Trashed, Deleted, Kept };

// Moves the file at path into a trash on its own file system, with its ".trashinfo" (the
// original path and the deletion time). Where no trash can take it, the file is deleted, as
// without a trash; a folder is never removed.
TrashResult MoveFileToTrash(const std::string& path);

}  // namespace moravin
