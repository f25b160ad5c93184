#pragma once
// Temporary folders and files for the format tests.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "core/temp_dir.hpp"

namespace seqloom::test {

// A fresh folder removed with its content when the object goes, with a way
// to fill it.
class TempFolder {
public:
    TempFolder() : dir_("seqloom_fmt_test_") {}

    const std::filesystem::path& path() const { return dir_.path(); }
    std::filesystem::path operator/(std::string_view name) const { return dir_.path() / name; }

    // Writes `content` byte for byte to `name` (sub-folders are made).
    std::filesystem::path write(std::string_view name, std::string_view content) const {
        const auto file = dir_.path() / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }

private:
    TempDir dir_;
};

inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::filesystem::path fixture(std::string_view name) {
    return std::filesystem::path(SEQLOOM_TEST_DATA) / "formats" / name;
}

}  // namespace seqloom::test
