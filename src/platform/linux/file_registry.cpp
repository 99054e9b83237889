#include "platform/linux/file_registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <variant>

#include "platform/hive_format.h"

namespace moravin {

namespace fs = std::filesystem;

namespace {

enum class ReadOutcome { Ok, Missing, Failed };

ReadOutcome readWholeFile(const std::string& path, std::string& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? ReadOutcome::Missing : ReadOutcome::Failed;
    out.clear();
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return ReadOutcome::Failed;
        }
        if (n == 0) break;
        out.append(buf, std::size_t(n));
    }
    ::close(fd);
    return ReadOutcome::Ok;
}

bool writeAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

// Holds an exclusive flock on a lock file for its lifetime.
class HiveLock {
public:
    explicit HiveLock(const std::string& lockPath) {
        fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) return;
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~HiveLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    HiveLock(const HiveLock&) = delete;
    HiveLock& operator=(const HiveLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace

FileRegistry::FileRegistry(std::string userHivePath, std::string machineHivePath,
                           DamageReporter reporter)
    : userPath_(std::move(userHivePath)),
      machinePath_(std::move(machineHivePath)),
      reporter_(std::move(reporter)) {}

const std::string& FileRegistry::hivePath(RegistryRoot root) const {
    return root == RegistryRoot::CurrentUser ? userPath_ : machinePath_;
}

void FileRegistry::reportDamage(const std::string& path, std::size_t line, const std::string& reason) {
    {
        std::lock_guard lock(reportedMutex_);
        if (!reported_.insert(path).second) return;
    }
    if (reporter_)
        reporter_("The settings file \"" + path + "\" is damaged at line " + std::to_string(line) +
                  " (" + reason + "). Moravin uses its default settings and leaves the file "
                  "unchanged until it is repaired or removed.");
}

Hive FileRegistry::load(RegistryRoot root) {
    const std::string& path = hivePath(root);
    std::string text;
    if (readWholeFile(path, text) != ReadOutcome::Ok) return Hive{};
    auto parsed = parseHive(text);
    if (auto* error = std::get_if<HiveParseError>(&parsed)) {
        reportDamage(path, error->line, error->reason);
        return Hive{};
    }
    return std::get<Hive>(std::move(parsed));
}

bool FileRegistry::keyExists(RegistryRoot root, std::string_view path) {
    return load(root).findKey(fullKeyPath(root, path)) != nullptr;
}

std::optional<RegValue> FileRegistry::readValue(RegistryRoot root, std::string_view path,
                                                std::string_view name) {
    const Hive hive = load(root);
    if (const HiveValue* v = hive.findValue(fullKeyPath(root, path), name)) return v->value;
    return std::nullopt;
}

bool FileRegistry::createKey(RegistryRoot root, std::string_view path) {
    const std::string full = fullKeyPath(root, path);
    if (load(root).findKey(full)) return true;  // nothing to write
    try {
        update(root, [&](Hive& hive) {
            if (hive.findKey(full)) return false;
            hive.ensureKey(full);
            return true;
        }, "Failed to create key '" + std::string(path) + "'");
        return true;
    } catch (const RegistryWriteError&) {
        return false;
    }
}

void FileRegistry::writeValue(RegistryRoot root, std::string_view path, std::string_view name,
                              const RegValue& value) {
    const std::string full = fullKeyPath(root, path);
    update(root, [&](Hive& hive) {
        hive.setValue(full, name, value);
        return true;
    }, "Failed to set data for '" + std::string(name) + "'");
}

void FileRegistry::update(RegistryRoot root, const std::function<bool(Hive&)>& change,
                          const std::string& failureText) {
    const std::string& path = hivePath(root);
    std::error_code ec;
    const fs::path folder = fs::path(path).parent_path();
    if (!folder.empty()) fs::create_directories(folder, ec);

    HiveLock lock(path + ".lock");
    if (!lock.held()) throw RegistryWriteError(failureText);

    std::string text;
    Hive hive;
    switch (readWholeFile(path, text)) {
    case ReadOutcome::Missing: break;
    case ReadOutcome::Failed: throw RegistryWriteError(failureText);
    case ReadOutcome::Ok: {
        auto parsed = parseHive(text);
        if (auto* error = std::get_if<HiveParseError>(&parsed)) {
            reportDamage(path, error->line, error->reason);
            throw RegistryWriteError(failureText);  // never overwrite what we cannot read
        }
        hive = std::get<Hive>(std::move(parsed));
    }
    }
    if (!change(hive)) return;

    // Only the lock holder writes it, so a fixed name is safe and a killed writer's leftover
    // is simply replaced.
    const std::string temp = path + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw RegistryWriteError(failureText);
    const bool written = writeAll(fd, serializeHive(hive)) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        throw RegistryWriteError(failureText);
    }
    // Make the rename itself durable.
    const int dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

HivePaths defaultHivePaths(const std::string& executableDir) {
    if (const char* dir = std::getenv("MORAVIN_HIVES"); dir && *dir)
        return {std::string(dir) + "/user.reg", std::string(dir) + "/machine.reg"};
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg && xdg[0] == '/') {
        config = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        config = std::string(home) + "/.config";
    } else {
        config = "/tmp";
    }
    const fs::path machine = fs::path(executableDir) / ".." / "etc" / "moravin" / "machine.reg";
    return {config + "/moravin/user.reg", machine.lexically_normal().string()};
}

}  // namespace moravin
