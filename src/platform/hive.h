#pragma once
// A registry hive held in memory: a tree of keys, each with its values in file order. Names
// compare without regard to case. Used by the file-backed registry (one hive per file) and
// by the fake (in memory only).
//
// Keys are found through an index of (parent, folded name), so reading a file is linear in
// its size however many keys it holds or however deep they go. A key exists when it or any
// key below it is named; only the keys named (in the file, or created by ensureKey) are
// listed when the hive is written, each once with its full path.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/registry.h"

namespace moravin {

// Comment lines (";...") are kept with what follows them, and written back before it.
struct HiveValue {
    std::string name;  // empty for the key's default value ("@")
    RegValue value;
    std::vector<std::string> comments;
};

class Hive;

struct HiveKey {
    std::string name;  // this key's own name, as first written
    std::vector<HiveValue> values;
    std::vector<std::string> comments;  // the comment lines before its [key] line

private:
    friend class Hive;
    static constexpr std::size_t kNoParent = ~std::size_t(0);
    std::size_t parent_ = kNoParent;  // index of the key above, in its hive
    bool listed_ = false;
};

// How a hive file was written, so that a rewrite keeps it.
enum class HiveEncoding { Utf8, Utf8WithBom, Utf16le };

bool namesEqual(std::string_view a, std::string_view b);

class Hive {
public:
    const HiveKey* findKey(std::string_view fullPath) const;
    HiveKey* findKey(std::string_view fullPath);
    // Creates the key and every missing parent, as a registry does; the key is listed.
    HiveKey& ensureKey(std::string_view fullPath);
    const HiveValue* findValue(std::string_view fullPath, std::string_view name) const;
    void setValue(std::string_view fullPath, std::string_view name, const RegValue& value);

    // The listed keys in the order they were named.
    std::vector<const HiveKey*> listedKeys() const;
    // The key's full path with '\' between the names ("HKEY_CURRENT_USER\Software").
    std::string pathOf(const HiveKey& key) const;
    bool empty() const { return listed_.empty(); }

    // Comment lines after the last value.
    std::vector<std::string>& trailingComments() { return trailing_; }
    const std::vector<std::string>& trailingComments() const { return trailing_; }

    HiveEncoding encoding() const { return encoding_; }
    void setEncoding(HiveEncoding encoding) { encoding_ = encoding; }

private:
    static constexpr std::size_t kMissing = HiveKey::kNoParent;
    std::size_t find(std::string_view fullPath) const;  // kMissing when there is no such key
    static std::string indexKey(std::size_t parent, std::string_view name);

    std::deque<HiveKey> keys_;  // a deque, so a key found stays where it is while others are added
    std::unordered_map<std::string, std::size_t> index_;
    std::vector<std::size_t> listed_;
    HiveEncoding encoding_ = HiveEncoding::Utf8;
    std::vector<std::string> trailing_;
};

// "HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE".
const char* rootName(RegistryRoot root);
std::string fullKeyPath(RegistryRoot root, std::string_view path);

}  // namespace moravin
