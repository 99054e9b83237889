#include "platform/hive.h"

#include <algorithm>
#include <utility>

namespace moravin {

namespace {
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Trailing separators and doubled ones do not make another key.
std::string normalisedPath(std::string_view path) {
    std::string out;
    for (char c : path) {
        if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == '\\') out.pop_back();
    return out;
}
}  // namespace

bool namesEqual(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

const HiveKey* Hive::findKey(std::string_view fullPath) const {
    const std::string wanted = normalisedPath(fullPath);
    for (const auto& key : keys_)
        if (namesEqual(key.path, wanted)) return &key;
    return nullptr;
}

HiveKey* Hive::findKey(std::string_view fullPath) {
    return const_cast<HiveKey*>(std::as_const(*this).findKey(fullPath));
}

HiveKey& Hive::ensureKey(std::string_view fullPath) {
    const std::string path = normalisedPath(fullPath);
    // Parents first, so a file written from this hive lists them in order.
    for (std::size_t pos = path.find('\\'); pos != std::string::npos; pos = path.find('\\', pos + 1)) {
        const std::string parent = path.substr(0, pos);
        if (!findKey(parent)) keys_.push_back(HiveKey{parent, {}});
    }
    if (HiveKey* key = findKey(path)) return *key;
    keys_.push_back(HiveKey{path, {}});
    return keys_.back();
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
    key.values.push_back(HiveValue{std::string(name), value});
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
