/*
 * Runs a summary in two stages. The constructor settles which checks apply and tests the report
 * folder; work() then measures the inputs through one Diagnoser and takes one of two exits, saved
 * reports with their records or a single table as text.
 */
#include "pipeline/summary_step.hpp"

#include <utility>

#include "core/error.hpp"
#include "library/writers/staged_output.hpp"
#include "pipeline/run_model.hpp"

namespace seqloom {

SummaryStep::SummaryStep(RunModel& run, DiagnoserParams params, std::optional<std::filesystem::path> report_dir)
    : run_(run), params_(std::move(params)), report_dir_(std::move(report_dir)) {
    if (!report_dir_) params_.disjoint = params_.foreign = false;
    if (report_dir_) check_output_folder(*report_dir_);
}

SummaryOutcome SummaryStep::work(const std::vector<std::filesystem::path>& unscanned, const RunHooks& hooks) {
    Diagnoser diagnoser(params_);
    if (unscanned.empty())
        run_.summarize(diagnoser, hooks);
    else
        run_.summarize_unscanned(unscanned, diagnoser, hooks);

    SummaryOutcome outcome;
    if (report_dir_) {
        // Handed to export_all and afterwards moved into the outcome, so the move must stay behind
        // its last use.
        RecordLog records = diagnoser.get_record_log();
        StagedFiles saved(*report_dir_);
        diagnoser.export_all(saved.path(), records);
        // Comes after the export and before the commit, so a cancel that throws here leaves the
        // staged files uncommitted.
        hooks.check_cancel();
        saved.commit();
        outcome.records = std::move(records);
        return outcome;
    }
    const auto report = diagnoser.get_summary_report();
    const Record* by_gene = report ? report->find("by_gene") : nullptr;
    // The cast gives null for another record type, so a missing report, a missing entry and a
    // wrong type all meet in the check below.
    const auto* table = by_gene ? dynamic_cast<const RecordTable*>(by_gene->data.get()) : nullptr;
    require(table != nullptr, "a summary report has a table per marker");
    outcome.per_marker = table->text();
    return outcome;
}

}  // namespace seqloom
