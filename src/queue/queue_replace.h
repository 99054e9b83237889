#pragma once
// Creating and replacing queue files without ever writing through a name someone else
// planted: a new file is made exclusively as a temporary beside its target and renamed into
// place, and in a folder that others can write a symlink or another user's file of that name
// is refused. A damaged file's bytes are kept beside it before it is replaced.

#include <string>
#include <string_view>

namespace moravin {

// Why a name may not be replaced; empty when it may. A missing name may always be created.
std::string ReplacementRefusal(const std::string& path);

// Creates or replaces path with exactly these bytes (temporary file, fsync, rename). A
// replaced file keeps its permission bits; a new one gets 0666 less the umask. False, with
// the target untouched, on any failure or refusal.
bool WriteFileReplacing(const std::string& path, std::string_view bytes);

// Keeps the bytes of path under the first free name of "<path>.damaged", "<path>.damaged.1",
// "<path>.damaged.2", ... (an earlier copy is never overwritten). Returns the name used, or
// an empty text when nothing could be kept.
std::string KeepDamagedCopy(const std::string& path);

}  // namespace moravin
