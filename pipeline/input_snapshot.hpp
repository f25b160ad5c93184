#pragma once
// What the input paths held at one moment (every file's size and modification
// time), so that an export can tell that an input disappeared or changed since
// it was scanned, or while it was being read again for the trees.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/error.hpp"

namespace seqloom {

// An input is gone or differs from what was scanned.
SEQLOOM_ERROR_KIND(InputChanged, Error);

class InputSnapshot {
public:
    InputSnapshot() = default;
    // Every regular file under each path (the path itself for a file).
    static InputSnapshot take(const std::vector<std::filesystem::path>& inputs);

    const std::vector<std::filesystem::path>& inputs() const { return inputs_; }
    // InputChanged naming the first input that is gone ("Input "{path}" has
    // disappeared") or differs ("Input "{path}" has changed since it was
    // loaded"), compared with a new snapshot of the same paths.
    void verify() const;

    friend bool operator==(const InputSnapshot&, const InputSnapshot&) = default;

private:
    struct Stamp {
        std::uintmax_t size = 0;
        std::int64_t modified = 0;  // nanoseconds
        friend bool operator==(const Stamp&, const Stamp&) = default;
    };
    struct Entry {
        bool exists = false;
        std::map<std::string, Stamp> files;  // relative path -> stamp ("" for a file input)
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    static Entry look(const std::filesystem::path& path);
    static Stamp stamp_of(const struct stat& st);
    // Adds every file under the open directory `fd` (which it closes), named
    // from `prefix`; false when some folder under it could not be listed.
    static bool list(int fd, const std::string& prefix, std::map<std::string, Stamp>& files);

    std::vector<std::filesystem::path> inputs_;
    std::vector<Entry> entries_;
};

}  // namespace seqloom
