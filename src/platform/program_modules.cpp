#include "platform/program_modules.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

namespace moravin {

std::string ProgramModuleFolder() {
    if (const char* chosen = std::getenv("MORAVIN_MODULES"); chosen && *chosen) return chosen;
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !program.is_absolute()) return {};
    return (program.parent_path() / MORAVIN_MODULE_FOLDER_FROM_PROGRAM).lexically_normal().string();
}

void* ProgramModuleEntry(const char* fileName, const char* entry) {
    const std::string folder = ProgramModuleFolder();
    if (folder.empty() || folder.front() != '/') return nullptr;
    // The loader keeps a module open once: a second call finds it again without reading it.
    void* module = ::dlopen((folder + "/" + fileName).c_str(), RTLD_NOW | RTLD_LOCAL);
    return module ? ::dlsym(module, entry) : nullptr;
}

}  // namespace moravin
