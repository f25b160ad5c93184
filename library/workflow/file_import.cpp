#include "library/workflow/file_import.hpp"

#include <algorithm>
#include <string>
#include <unordered_set>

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
    std::string kind_;
};

[[noreturn]] void rethrow_naming(const Error& error, const File& file) {
    // An error that names its file passes as it is; another one (a marker
    // refused by the validity check...) is told which file it came from.
    if (!error.source_path().empty()) throw;
    const std::string path = file.path.string();
    throw ScanError(error.type_name(), std::string(error.what()) + " (in \"" + path + "\")", path);
}

}  // namespace

FileImport::FileImport(std::shared_ptr<TimestampCounter> counter) : stamp_(std::move(counter)) {}

void FileImport::queue(const std::vector<std::filesystem::path>& paths) {
    files_queue.insert(files_queue.end(), paths.begin(), paths.end());
}

void FileImport::scan_batch(const Checker& checker, const std::function<void()>& before_reading) {
    bool cancelled = false;
    const Checker check = [&] {
        if (!checker) return;
        try {
            checker();
        } catch (...) {
            cancelled = true;
            throw;
        }
    };
    try {
        // A file imported again does not count against itself.
        std::unordered_set<std::string> names;
        for (const auto& [path, file] : data.files) {
            if (std::find(files_queue.begin(), files_queue.end(), path) != files_queue.end())
                continue;
            for (const auto& [name, charset] : file->charsets) names.insert(name);
        }
        while (!files_queue.empty()) {
            const std::filesystem::path path = files_queue.back();
            files_queue.pop_back();
            FilePtr file;
            try {
                file = file_info_from_path(path, data.samples, check, keep_markers, before_reading);
            } catch (const Error& error) {
                if (cancelled) throw;
                rethrow_naming(error, File(path));
            }
            for (const auto& [name, charset] : file->charsets)
                if (names.count(name))
                    throw DuplicateCharsets(path.string());
            for (const auto& [name, charset] : file->charsets) names.insert(name);
            files_ready.push_back(std::move(file));
            check();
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
    DataGroup all(data.samples);
    all.merge(groups);
    s.samples = all.length();
    return s;
}

}  // namespace seqloom::workflow
