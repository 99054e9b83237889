#pragma once
// The pictures of a folder queue, by their paths below its folder ("2019/summer/a.jpg"), held
// compactly: a library of a million pictures keeps each folder's path once and each name as
// its bytes alone, not as a string object of its own. Read like a list of texts.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace moravin {

class PictureNames {
public:
    PictureNames() = default;
    PictureNames(std::initializer_list<std::string> paths) {
        for (const std::string& path : paths) push_back(path);
    }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    // The path of picture index (0-based), below the folder.
    std::string operator[](std::size_t index) const {
        const Entry& entry = entries_[index];
        const std::size_t start = index == 0 ? 0 : entries_[index - 1].end;
        return folders_[entry.folder] + names_.substr(start, entry.end - start);
    }
    // Appends a path; consecutive paths of one folder share its text.
    void push_back(std::string_view path) {
        const std::size_t slash = path.rfind('/');
        const std::string_view folder =
            slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
        if (folders_.empty() || folders_.back() != folder) folders_.emplace_back(folder);
        names_.append(path.substr(folder.size()));
        entries_.push_back({std::uint32_t(folders_.size() - 1), std::uint32_t(names_.size())});
    }
    void clear() { *this = PictureNames(); }
    void shrink_to_fit() {
        folders_.shrink_to_fit();
        entries_.shrink_to_fit();
        names_.shrink_to_fit();
    }

private:
    struct Entry {
        std::uint32_t folder;  // index into folders_
        std::uint32_t end;     // end of the name in names_; it starts where the previous ends
    };
    std::vector<std::string> folders_;
    std::vector<Entry> entries_;
    std::string names_;
};

}  // namespace moravin
