#pragma once
// Registry on two hive files. Every call checks its file and reads it again when it changed
// (see CachedHiveFile); every write takes an exclusive flock on "<hive>.lock", reads the hive
// under the lock, writes an exclusively created temporary file in the same folder, fsyncs it
// and renames it over the hive. A hive file that cannot be read or parsed, or that is
// read-only, is reported once (through the reporter), saying what is wrong with which file,
// and is never overwritten.

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/hive.h"
#include "platform/linux/file_registry_cache.h"
#include "platform/registry.h"

namespace moravin {

class FileRegistry : public Registry {
public:
    using ProblemReporter = std::function<void(const std::string& message)>;

    // An empty path means there is no place for that hive: it reads as empty and every write
    // to it fails (reported once).
    FileRegistry(std::string userHivePath, std::string machineHivePath, ProblemReporter reporter);

    bool keyExists(RegistryRoot root, std::string_view path) override;
    std::optional<RegValue> readValue(RegistryRoot root, std::string_view path,
                                      std::string_view name) override;
    bool createKey(RegistryRoot root, std::string_view path) override;
    void writeValue(RegistryRoot root, std::string_view path, std::string_view name,
                    const RegValue& value) override;

    const std::string& hivePath(RegistryRoot root) const;

private:
    CachedHiveFile& file(RegistryRoot root);
    // The hive as stored now; an empty hive when the file is missing or refused.
    std::shared_ptr<const Hive> load(RegistryRoot root);
    // Runs change on the hive under the lock and stores the result; the text of a thrown
    // RegistryWriteError is failureText.
    void update(RegistryRoot root, const std::function<bool(Hive&)>& change,
                const std::string& failureText);
    void reportOnce(const std::string& message);
    // "The settings file "<path>" <problem>. <consequence>"
    void report(const std::string& path, const std::string& problem,
                const std::string& consequence);

    CachedHiveFile user_;
    CachedHiveFile machine_;
    ProblemReporter reporter_;
    std::mutex reportedMutex_;
    std::set<std::string> reported_;
};

// The hive paths: MORAVIN_HIVES=<dir> gives <dir>/user.reg, and <dir>/machine.reg when <dir>
// holds one (else the installation's); otherwise $XDG_CONFIG_HOME/moravin/user.reg (or
// ~/.config/moravin/user.reg, the home folder from HOME or else the password database) and
// <exe dir>/../etc/moravin/machine.reg. With no home folder at all the user hive has no path:
// settings never go to a shared folder.
struct HivePaths {
    std::string user;
    std::string machine;
};
HivePaths defaultHivePaths(const std::string& executableDir);

}  // namespace moravin
