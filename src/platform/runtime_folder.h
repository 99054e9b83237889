#pragma once
// The private per-user runtime folder: $XDG_RUNTIME_DIR/moravin, else $TMPDIR (or /tmp)
// /moravin-<uid>; mode 0700 and ours. Locks live there, never beside the user's files.

#include <string>

namespace moravin {

// Created when missing; empty when the folder found is not a directory of this user closed to
// others.
std::string privateRuntimeFolder();

}  // namespace moravin
