#pragma once
// Temporary folders and whole files for every test program. Qt-free, so that
// the sequence core's tests use the same pieces as the desktop program's.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/temp_dir.hpp"

namespace seqloom::test {

// The whole file, byte for byte; empty when it cannot be read (tests that wait
// for a file to appear or fill poll with it).
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the file's content with `content`, byte for byte. The folder must
// exist. A file that cannot be written throws: a fixture that failed shows as
// such, not as a strange result further on.
inline void write_file(const std::filesystem::path& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write the test file \"" + path.string() + "\"");
}

// A fresh folder "{prefix}XXXXXX" in the system's temporary folder (or in
// `parent`), removed with everything in it when the object goes.
class TempFolder {
public:
    explicit TempFolder(std::string_view prefix = "seqloom_test_", const std::filesystem::path& parent = {})
        : dir_(prefix, parent) {}

    const std::filesystem::path& path() const { return dir_.path(); }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return dir_.path() / name; }

    // Writes `content` byte for byte to `name`, making the sub-folders it
    // names; returns the file's path.
    std::filesystem::path write(const std::filesystem::path& name, std::string_view content) const {
        const auto file = dir_.path() / name;
        std::filesystem::create_directories(file.parent_path());
        write_file(file, content);
        return file;
    }

private:
    TempDir dir_;
};

}  // namespace seqloom::test
