/*
 * Lists the queue files of a folder, completes and compares queue names, and copies a queue file
 * whole. The name rules share one upper-casing helper that changes only a to z, so other bytes,
 * such as those of accented letters in UTF-8, must match exactly. No state is kept between calls.
 */
#include "queue/queue_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "platform/regular_file.h"
#include "queue/paths.h"
#include "queue/queue_replace.h"

namespace moravin {

namespace {

std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}

// Only text is folded, so tail must be given in upper case.
bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && upper(text.substr(text.size() - tail.size())) == tail;
}

}  // namespace

std::vector<std::string> QueueFilesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()),
                                            &::closedir);
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (!MatchesMask(name, "*.qu3")) continue;
        struct stat st {};
        // stat follows symbolic links, so a link to a regular file is listed; a name that vanished
        // since readdir is skipped.
        if (::stat((WithSeparator(folder) + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        names.push_back(name);
    }
    // Names that differ only in case fall back to byte order, so the result does not depend on the
    // folder's own order.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string ua = upper(a), ub = upper(b);
        return ua != ub ? ua < ub : a < b;
    });
    return names;
}

std::string NewQueueName(std::string name) {
    // "abc" becomes "abc.QU3" here, and the next test then adds nothing.
    if (name.size() < 5) name += ".QU3";
    if (!endsWith(name, ".QU3")) name += ".QU3";
    return name;
}

std::string SaveAsQueueName(std::string name) {
    if (!EndsInQu3(name)) name += ".qu3";
    return name;
}

bool EndsInQu3(const std::string& path) {
    return endsWith(path, "QU3");
}

bool SamePathIgnoringCase(const std::string& a, const std::string& b) {
    return upper(a) == upper(b);
}

bool CopyQueueFile(const std::string& source, const std::string& target) {
    // A queue is at most 30,750,720 bytes; a larger file is no queue this program wrote.
    constexpr std::size_t kLargestQueue = 25600 + std::size_t(6001) * 5120;
    std::string bytes;
    // The extra byte lets the size test tell a file of exactly the largest size from a longer one.
    if (readRegularFile(source, kLargestQueue + 1, bytes) != FileOpenError::None ||
        bytes.size() > kLargestQueue)
        return false;
    return WriteFileReplacing(target, bytes);
}

}  // namespace moravin
