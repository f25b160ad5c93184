/*
 * Turns queued paths into scanned file records and, as a separate step, adds them to the run's
 * loaded files. scan_batch pops the queue from its end, builds each record against the run's
 * shared sample set and leaves it in files_ready; data.files is only read until take_in stores the
 * records and renews the stamp. As the scan runs backwards, files_ready holds the reverse of the
 * queue order, and take_in reverses it again. An error that ends a scan empties both lists first,
 * so the loaded files stay as they were.
 */
#include "library/workflow/file_import.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>

#include "core/cancel.hpp"
#include "core/error.hpp"
#include "library/formats/format_errors.hpp"

namespace seqloom::workflow {

namespace {

// A scan error whose message now names the file; it keeps the kind name of
// the error it stands for.
class ScanError : public Error {
  public:
    ScanError(std::string kind, const std::string& message, std::string path)
        : Error(message, std::move(path)), kind_(std::move(kind)) {}
    const char* type_name() const noexcept override { return kind_.c_str(); }

  private:
    // A copy, as type_name() hands out a pointer into it and the error it was taken from may be
    // gone by then.
    std::string kind_;
};

// Call it only from inside a handler: the bare throw raises the exception being handled again,
// with its full type.
[[noreturn]] void rethrow_naming(const Error& error, const File& file) {
    // An error that names its file passes as it is; another one (a marker
    // refused by the validity check...) is told which file it came from.
    if (!error.source_path().empty()) throw;
    const std::string path = file.path.string();
    throw ScanError(error.type_name(), std::string(error.what()) + " (in \"" + path + "\")", path);
}

// The file on disk a path names, whatever its spelling.
std::optional<std::pair<dev_t, ino_t>> identity(const std::filesystem::path& path) {
    struct stat st {};
    // stat follows symbolic links, so a link and its target give the same pair. A path that cannot
    // be looked up gives nothing and skips the already-loaded check.
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return std::make_pair(st.st_dev, st.st_ino);
}

}  // namespace

FileImport::FileImport(std::shared_ptr<TimestampCounter> counter) : stamp_(std::move(counter)) {}

void FileImport::queue(const std::vector<std::filesystem::path>& paths) {
    files_queue.insert(files_queue.end(), paths.begin(), paths.end());
}

void FileImport::scan_batch(const Checker& checker, const std::function<void()>& before_reading, bool keep_going) {
    // Set by the check on whichever thread it ran: a reader's thread may find
    // the cancel inside a large file.
    std::atomic<bool> cancelled = false;
    // Marks a cancel before passing it on, so that the handlers below can tell it from a file's
    // own error whatever type it arrives as.
    const Checker check = [&] {
        if (!checker) return;
        try {
            checker();
        } catch (...) {
            cancelled = true;
            throw;
        }
    };
    const CancelScope scope(checker ? check : Checker());
    failures.clear();
    // The loop below empties files_queue; this copy keeps the order that the failures are sorted
    // by.
    const std::vector<std::filesystem::path> queued = files_queue;
    std::vector<std::pair<std::filesystem::path, std::exception_ptr>> failed;
    try {
        // A file imported again does not count against itself.
        std::unordered_set<std::string> names;
        std::map<std::pair<dev_t, ino_t>, std::filesystem::path> on_disk;
        for (const auto& [path, file] : data.files) {
            if (const auto id = identity(path)) on_disk.emplace(*id, path);
            if (std::find(files_queue.begin(), files_queue.end(), path) != files_queue.end())
                continue;
            for (const auto& [name, charset] : file->charsets) names.insert(name);
        }
        while (!files_queue.empty()) {
            const std::filesystem::path path = files_queue.back();
            files_queue.pop_back();
            FilePtr file;
            try {
                if (const auto id = identity(path)) {
                    const auto it = on_disk.find(*id);
                    // The same spelling is a file being imported again and goes on to be scanned;
                    // only a different path to the same file is refused.
                    if (it != on_disk.end() && it->second != path)
                        throw AlreadyLoaded("\"" + path.filename().string() + "\" is already loaded (as \"" +
                                                it->second.string() + "\")",
                                            path.string());
                }
                try {
                    file = file_info_from_path(path, data.samples, check, keep_markers, before_reading);
                } catch (const Error& error) {
                    // A cancel passes unchanged, or it would be reported as an error of this file.
                    if (cancelled) throw;
                    rethrow_naming(error, File(path));
                }
                // With keep_going the check waits until the whole batch is scanned: the scan meets
                // the last queued file first, but the first queued one must keep the marker.
                if (!keep_going) {
                    for (const auto& [name, charset] : file->charsets)
                        if (names.count(name)) throw DuplicateCharsets(path.string());
                    for (const auto& [name, charset] : file->charsets) names.insert(name);
                }
            } catch (const Error&) {
                if (cancelled || !keep_going) throw;
                // Only an Error is recorded against its path; any other exception ends the batch
                // even with keep_going.
                failed.emplace_back(path, std::current_exception());
                continue;
            }
            files_ready.push_back(std::move(file));
            // Outside the handler above, so a cancel noticed after the last file still drops the
            // whole batch.
            check();
        }
        if (keep_going) {
            // In queue order (the reverse of the scan's): the first file that
            // brings a marker keeps it, a later one is left out, named by the
            // file that brought it.
            std::vector<FilePtr> kept;
            std::map<std::string, std::filesystem::path> brought;
            // Tests against the scanned records, not the queue: a loaded file whose new import
            // failed stays loaded, so its markers still count.
            for (const auto& [path, file] : data.files)
                if (std::find_if(files_ready.begin(), files_ready.end(),
                                 [&](const FilePtr& f) { return f->path == path; }) == files_ready.end())
                    for (const auto& [name, charset] : file->charsets) brought.emplace(name, path);
            for (auto it = files_ready.rbegin(); it != files_ready.rend(); ++it) {
                const FilePtr& file = *it;
                const std::filesystem::path* earlier = nullptr;
                for (const auto& [name, charset] : file->charsets)
                    if (const auto found = brought.find(name); found != brought.end() && !earlier)
                        earlier = &found->second;
                if (earlier) {
                    // The same path given twice is imported once.
                    if (*earlier != file->path)
                        failed.emplace_back(file->path, std::make_exception_ptr(DuplicateCharsets(earlier->string())));
                    // A file left out claims none of its markers. With A {x}, B {x, y} and C {y}
                    // queued in that order, B is left out because of A, and C is kept, since y was
                    // never entered.
                    continue;
                }
                for (const auto& [name, charset] : file->charsets) brought.emplace(name, file->path);
                kept.push_back(file);
            }
            // Back to last queued first, the order take_in expects.
            files_ready.assign(kept.rbegin(), kept.rend());
            // Failures in queue order, as the user gave the paths.
            const auto place = [&](const std::filesystem::path& path) {
                return std::find(queued.begin(), queued.end(), path) - queued.begin();
            };
            // place() finds a path's first position, so failures of a path queued twice compare
            // equal and the stable sort leaves them in scan order.
            std::stable_sort(failed.begin(), failed.end(),
                             [&](const auto& a, const auto& b) { return place(a.first) < place(b.first); });
            for (const auto& [path, error] : failed) failures.push_back({path, error});
        }
    } catch (...) {
        discard_batch();
        throw;
    }
}

std::vector<FilePtr> FileImport::take_in() {
    std::vector<FilePtr> taken(files_ready.rbegin(), files_ready.rend());
    files_ready.clear();
    for (const FilePtr& file : taken) {
        // Erased first so that a file imported again goes to the end instead of keeping its old
        // place.
        data.files.erase(file->path);
        data.files.insert_or_assign(file->path, file);
    }
    stamp_.set();
    return taken;
}

void FileImport::discard_batch() {
    files_queue.clear();
    files_ready.clear();
}

std::size_t FileImport::remove_files(const std::vector<std::filesystem::path>& paths) {
    std::size_t removed = 0;
    for (const auto& path : paths) {
        if (const FilePtr* file = data.files.find(path)) {
            // Holds the record alive while remove_file works on it, as the map's own pointer may
            // go during the call.
            const FilePtr keep = *file;
            data.remove_file(*keep);
            ++removed;
        }
    }
    stamp_.set();
    return removed;
}

void FileImport::clear() {
    data = Concatenation();
    discard_batch();
}

FilesSummary FileImport::summary() const {
    FilesSummary s;
    s.files = data.files.size();
    s.markers = data.charsets().size();
    std::vector<const DataGroup*> groups;
    for (const auto& [path, file] : data.files) {
        s.nucleotides += file->nucleotides();
        if (file->samples) groups.push_back(file->samples.get());
    }
    // A temporary group merges the files' cells, so a sample in several files counts once: {a, b}
    // and {b, c} give 3. Making it takes a cell from the shared set and registers it there until
    // it is destroyed, so although const, this must not run beside scan_batch, which fills the
    // same set.
    DataGroup all(data.samples);
    all.merge(groups);
    s.samples = all.length();
    return s;
}

}  // namespace seqloom::workflow
