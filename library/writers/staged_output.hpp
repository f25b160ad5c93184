#pragma once
// Output is written into a temporary folder beside its destination and moved
// into place only when complete, so that a failed or cancelled export leaves
// the destination as it was.

#include <filesystem>
#include <memory>
#include <string_view>

#include "core/temp_dir.hpp"

namespace seqloom {

class StagedOutput {
public:
    // With `new_directory`, the destination must not exist yet (ValueError
    // "Destination must be the name of a new directory"); otherwise a file
    // there is replaced on commit. The temporary folder is made in the
    // destination's folder (which must exist), so the final move is a rename.
    StagedOutput(std::filesystem::path destination, bool new_directory,
                 std::string_view prefix = ".seqloom_export_");
    ~StagedOutput();  // removes whatever was not committed
    StagedOutput(const StagedOutput&) = delete;
    StagedOutput& operator=(const StagedOutput&) = delete;

    // Where to write: inside the temporary folder, under the destination's name.
    const std::filesystem::path& path() const { return staged_; }
    const std::filesystem::path& destination() const { return destination_; }
    // Moves the output into place; IOError naming the destination on failure.
    void commit();

private:
    std::filesystem::path destination_;
    std::unique_ptr<TempDir> temporary_;
    std::filesystem::path staged_;
    bool new_directory_;
};

}  // namespace seqloom
