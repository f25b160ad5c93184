#include "pipeline/input_snapshot.hpp"

#include <sys/stat.h>

#include <system_error>

namespace seqloom {

namespace fs = std::filesystem;

namespace {

bool stat_of(const fs::path& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }

}  // namespace

InputSnapshot::Entry InputSnapshot::look(const fs::path& path) {
    Entry entry;
    struct stat st {};
    if (!stat_of(path, st)) return entry;
    entry.exists = true;
    auto stamp = [](const struct stat& s) {
        return Stamp{static_cast<std::uintmax_t>(s.st_size),
                     static_cast<std::int64_t>(s.st_mtim.tv_sec) * 1000000000 + s.st_mtim.tv_nsec};
    };
    if (!S_ISDIR(st.st_mode)) {
        entry.files.emplace("", stamp(st));
        return entry;
    }
    std::error_code ec;
    for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        struct stat child {};
        if (stat_of(it->path(), child) && !S_ISDIR(child.st_mode))
            entry.files.emplace(it->path().lexically_relative(path).string(), stamp(child));
    }
    // A folder that cannot be listed differs from one that can.
    if (ec) entry.files.emplace("/unreadable", Stamp{});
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
