#include "pipeline/input_snapshot.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "core/temp_dir.hpp"

namespace seqloom {

namespace fs = std::filesystem;

InputSnapshot::Stamp InputSnapshot::stamp_of(const struct stat& st) {
    return Stamp{static_cast<std::uintmax_t>(st.st_size),
                 static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

bool InputSnapshot::list(int fd, const std::string& prefix, std::map<std::string, Stamp>& files) {
    // Looked at relative to the open folder: a scan takes a snapshot before
    // it reads, and a folder of thousands of markers costs a path walk per
    // file otherwise.
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return false;
    }
    bool complete = true;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            complete = complete && errno == 0;
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == ".." || is_run_folder_name(name)) continue;
        struct stat st {};
        // A folder is entered, a link to one is not.
        bool folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN && ::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            folder = S_ISDIR(st.st_mode);
        if (folder) {
            const int sub = ::openat(fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0 || !list(sub, prefix + entry->d_name + '/', files)) complete = false;
            continue;
        }
        // A file by what a link to it leads to, as it is read; a link to a
        // folder or a broken one is no file.
        if (::fstatat(fd, entry->d_name, &st, 0) == 0 && !S_ISDIR(st.st_mode))
            files.emplace(prefix + entry->d_name, stamp_of(st));
    }
    ::closedir(dir);
    return complete;
}

InputSnapshot::Entry InputSnapshot::look(const fs::path& path) {
    Entry entry;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return entry;
    entry.exists = true;
    if (!S_ISDIR(st.st_mode)) {
        entry.files.emplace("", stamp_of(st));
        return entry;
    }
    // A folder that cannot be listed differs from one that can.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || !list(fd, "", entry.files)) entry.files.emplace("/unreadable", Stamp{});
    return entry;
}

InputSnapshot InputSnapshot::take(const std::vector<fs::path>& inputs) {
    InputSnapshot snapshot;
    snapshot.inputs_ = inputs;
    for (const auto& path : inputs) snapshot.entries_.push_back(look(path));
    return snapshot;
}

void InputSnapshot::verify() const {
    for (std::size_t i = 0; i < inputs_.size(); ++i) {
        const Entry now = look(inputs_[i]);
        if (entries_[i].exists && !now.exists)
            throw InputChanged("Input \"" + inputs_[i].string() + "\" has disappeared");
        if (!(now == entries_[i]))
            throw InputChanged("Input \"" + inputs_[i].string() + "\" has changed since it was loaded");
    }
}

}  // namespace seqloom
