#include "library/workflow/file_import.hpp"

#include <algorithm>
#include <cctype>
#include <string>
#include <unordered_set>

#include "core/error.hpp"

namespace seqloom::workflow {

namespace {

// A scan error whose message now names the file; it keeps the kind name of
// the error it stands for.
class ScanError : public Error {
  public:
    ScanError(std::string kind, const std::string& message)
        : Error(message), kind_(std::move(kind)) {}
    const char* type_name() const noexcept override { return kind_.c_str(); }

  private:
    std::string kind_;
};

// True when `token` stands in the message as a name of its own, not as a
// part of a longer word or path ("a.fas" in "(a.fas, line 3)", not in "ba.fas").
bool mentions(const std::string& message, const std::string& token) {
    if (token.empty()) return false;
    auto part_of_name = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
    };
    for (auto at = message.find(token); at != std::string::npos; at = message.find(token, at + 1)) {
        const std::size_t end = at + token.size();
        if ((at == 0 || (!part_of_name(message[at - 1]) && message[at - 1] != '/')) &&
            (end == message.size() || !part_of_name(message[end])))
            return true;
    }
    return false;
}

[[noreturn]] void rethrow_naming(const Error& error, const File& file) {
    const std::string message = error.what();
    const std::string path = file.path.string();
    if (message.find(path) != std::string::npos || mentions(message, file.name())) throw;
    throw ScanError(error.type_name(), message + " (in \"" + path + "\")");
}

}  // namespace

FileImport::FileImport(std::shared_ptr<TimestampCounter> counter) : stamp_(std::move(counter)) {}

void FileImport::queue(const std::vector<std::filesystem::path>& paths) {
    files_queue.insert(files_queue.end(), paths.begin(), paths.end());
}

void FileImport::scan_batch(const Checker& checker) {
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
                file = file_info_from_path(path, data.samples, check, keep_markers);
            } catch (const Error& error) {
                if (cancelled) throw;
                rethrow_naming(error, File(path));
            }
            for (const auto& [name, charset] : file->charsets)
                if (names.count(name))
                    throw ValueError("Duplicate charsets from \"" + path.string() + "\"");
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
