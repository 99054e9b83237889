/*
 * Converts between the text paths of the Qt dialog and the byte paths of the file system.
 * BytePathOf first tries the plain encoding, and only when nothing exists there rebuilds the path
 * component by component, asking EntryShownAs for the real bytes of each name that is not found.
 */
#include "config/dialog_paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QFile>
#include <QStringList>

#include <memory>

namespace moravin {

namespace {

bool Exists(const std::string& path) {
    // lstat does not follow links, so a symbolic link whose target is gone still counts as an
    // existing name.
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// The one entry of folder that shows as name; empty when none or several do.
std::string EntryShownAs(const std::string& folder, const QString& name) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "/" : folder.c_str()),
                                            ::closedir);
    if (!dir) return {};
    std::string found;
    // Different byte names can decode to the same text; with two matches there is no telling which
    // was meant, so neither is returned.
    int matches = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (QFile::decodeName(entry->d_name) == name) {
            found = entry->d_name;
            ++matches;
        }
    }
    return matches == 1 ? found : std::string();
}

}  // namespace

std::string BytePathOf(const QString& dialogPath) {
    const QByteArray encoded = QFile::encodeName(dialogPath);
    std::string whole(encoded.constData(), std::size_t(encoded.size()));
    if (whole.empty() || Exists(whole)) return whole;
    const QStringList parts = dialogPath.split(u'/');
    std::string path;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        if (i > 0) path += '/';
        // Empty parts come from a leading or doubled slash. The slash is already added, so "/a//b"
        // keeps its form.
        if (part.isEmpty()) continue;
        const QByteArray bytes = QFile::encodeName(part);
        std::string candidate = path + std::string(bytes.constData(), std::size_t(bytes.size()));
        if (!Exists(candidate)) {
            const std::string entry = EntryShownAs(path, part);
            if (!entry.empty()) candidate = path + entry;
        }
        path = std::move(candidate);
    }
    return path;
}

QString DialogPathOf(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

}  // namespace moravin
