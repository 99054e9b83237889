#pragma once
// Writing a file of a fixed name without ever writing through what another user planted there:
// the bytes go to a temporary file made exclusively (O_EXCL) in the same folder, which is then
// renamed over the name, so a crash never leaves half a file and a symlink at the name is
// replaced, never followed. In a folder that others can write (a shared temporary folder), a
// symlink, a non-regular file or a file owned by another user at the name is refused outright.
// Paths are bytes.

#include <string>
#include <string_view>

namespace moravin {

enum class ReplaceResult {
    Ok,
    Refused,  // a shared folder holds something at the name that is not this user's own file
    Failed,   // the folder is missing or not writable, the disk is full, ...
};

// The new file has mode 0600.
ReplaceResult ReplaceFileContents(const std::string& path, std::string_view bytes);

// Writes all of bytes to the descriptor, through short writes and interruptions.
bool WriteAllBytes(int fd, std::string_view bytes);

// True when others than this user can create or remove files in the folder.
bool FolderWritableByOthers(const std::string& folder);

}  // namespace moravin
