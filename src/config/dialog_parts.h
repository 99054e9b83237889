#pragma once
// What the file dialogs share: their parts of Qt's dialog found by object name, and the kinds
// of file a path names (paths are bytes).

#include <sys/stat.h>

#include <QFileDialog>
#include <QLatin1String>

#include <string>

namespace moravin {

template <typename T>
T* Part(const QFileDialog& dialog, const char* name) {
    return dialog.findChild<T*>(QLatin1String(name));
}

inline bool IsFolder(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

inline bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace moravin
