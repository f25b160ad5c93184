#pragma once
// A temporary folder with a name prefix, removed with everything in it when its
// owner goes.

#include <filesystem>
#include <string_view>

namespace seqloom {

class TempDir {
public:
    // A new folder "{prefix}XXXXXX" in `parent`, or in the system's temporary
    // folder when `parent` is empty. IOError naming the folder when it cannot
    // be made.
    explicit TempDir(std::string_view prefix, const std::filesystem::path& parent = {});
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Moves a file or folder to a place that does not exist yet; across file
// systems it is copied and the original removed. IOError naming both paths on
// failure.
void move_path(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace seqloom
