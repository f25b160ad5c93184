#pragma once
// Markers aligned with MAFFT, one child process per marker, into a cache
// folder that lives as long as the inputs and the strategy stay the same. The
// export reads the cache in place of the markers read from the inputs.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pipeline/input_snapshot.hpp"
#include "pipeline/run_hooks.hpp"
#include "core/temp_dir.hpp"

namespace seqloom {

class AlignmentCache {
public:
    // Makes the first cache folder (".seqloom-alignments-...").
    AlignmentCache();

    // One aligned FASTA file per cached marker, "{name as read}.fas".
    const std::filesystem::path& path() const { return cache_->path(); }
    // The markers aligned into the current folder, by their names as read.
    const std::set<std::string>& cached() const { return cached_; }
    // Of `markers`, those that are not cached yet: the ones to align now.
    std::set<std::string> pending(const std::set<std::string>& markers) const;

    // A new, empty folder replaces the current one (which is deleted).
    void reset();
    // Resets unless the cache was filled from these very inputs with this
    // strategy (absent: alignment skipped). New, removed or changed inputs,
    // another strategy and skipping all discard what was aligned. Returns
    // whether it reset.
    bool track(const InputSnapshot& inputs, const std::optional<std::string>& strategy);

    // Aligns the markers of `markers` (names as read) that are not cached and
    // have at least one sample, reading them from `files` (the inputs that
    // hold them), with the MAFFT strategy `strategy` (auto, fftns1 or ginsi).
    // Markers are prepared as FASTA files in a new folder
    // (".seqloom-mafftprep-...") and aligned each in a child process, up to
    // `jobs` at once; the log, the cache and the first error are those of one
    // at a time (see run_child_batch). Each one aligned is kept in the cache at
    // once, so a later failure keeps it; a cancel also keeps those that had
    // finished out of turn. A marker that none of the files holds fails with
    // InputChanged. Returns the number of markers aligned.
    std::size_t align(const std::vector<std::filesystem::path>& files, const std::set<std::string>& markers,
                      const std::string& strategy, const RunHooks& hooks = {}, std::size_t jobs = 1);

private:
    std::vector<std::string> prepare(const std::vector<std::filesystem::path>& files,
                                     const std::set<std::string>& now, const RunHooks& hooks);

    std::unique_ptr<TempDir> cache_;
    std::set<std::string> cached_;
    std::unique_ptr<TempDir> prep_;
    struct Key {
        InputSnapshot inputs;
        std::optional<std::string> strategy;
        friend bool operator==(const Key&, const Key&) = default;
    };
    std::optional<Key> key_;
};

}  // namespace seqloom
