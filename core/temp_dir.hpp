#pragma once
// A temporary folder with a name prefix, removed with everything in it when its
// owner goes; and the names of the folders a run makes for itself, so that a
// later run can tell whose they were and remove those left by a run that was
// killed.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The prefix of a folder this process makes for a run's own use:
// ".seqloom-{kind}-{host}-{pid}-". Hidden, and saying whose it is: readers pass
// such folders by, and a later run removes them once their process has gone.
// `kind` is one word without "-" ("staging", "zip", "mafft", ...).
std::string run_folder_prefix(std::string_view kind);

// Whether a file name is that of a run's folder (made by any process).
bool is_run_folder_name(std::string_view name);

// The process and the machine a run folder's name says it belongs to.
struct RunFolderOwner {
    std::string kind;
    std::string host;
    long pid = 0;
};
std::optional<RunFolderOwner> run_folder_owner(std::string_view name);

struct Leftover {
    std::filesystem::path path;
    std::uintmax_t bytes = 0;
};

// Removes from `folder` the run folders that processes of this machine and
// this user made and left when they ended without cleaning up (a killed run):
// their process no longer exists. Folders of running processes, of other
// machines (a shared file system) and other users, and anything that is not a
// plain folder are left alone. Returns what was removed; never throws.
std::vector<Leftover> remove_leftovers(const std::filesystem::path& folder);

// What a run says of a leftover it removed: "Removed the folder of an earlier
// run that did not finish: {path} ({size})".
std::string removed_text(const Leftover& leftover);

// The system's temporary folder, where runs keep their work folders.
std::filesystem::path temp_folder();

// "{bytes} in human units": "312 bytes", "4.2 MB".
std::string size_text(std::uintmax_t bytes);

}  // namespace seqloom
