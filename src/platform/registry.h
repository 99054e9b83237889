#pragma once
// Registry service: two hives (current user, local machine) of keys holding typed values.
// Key paths use '\' as in the registry; key and value names match without regard to case.
// Nothing is cached by callers: every call reaches the store.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace moravin {

enum class RegistryRoot { CurrentUser, LocalMachine };

enum class RegType {
    String,        // REG_SZ
    ExpandString,  // REG_EXPAND_SZ
    Dword,         // REG_DWORD
    Other,         // any other type: kept as stored, never interpreted
};

struct RegValue {
    RegType type = RegType::String;
    std::string text;  // String / ExpandString: the text (UTF-8)
    std::uint32_t dword = 0;
    std::string raw;  // Other: the stored form exactly as found, so a rewrite keeps it

    static RegValue string(std::string s) { return {RegType::String, std::move(s), 0, {}}; }
    static RegValue number(std::uint32_t v) { return {RegType::Dword, {}, v, {}}; }
};

// Raised when a value cannot be stored; the text names the value.
class RegistryWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised when a value of the program's key has a type that is not text; the text names the value.
class RegistryReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Registry {
public:
    virtual ~Registry() = default;
    virtual bool keyExists(RegistryRoot root, std::string_view path) = 0;
    // The value, or nullopt when the key or the value is missing.
    virtual std::optional<RegValue> readValue(RegistryRoot root, std::string_view path,
                                              std::string_view name) = 0;
    // Creates the key (and its parents) when missing; false when that is impossible.
    virtual bool createKey(RegistryRoot root, std::string_view path) = 0;
    // Creates the key when missing and stores the value; throws RegistryWriteError on failure.
    virtual void writeValue(RegistryRoot root, std::string_view path, std::string_view name,
                            const RegValue& value) = 0;
};

}  // namespace moravin
