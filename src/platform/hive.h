#pragma once
// A registry hive held in memory: keys with full paths ("HKEY_CURRENT_USER\Software\...")
// in file order, each with its values in file order. Names compare without regard to case.
// Used by the file-backed registry (one hive per file) and by the fake (in memory only).

#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace moravin {

struct HiveValue {
    std::string name;      // empty for the key's default value ("@")
    RegValue value;
};

struct HiveKey {
    std::string path;      // full path including the root name
    std::vector<HiveValue> values;
};

bool namesEqual(std::string_view a, std::string_view b);

class Hive {
public:
    const HiveKey* findKey(std::string_view fullPath) const;
    HiveKey* findKey(std::string_view fullPath);
    // Creates the key and every missing parent, as a registry does.
    HiveKey& ensureKey(std::string_view fullPath);
    const HiveValue* findValue(std::string_view fullPath, std::string_view name) const;
    void setValue(std::string_view fullPath, std::string_view name, const RegValue& value);

    std::vector<HiveKey>& keys() { return keys_; }
    const std::vector<HiveKey>& keys() const { return keys_; }

private:
    std::vector<HiveKey> keys_;
};

// "HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE".
const char* rootName(RegistryRoot root);
std::string fullKeyPath(RegistryRoot root, std::string_view path);

}  // namespace moravin
