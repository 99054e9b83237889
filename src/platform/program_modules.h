#pragma once
// Libraries of the program's own that hold what only some starts need (the PCX and TGA decoder,
// the sound players, the help window) and the system libraries behind them. Each is loaded the
// first time its work comes, so that a start loads none of them before it needs them. They are
// installed in the program's module folder: MORAVIN_MODULES when it is set, else the folder that
// the build gives relative to the running program (found through /proc/self/exe, never relative
// to the working folder). A module that is missing there is a feature this installation lacks.

#include <string>

namespace moravin {

// The module folder; empty when the program's own path cannot be read.
std::string ProgramModuleFolder();

// The address of `entry` in the module `fileName` of the module folder, loaded on its first
// use and kept for the rest of the process; null when the module or its entry is missing.
void* ProgramModuleEntry(const char* fileName, const char* entry);

// The same typed: `Function` is the entry's function type.
template <typename Function>
Function* ProgramModuleFunction(const char* fileName, const char* entry) {
    return reinterpret_cast<Function*>(ProgramModuleEntry(fileName, entry));
}

}  // namespace moravin
