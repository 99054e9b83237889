#pragma once
// Registry on two hive files. Every call re-reads its file; every write takes an exclusive
// flock on "<hive>.lock", re-reads the hive under the lock, writes a temporary file in the
// same folder, fsyncs it and renames it over the hive. A hive file that cannot be parsed is
// reported once (through the reporter) and is never overwritten.

#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "platform/hive.h"
#include "platform/registry.h"

namespace moravin {

class FileRegistry : public Registry {
public:
    using DamageReporter = std::function<void(const std::string& message)>;

    FileRegistry(std::string userHivePath, std::string machineHivePath, DamageReporter reporter);

    bool keyExists(RegistryRoot root, std::string_view path) override;
    std::optional<RegValue> readValue(RegistryRoot root, std::string_view path,
                                      std::string_view name) override;
    bool createKey(RegistryRoot root, std::string_view path) override;
    void writeValue(RegistryRoot root, std::string_view path, std::string_view name,
                    const RegValue& value) override;

    const std::string& hivePath(RegistryRoot root) const;

private:
    // The hive as stored now; an empty hive when the file is missing or damaged.
    Hive load(RegistryRoot root);
    // Runs change on the hive under the lock and stores the result; the text of a thrown
    // RegistryWriteError is failureText.
    void update(RegistryRoot root, const std::function<bool(Hive&)>& change,
                const std::string& failureText);
    void reportDamage(const std::string& path, std::size_t line, const std::string& reason);

    std::string userPath_;
    std::string machinePath_;
    DamageReporter reporter_;
    std::mutex reportedMutex_;
    std::set<std::string> reported_;
};

// The hive paths: MORAVIN_HIVES=<dir> gives <dir>/user.reg and <dir>/machine.reg; otherwise
// $XDG_CONFIG_HOME/moravin/user.reg and <exe dir>/../etc/moravin/machine.reg.
struct HivePaths {
    std::string user;
    std::string machine;
};
HivePaths defaultHivePaths(const std::string& executableDir);

}  // namespace moravin
