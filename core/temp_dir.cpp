#include "core/temp_dir.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "core/error.hpp"

namespace seqloom {

namespace fs = std::filesystem;

TempDir::TempDir(std::string_view prefix, const fs::path& parent) {
    fs::path folder = parent;
    if (folder.empty()) {
        std::error_code ec;
        folder = fs::temp_directory_path(ec);
        if (ec) folder = "/tmp";
    }
    std::string pattern = (folder / (std::string(prefix) + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw IOError("Cannot create a temporary folder in \"" + folder.string() + "\": " + std::strerror(errno));
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void move_path(const fs::path& from, const fs::path& to) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return;
    const int error = errno;
    auto fail = [&](const std::string& reason) {
        throw IOError("Cannot move \"" + from.string() + "\" to \"" + to.string() + "\": " + reason);
    };
    if (error != EXDEV) fail(std::strerror(error));
    std::error_code ec;
    if (fs::exists(fs::symlink_status(to, ec))) fail("it exists");
    fs::copy(from, to, fs::copy_options::recursive, ec);
    if (ec) {
        fs::remove_all(to, ec);
        fail(ec.message());
    }
    fs::remove_all(from, ec);
}

}  // namespace seqloom
