#pragma once
// One run of the wizard without its pages: the models of the Files, Markers,
// Align, Codons and Export steps on one change counter, and the long work of
// those steps (scanning the files, aligning the marked markers, exporting).
// The wizard's pages drive it step by step; seqloom-cli export drives it from
// its options. Either way a decision is made by the same rule.
//
// Threads: load(), align_marked() and export_to() are the steps' long work
// and run on a worker; everything else belongs to the thread that owns the
// model.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/genetic_code.hpp"
#include "core/reading_frame.hpp"

#include "library/workflow/align_choices.hpp"
#include "library/workflow/codon_choices.hpp"
#include "library/workflow/file_import.hpp"
#include "library/workflow/marker_decisions.hpp"
#include "pipeline/alignment_cache.hpp"
#include "pipeline/export_choices.hpp"
#include "pipeline/export_run.hpp"
#include "pipeline/input_snapshot.hpp"
#include "pipeline/run_hooks.hpp"

namespace seqloom {

class RunModel {
public:
    RunModel();

    std::shared_ptr<workflow::TimestampCounter> counter;
    workflow::FileImport files;
    workflow::MarkerDecisions markers;
    workflow::AlignChoices align;
    workflow::CodonChoices codons;
    ExportChoices exporter;

    // The Files step's work: scans the queued paths and takes them in. On
    // failure or cancel nothing of the batch is loaded and the error passes.
    void load(const RunHooks& hooks = {});
    // The same in its two halves: the scan, on the step's worker, and taking
    // the scanned files in, on the thread that owns the model. Returns the
    // records taken in, in the order they were queued. With `keep_going`
    // (the wizard), paths that fail are left out and listed in
    // files.failures, and the others are taken in.
    void scan(const RunHooks& hooks = {}, bool keep_going = false);
    std::vector<workflow::FilePtr> take_in();
    // The loaded paths, in the order they were added.
    std::vector<std::filesystem::path> inputs() const;
    // The kept markers (not deleted) of the Markers step's list.
    std::size_t kept() const;

    // The Align step's work: aligns the marked markers with a sample that the
    // cache does not hold yet, with the chosen strategy, align.jobs markers at
    // once (the export's trees run as many at once). A new cache replaces
    // the old one when the inputs or the strategy changed. Returns the number
    // aligned now.
    std::size_t align_marked(const RunHooks& hooks = {});
    // Entering the Align step's markers page, also when it is passed over:
    // the aligned markers go when the inputs changed or when the strategy
    // (skipping included) is not the one they were aligned with. Returns
    // whether the cache was emptied.
    bool enter_align();
    // The aligned markers; absent before anything was marked for alignment.
    const std::optional<AlignmentCache>& cache() const { return cache_; }

    // The reading frame of each marker asked for (name as read, with the
    // genetic code to read it under), worked out from its sequences as read:
    // only the files that hold one of them are read, and markers kept by the
    // scan are not read again. A marker whose frame cannot be settled (no
    // frame or several possible, more than one stop codon) gets the reason
    // instead; a marker that is not loaded is left out. Runs on a worker.
    using FrameDetection = workflow::DetectedFrame;
    std::vector<FrameDetection> detect_frames(const std::vector<std::pair<std::string, GeneticCode>>& markers,
                                              const RunHooks& hooks = {}) const;

    // The trees' blocking markers and availability for the current marks.
    std::vector<std::string> phylo_blocking() const;
    bool phylo_available() const { return phylo_blocking().empty(); }

    // What the steps decided, as the export applies it.
    ExportDecisions decisions() const;
    // The export of the loaded files with the decisions, through the chosen
    // writer. Markers kept by the scan (FileImport::keep_markers) are taken
    // from there instead of reading the inputs again.
    void export_to(const std::filesystem::path& target, ExportRun& run, Diagnoser* diagnoser = nullptr,
                   const RunHooks& hooks = {});
    // The export of paths that were never loaded, so that nothing was decided
    // about their markers: they are read once, as they stream to the writer.
    void export_unscanned(const std::vector<std::filesystem::path>& paths, const std::filesystem::path& target,
                          ExportRun& run, Diagnoser* diagnoser = nullptr, const RunHooks& hooks = {});

    // The same readings measured instead of written: the markers pass the
    // diagnoser's statistics and outlier analysis (Diagnoser::pipe_measures)
    // and nothing is written anywhere. Runs on a worker.
    void summarize(Diagnoser& diagnoser, const RunHooks& hooks = {});
    void summarize_unscanned(const std::vector<std::filesystem::path>& paths, Diagnoser& diagnoser,
                             const RunHooks& hooks = {});

private:
    ExportRequest request(std::vector<std::filesystem::path> paths, const std::filesystem::path& target) const;
    // The request of the loaded files with the decisions; takes the markers
    // kept by the scan off their records.
    ExportRequest loaded_request(const std::filesystem::path& target);
    // The loaded inputs as they were when loaded.
    InputSnapshot snapshot() const;

    // The inputs as they were when the last load began: an input that changes
    // after that fails the alignment or the export instead of mixing versions.
    std::optional<InputSnapshot> seen_;
    std::optional<InputSnapshot> scanning_;  // taken as the scan began, before any file was read
    std::optional<AlignmentCache> cache_;
};

}  // namespace seqloom
