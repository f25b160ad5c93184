#pragma once
// The Export step of the wizard over a run, without its page: when trees may
// be asked for, the destination that the guard asks for (its default name,
// the save filter, the extension rule and which places are refused), the
// validation of each export, the export itself and what it reports to the
// last page. The page binds its controls to this and to `run.exporter`.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/diagnostics/diagnoser.hpp"
#include "library/workflow/timestamp.hpp"
#include "pipeline/commit_gate.hpp"
#include "pipeline/export_run.hpp"
#include "pipeline/run_hooks.hpp"

namespace seqloom {

class RunModel;

// "{seqs} marker{s}", followed by " and {trees} tree{s}" when there are trees.
std::string exported_counts_text(std::size_t seqs, std::size_t trees);
// Whether a log holds a record that is not of the Info kind.
bool needs_attention(const RecordLog& log);

// What one finished export leaves for the last page.
struct ExportOutcome {
    std::filesystem::path target;
    std::size_t seqs = 0;
    std::size_t trees = 0;
    std::optional<SummaryReport> report;
    RecordLog log;
};

class ExportStep {
public:
    // Which face drives the step.
    enum class Face { Wizard, CommandLine };

    // The wizard validates every export: the validation options start at
    // their defaults unless the run holds some already. The time stamp goes
    // into the default name unless the user says otherwise. The command line
    // validates only when asked, and its outcome carries no summary report
    // (it prints the records of a saved report folder).
    explicit ExportStep(RunModel& run, Face face = Face::Wizard);

    RunModel& run;

    // Entering the options page: when the Files, Markers or Align step changed
    // since the last look, whether trees may be asked for is worked out anew
    // (both tree boxes are unchecked when they may not). Returns whether it was.
    bool enter();
    bool phylo_available() const { return phylo_available_; }
    const workflow::Timestamp& stamp() const { return stamp_; }

    // The guard. The save dialog starts at the default name ("{base}" or
    // "{base}_{timestamp}" with the time stamp box checked) and offers one
    // filter; the name chosen gets the writer's extension.
    std::string default_name(const std::string& timestamp) const;
    std::string save_filter() const;
    std::filesystem::path destination(const std::filesystem::path& chosen) const;
    // ValueError with the text to show when the destination is refused.
    void check(const std::filesystem::path& target) const;
    // Takes the destination: a new Diagnoser for it, replacing the last one.
    void start(const std::filesystem::path& target, const std::string& timestamp);
    const std::filesystem::path& target() const { return target_; }
    Diagnoser* diagnoser() const { return diagnoser_.get(); }

    // The command line's run. Its inputs are loaded first, as the Files step
    // loads them, when its decisions name markers (`decided`) or trees are
    // asked for, since both need the markers known; a plain export reads them
    // once, straight into the writer (work_all). A writer that holds every
    // marker anyway keeps them from that first reading.
    bool load_first(bool decided) const;
    void load(const std::vector<std::filesystem::path>& inputs, const RunHooks& hooks = {});
    // The kept markers that keep the trees asked for from being built (not
    // aligned, nor to be, and of several lengths); empty when there are none
    // or no trees are asked for.
    std::vector<std::string> trees_blocked() const;

    // The long work, on the step's worker: the export to the destination
    // taken, then the validation's report and records. The outcome is kept.
    // A cancelled or failed export removes its temporary folders at once.
    void work(const RunHooks& hooks = {});
    // The whole export of a run whose decisions are made, as the command line
    // runs it: the markers marked for alignment are aligned first (the Align
    // page's work in the wizard), then the export as work() does it. With
    // `unscanned` inputs (nothing loaded: no decision needed the markers),
    // those are read once, straight into the writer.
    void work_all(const std::vector<std::filesystem::path>& unscanned, const RunHooks& hooks = {});
    const std::optional<ExportOutcome>& outcome() const { return outcome_; }

    // The cancel question: while it is open the export waits before it moves
    // its results into the destination; the answer lets it go on or stops it
    // there (the destination stays as it was).
    void hold_commit() { gate_.hold(); }
    void answer_cancel(bool cancel) { gate_.release(cancel); }
    bool commit_waiting() const { return gate_.waiting(); }

    // New: forgets the last export (the options stay for the next run).
    void clear();

private:
    // Runs `exporting` with the cancel question's gate, keeps its outcome,
    // and forgets a failed run's folders.
    void export_with(const RunHooks& hooks, const std::function<void(const RunHooks&)>& exporting);

    workflow::Timestamp stamp_;
    bool phylo_available_ = false;
    std::filesystem::path target_;
    std::unique_ptr<Diagnoser> diagnoser_;
    ExportRun export_run_;
    std::optional<ExportOutcome> outcome_;
    CommitGate gate_;
    Face face_;
};

}  // namespace seqloom
