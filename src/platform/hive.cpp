/*
 * Keeps the keys in one growing sequence and finds them by stepping through an index, one path
 * name at a time, from parent to child. Lookups and creation share the same path splitting and
 * index keys, so they agree on letter case and on doubled separators. Positions in the sequence
 * serve as parent links and index values, so keys are only ever appended here.
 */
#include "platform/hive.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace moravin {

namespace {
// Folds A to Z only, whatever the locale; bytes of non-ASCII letters must match exactly.
char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Calls take(name) for each name of a path; empty names (doubled or trailing separators)
// make no key. Stops early when take returns false.
template <typename Take>
void forEachName(std::string_view path, Take take) {
    while (!path.empty()) {
        const std::size_t end = path.find('\\');
        const std::string_view name = path.substr(0, end);
        // Without a separator left, end is npos and end + 1 would wrap to 0, removing nothing and
        // looping forever.
        path.remove_prefix(end == std::string_view::npos ? path.size() : end + 1);
        if (!name.empty() && !take(name)) return;
    }
}
}  // namespace

bool namesEqual(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lowerAscii(x) == lowerAscii(y);
           });
}

// The parent's position comes first as fixed-width raw bytes, so no name can run into it: "Run"
// under key 3 and "RUN" under key 3 give one key, "Run" under key 4 another.
std::string Hive::indexKey(std::size_t parent, std::string_view name) {
    std::string key(sizeof parent + name.size(), '\0');
    std::memcpy(key.data(), &parent, sizeof parent);
    std::transform(name.begin(), name.end(), key.begin() + sizeof parent, lowerAscii);
    return key;
}

std::size_t Hive::find(std::string_view fullPath) const {
    std::size_t at = kMissing;
    bool any = false;
    forEachName(fullPath, [&](std::string_view name) {
        any = true;
        const auto it = index_.find(indexKey(at, name));
        at = it == index_.end() ? kMissing : it->second;
        // Stopping at the first missing name matters: kMissing is also the parent of top-level
        // names, so going on would look up the B of "A\B" at the top.
        return at != kMissing;
    });
    return any ? at : kMissing;
}

const HiveKey* Hive::findKey(std::string_view fullPath) const {
    const std::size_t at = find(fullPath);
    return at == kMissing ? nullptr : &keys_[at];
}

HiveKey* Hive::findKey(std::string_view fullPath) {
    return const_cast<HiveKey*>(std::as_const(*this).findKey(fullPath));
}

HiveKey& Hive::ensureKey(std::string_view fullPath) {
    std::size_t at = kMissing;
    forEachName(fullPath, [&](std::string_view name) {
        // The next free position is offered as the index value and a key is appended only if the
        // name was new. In an empty hive "A\B" makes A at 0 and B at 1 with parent 0.
        const auto [it, added] = index_.try_emplace(indexKey(at, name), keys_.size());
        if (added) {
            keys_.emplace_back();
            keys_.back().name = std::string(name);
            keys_.back().parent_ = at;
        }
        at = it->second;
        return true;
    });
    if (at == kMissing) {
        // A path without any name: a key of no name at the top, as "[\]" would be.
        const auto [it, added] = index_.try_emplace(indexKey(kMissing, {}), keys_.size());
        if (added) keys_.emplace_back();
        at = it->second;
    }
    HiveKey& key = keys_[at];
    // Only the last key of the path is listed, and once; parents made on the way stay unlisted
    // until they are named themselves.
    if (!key.listed_) {
        key.listed_ = true;
        listed_.push_back(at);
    }
    return key;
}

const HiveValue* Hive::findValue(std::string_view fullPath, std::string_view name) const {
    const HiveKey* key = findKey(fullPath);
    if (!key) return nullptr;
    for (const auto& value : key->values)
        if (namesEqual(value.name, name)) return &value;
    return nullptr;
}

void Hive::setValue(std::string_view fullPath, std::string_view name, const RegValue& value) {
    HiveKey& key = ensureKey(fullPath);
    for (auto& existing : key.values) {
        if (namesEqual(existing.name, name)) {
            existing.value = value;  // the stored name keeps its letter case
            return;
        }
    }
    // Adding may move the key's other values, so pointers from findValue do not outlast it.
    key.values.push_back(HiveValue{std::string(name), value, {}});
}

std::vector<const HiveKey*> Hive::listedKeys() const {
    std::vector<const HiveKey*> keys;
    keys.reserve(listed_.size());
    for (std::size_t at : listed_) keys.push_back(&keys_[at]);
    return keys;
}

// Climbs the parent links to the top, then joins the names in reverse. The key must belong to this
// hive, since its parent is a position in this hive's sequence.
std::string Hive::pathOf(const HiveKey& key) const {
    std::vector<const std::string*> names;
    std::size_t length = 0;
    for (const HiveKey* k = &key;; k = &keys_[k->parent_]) {
        names.push_back(&k->name);
        length += k->name.size() + 1;
        if (k->parent_ == HiveKey::kNoParent) break;
    }
    std::string path;
    path.reserve(length);
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (!path.empty()) path += '\\';
        path += **it;
    }
    return path;
}

const char* rootName(RegistryRoot root) {
    return root == RegistryRoot::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

std::string fullKeyPath(RegistryRoot root, std::string_view path) {
    std::string full = rootName(root);
    if (!path.empty()) {
        full += '\\';
        full += path;
    }
    return full;
}

}  // namespace moravin
