/*
 * Keeps a destination untouched until its output is complete, by writing into a temporary folder
 * beside or inside it and renaming at the end. StagedOutput does this for a single file or
 * directory, StagedFiles for several files that join others in a folder. Callers construct one,
 * write under path() and call commit(); destroying it without a commit discards the staged work.
 * Destinations are checked on construction, so that a bad one fails before any work, and again on
 * commit, because the file system may have changed during the run.
 */
#include "library/writers/staged_output.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "core/error.hpp"

namespace seqloom {

namespace fs = std::filesystem;

namespace {

std::string quoted(const fs::path& path) {
    std::string text = path.string();
    text.insert(text.begin(), '"');
    text.push_back('"');
    return text;
}

// What a special file is, in words; empty for a file, a folder or nothing.
std::string special_kind(const fs::path& path) {
    struct stat st {};
    // stat() follows links, so a link to a pipe is reported as a pipe. A path that cannot be
    // examined counts as nothing special and is left to later checks.
    if (::stat(path.c_str(), &st) != 0) return {};
    if (S_ISFIFO(st.st_mode)) return "a named pipe";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    return {};
}

// The file a chain of links ends at (the last link's target when it leads
// nowhere); the path itself when it is no link.
fs::path follow_links(fs::path path) {
    std::error_code ec;
    for (int hops = 0; fs::is_symlink(fs::symlink_status(path, ec)); ++hops) {
        // Forty links are followed and a forty-first is refused, which also ends a chain that
        // loops back on itself.
        if (hops == 40) throw IOError("Cannot write " + quoted(path) + ": too many levels of symbolic links");
        const fs::path target = fs::read_symlink(path, ec);
        if (ec) throw IOError("Cannot write " + quoted(path) + ": " + ec.message());
        // A relative target counts from the link's own folder, not the working directory: a link
        // /data/out.fas to "runs/a.fas" leads to /data/runs/a.fas.
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path;
}

fs::path folder_of(const fs::path& path) {
    const fs::path folder = path.parent_path();
    // A bare name such as "out.fas" has an empty parent path; "." stands for the working
    // directory, so the result can be examined and used as a folder.
    return folder.empty() ? fs::path(".") : folder;
}

}  // namespace

fs::path output_destination(const fs::path& destination) {
    if (destination.empty())
        throw IOError("The destination is empty: give the name of the file or folder to write");
    fs::path named = destination;
    // "results/" has an empty filename, so its parent path "results" is taken as the name.
    if (named.filename().empty()) named = named.parent_path();
    const fs::path place = follow_links(named);
    if (const std::string kind = special_kind(place); !kind.empty())
        throw IOError("Cannot write " + quoted(destination) + ": it is " + kind +
                      ", not a file; choose the name of a file");
    const fs::path folder = folder_of(place);
    std::error_code ec;
    if (fs::is_directory(fs::status(folder, ec))) return place;
    // The nearest part of the path that exists says what is wrong.
    for (fs::path up = folder;; up = up.parent_path()) {
        const auto status = fs::status(up, ec);
        if (fs::exists(status)) {
            if (!fs::is_directory(status))
                throw IOError("Cannot write " + quoted(destination) + ": " + quoted(up) + " is a file, not a folder");
            break;
        }
        // A relative path ends at its first part, which has no parent, and an absolute one at the
        // root, which is its own parent. Without both tests the loop would not end.
        if (!up.has_parent_path() || up == up.parent_path()) break;
    }
    throw IOError("Cannot write " + quoted(destination) + ": its folder does not exist");
}

void check_output_folder(const fs::path& folder) {
    if (folder.empty()) throw IOError("The report folder is empty: give the name of a folder");
    std::error_code ec;
    // The folder itself, then each parent up to the first that exists: each
    // must be a folder (or a link to one) or not exist yet.
    for (fs::path part = folder; !part.empty(); part = part.parent_path()) {
        const auto status = fs::status(part, ec);
        // The first existing folder settles the matter: whatever is missing below it can be made
        // later.
        if (fs::is_directory(status)) return;
        if (fs::exists(status)) {
            const std::string kind = special_kind(part);
            throw IOError("Cannot make the folder " + quoted(folder) + ": " + quoted(part) + " is " +
                          (kind.empty() ? std::string("a file") : kind) + ", not a folder");
        }
        // ENOENT and ENOTDIR only mean that this part is not there, so the search goes on to its
        // parent. Other errors, such as a denied permission, are reported at once.
        if (ec && ec.value() != ENOENT && ec.value() != ENOTDIR)
            throw IOError("Cannot make the folder " + quoted(folder) + ": " + ec.message());
        if (part == part.parent_path()) return;
    }
}

std::string as_destination_error(const std::string& message, const fs::path& destination) {
    if (message.find("/.seqloom-") == std::string::npos && message.find("\".seqloom-") == std::string::npos)
        return message;
    // Keeps the text from the last ": " on. 'Cannot write "/data/.seqloom-x/out.fas": No space
    // left on device' becomes 'Cannot write "/data/out.fas": No space left on device'.
    const auto reason = message.rfind(": ");
    if (reason == std::string::npos) return message;
    return "Cannot write " + quoted(destination) + message.substr(reason);
}

StagedOutput::StagedOutput(fs::path destination, bool new_directory, std::string_view kind)
    : named_(std::move(destination)), new_directory_(new_directory) {
    if (named_.filename().empty() && !named_.empty()) named_ = named_.parent_path();
    std::error_code ec;
    // symlink_status() looks at the link itself, so even a link that leads nowhere counts as
    // existing.
    if (new_directory_ && fs::exists(fs::symlink_status(named_, ec)))
        throw ValueError("Destination must be the name of a new directory");
    destination_ = output_destination(named_);
    const fs::path folder = folder_of(destination_);
    // Runs before this output makes its own temporary folder, so that the sweep cannot meet it.
    leftovers_ = remove_leftovers(folder);
    try {
        temporary_ = std::make_unique<TempDir>(run_folder_prefix(kind), folder);
    } catch (const IOError& e) {
        // The reason, after the folder, as the message of this output.
        const std::string why = e.what();
        throw IOError("Cannot write in \"" + folder.string() + "\": " + why.substr(why.rfind(": ") + 2));
    }
    staged_ = temporary_->path() / destination_.filename();
}

StagedOutput::~StagedOutput() = default;

void StagedOutput::commit() {
    std::error_code ec;
    // Checked again because the name may have been taken during the run. rename() would replace an
    // empty directory without complaint.
    if (new_directory_ && fs::exists(fs::symlink_status(destination_, ec)))
        throw ValueError("Destination must be the name of a new directory");
    if (!fs::exists(fs::symlink_status(staged_, ec)))
        throw IOError("Nothing was written for \"" + named_.string() + "\"");
    // Whatever took the destination's place while the run worked is checked
    // again: a pipe or a device is never replaced.
    if (const std::string kind = special_kind(destination_); !kind.empty())
        throw IOError("Cannot write \"" + named_.string() + "\": it is " + kind + ", not a file");
    // rename() replaces a file atomically and refuses to replace a directory
    // with a file (or a non-empty directory), which keeps such a destination.
    if (std::rename(staged_.c_str(), destination_.c_str()) != 0)
        throw IOError("Cannot move the output to \"" + named_.string() + "\": " + std::strerror(errno));
    temporary_.reset();
}

StagedFiles::StagedFiles(fs::path folder) : folder_(std::move(folder)) {
    check_output_folder(folder_);
    std::vector<fs::path> missing;
    std::error_code ec;
    // Collects the missing folders from the deepest up: for "a/b/c" with only "a" present, the
    // list is "a/b/c", "a/b". They are created in reverse, parents first.
    for (fs::path part = folder_; !part.empty() && !fs::exists(fs::status(part, ec)); part = part.parent_path()) {
        missing.push_back(part);
        if (part == part.parent_path()) break;
    }
    try {
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            // A false return without an error means that the folder is already there. This happens
            // for "a/b/", whose parts "a/b/" and "a/b" name the same folder.
            if (!fs::create_directory(*it, ec) && ec)
                throw IOError("Cannot make the folder " + quoted(folder_) + ": " + ec.message());
            made_.push_back(*it);
        }
        remove_leftovers(folder_);
        temporary_ = std::make_unique<TempDir>(run_folder_prefix("reports"), folder_);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the folders are removed here
        // too. The deepest goes first, since remove() takes only empty folders.
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) fs::remove(*it, ec);
        throw;
    }
}

StagedFiles::~StagedFiles() {
    // The run folder lies inside folder_, so it has to go first or the folders made would not be
    // empty.
    temporary_.reset();
    if (committed_) return;
    std::error_code ec;
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) fs::remove(*it, ec);  // only when empty
}

void StagedFiles::check() const {
    std::error_code ec;
    for (fs::directory_iterator it(path(), ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path place = folder_ / it->path().filename();
        const auto status = fs::status(place, ec);
        if (fs::exists(status) && !fs::is_regular_file(status)) {
            const std::string kind = special_kind(place);
            throw IOError("Cannot save " + quoted(place) + ": it is " +
                          (kind.empty() ? std::string("a folder") : kind) + ", not a file");
        }
    }
    if (ec) throw IOError("Cannot list " + quoted(path()) + ": " + ec.message());
}

void StagedFiles::commit() {
    // All the files are checked before the first is moved, so a clash with one of them leaves the
    // folder as it was.
    check();
    std::error_code ec;
    std::vector<fs::path> files;
    // The names are gathered first because moving files out of a directory while iterating over it
    // could disturb the listing.
    for (fs::directory_iterator it(path(), ec), end; !ec && it != end; it.increment(ec)) files.push_back(it->path());
    if (ec) throw IOError("Cannot list " + quoted(path()) + ": " + ec.message());
    // Set before the first move: if a later rename fails, the files already moved stay, and so do
    // the folders made for them.
    committed_ = true;
    for (const fs::path& file : files) {
        const fs::path place = folder_ / file.filename();
        if (std::rename(file.c_str(), place.c_str()) != 0)
            throw IOError("Cannot save " + quoted(place) + ": " + std::strerror(errno));
    }
}

}  // namespace seqloom
