#pragma once
// Output is written into a temporary folder beside its destination and moved
// into place only when complete, so that a failed or cancelled export leaves
// the destination as it was.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/temp_dir.hpp"

namespace seqloom {

// Where an output named `destination` really goes: a symbolic link leads to
// the file it points to (which is replaced, the link stays). Refused before
// any work, with an IOError that says why: an empty name, a named pipe, a
// device or a socket (never replaced by a file), and a destination whose
// folder is missing or is a file.
std::filesystem::path output_destination(const std::filesystem::path& destination);

// The same rules for a folder that outputs go into (a report folder): it may
// exist as a folder or a link to one, or be made with its missing parents;
// IOError when something in its way is not a folder.
void check_output_folder(const std::filesystem::path& folder);

// A failure to write inside a run folder (a full disk while the staged file or
// a ZIP member grows) told of the destination the user named: "Cannot write
// "{destination}": {reason}". Other messages come back unchanged.
std::string as_destination_error(const std::string& message, const std::filesystem::path& destination);

class StagedOutput {
public:
    // With `new_directory`, the destination must not exist yet (ValueError
    // "Destination must be the name of a new directory"); otherwise a file
    // there is replaced on commit (through a link, the file it points to).
    // The temporary folder is made in the destination's folder (which must
    // exist), so the final move is a rename. The leftovers of killed runs in
    // that folder are removed first (leftovers()).
    StagedOutput(std::filesystem::path destination, bool new_directory,
                 std::string_view kind = "staging");
    ~StagedOutput();  // removes whatever was not committed
    StagedOutput(const StagedOutput&) = delete;
    StagedOutput& operator=(const StagedOutput&) = delete;

    // Where to write: inside the temporary folder, under the destination's name.
    const std::filesystem::path& path() const { return staged_; }
    // The destination as named, and the place the output goes to.
    const std::filesystem::path& destination() const { return named_; }
    const std::filesystem::path& place() const { return destination_; }
    const std::vector<Leftover>& leftovers() const { return leftovers_; }
    // Moves the output into place; IOError naming the destination on failure.
    void commit();

private:
    std::filesystem::path named_;
    std::filesystem::path destination_;
    std::unique_ptr<TempDir> temporary_;
    std::filesystem::path staged_;
    std::vector<Leftover> leftovers_;
    bool new_directory_;
};

// Files saved into a folder that may hold others already (a report folder):
// written into a run folder inside it, then moved in, each replacing a file
// of its name.
class StagedFiles {
public:
    // Makes the folder and its missing parents (check_output_folder's rules);
    // those it made are removed again unless the files are committed.
    explicit StagedFiles(std::filesystem::path folder);
    ~StagedFiles();
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    // Where to write the files.
    const std::filesystem::path& path() const { return temporary_->path(); }
    // IOError when a staged file would replace something that is not a file
    // (a folder, a pipe, a device) in the folder.
    void check() const;
    // Moves the files into the folder.
    void commit();

private:
    std::filesystem::path folder_;
    std::vector<std::filesystem::path> made_;  // folders made, the deepest last
    std::unique_ptr<TempDir> temporary_;
    bool committed_ = false;
};

}  // namespace seqloom
