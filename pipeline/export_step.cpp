/*
 * Keeps the state of an export from the choice of a destination to its outcome. start() comes
 * before work() or work_all(), as it stores the target and makes the diagnoser that both pass on.
 * Both run through export_with(), which adds the commit gate to the hooks, then either stores an
 * outcome or drops the run and the diagnoser and rethrows.
 */
#include "pipeline/export_step.hpp"

#include <algorithm>

#include "core/text_utils.hpp"
#include "pipeline/export_options.hpp"
#include "pipeline/run_model.hpp"

namespace seqloom {

namespace fs = std::filesystem;

std::string exported_counts_text(std::size_t seqs, std::size_t trees) {
    std::string text = counted(seqs, "marker");
    if (trees > 0) text += " and " + counted(trees, "tree");
    return text;
}

bool needs_attention(const RecordLog& log) {
    return std::any_of(log.begin(), log.end(), [](const Record& r) { return r.type != RecordFlag::Info; });
}

ExportStep::ExportStep(RunModel& run, Face face) : run(run), stamp_(run.counter), face_(face) {
    // The command line keeps the validation and time stamp options as they were set; the defaults
    // below are for the wizard.
    if (face_ == Face::CommandLine) return;
    if (!run.exporter.validation) run.exporter.validation = DiagnoserParams{};
    // The page starts with the time stamp box checked.
    run.exporter.timestamp = true;
}

bool ExportStep::enter() {
    // The last answer holds while this step's stamp is not older than any of the three steps it
    // depends on. A stamp below 0 forces the work whatever the others say.
    if (!stamp_.older_than(run.files.stamp()) && !stamp_.older_than(run.markers.stamp()) &&
        !stamp_.older_than(run.align.stamp()) && stamp_.get() >= 0)
        return false;
    phylo_available_ = run.phylo_available();
    // The choices are only switched off here; trees becoming available again does not switch them
    // back on.
    if (!phylo_available_) run.exporter.phylo_do_concat = run.exporter.phylo_do_all = false;
    stamp_.set();
    return true;
}

std::string ExportStep::default_name(const std::string& timestamp) const {
    return default_export_name(default_base_name(run.inputs()),
                               run.exporter.timestamp ? std::optional(timestamp) : std::nullopt);
}

std::string ExportStep::save_filter() const {
    return export_filter(run.exporter.scheme(), run.exporter.compression());
}

fs::path ExportStep::destination(const fs::path& chosen) const {
    const FileWriter& writer = run.exporter.writer();
    // With a ".zip" writer, "data.txt" becomes "data.zip"; a Directory writer has no extension, so
    // the name stays.
    return with_export_extension(chosen, export_extension(writer.type(), writer.format()));
}

void ExportStep::check(const fs::path& target) const {
    check_destination(target, run.exporter.writer().type(), run.exporter.trees());
}

void ExportStep::start(const fs::path& target, const std::string& timestamp) {
    target_ = target;
    gate_.reset();
    outcome_.reset();
    diagnoser_.reset();
    // Without validation diagnoser_ stays null, which ExportRun takes as an export without taps or
    // reports.
    if (run.exporter.validation) {
        diagnoser_ = std::make_unique<Diagnoser>(*run.exporter.validation);
        diagnoser_->scheme = run.exporter.scheme();
        diagnoser_->timestamp = timestamp;
        diagnoser_->filename = target;
    }
}

bool ExportStep::load_first(bool decided) const { return decided || run.exporter.trees(); }

void ExportStep::load(const std::vector<fs::path>& inputs, const RunHooks& hooks) {
    // Set before load(), since it bears on what that reading keeps.
    run.files.keep_markers = run.exporter.writer().holds_all_markers();
    run.files.queue(inputs);
    run.load(hooks);
}

std::vector<std::string> ExportStep::trees_blocked() const {
    if (!run.exporter.trees()) return {};
    return run.phylo_blocking();
}

void ExportStep::work(const RunHooks& hooks) {
    export_with(hooks, [&](const RunHooks& h) { run.export_to(target_, export_run_, diagnoser_.get(), h); });
}

void ExportStep::work_all(const std::vector<fs::path>& unscanned, const RunHooks& hooks) {
    export_with(hooks, [&](const RunHooks& h) {
        // Nothing is loaded on this path, so it returns before the alignment, which works on
        // marked markers.
        if (!unscanned.empty()) {
            run.export_unscanned(unscanned, target_, export_run_, diagnoser_.get(), h);
            return;
        }
        // Aligning inside export_with() means that a failure here is cleaned up like a failed
        // export.
        if (!run.align.marked().empty()) run.align_marked(h);
        run.export_to(target_, export_run_, diagnoser_.get(), h);
    });
}

void ExportStep::export_with(const RunHooks& hooks, const std::function<void(const RunHooks&)>& exporting) {
    outcome_.reset();
    try {
        RunHooks gated = hooks;
        // The caller's own hook runs first, then the gate may wait. The lambda copies the original
        // hooks, not `gated`, so it does not call itself.
        gated.before_commit = [this, hooks] {
            if (hooks.before_commit) hooks.before_commit();
            gate_.wait(hooks);
        };
        exporting(gated);
    } catch (...) {
        // A cancelled or failed export leaves no folder of its own behind,
        // the validation's included.
        export_run_ = ExportRun();
        diagnoser_.reset();
        throw;
    }
    ExportOutcome outcome;
    outcome.target = export_run_.target;
    outcome.seqs = export_run_.seqs;
    outcome.trees = export_run_.trees;
    // Built here, on the worker, so that the last page only shows them.
    if (export_run_.records) outcome.log = *export_run_.records;
    if (diagnoser_ && face_ == Face::Wizard) {
        outcome.report = diagnoser_->get_summary_report();
        // Records already taken for the saved reports are preferred. On the command line without
        // them, the log stays empty.
        if (!export_run_.records) outcome.log = diagnoser_->get_record_log();
    }
    outcome_ = std::move(outcome);
}

// export_run_ is left alone, so the last export's tree folders stay until the next run.
void ExportStep::clear() {
    outcome_.reset();
    diagnoser_.reset();
    target_.clear();
}

}  // namespace seqloom
