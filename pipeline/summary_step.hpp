#pragma once
// A summary of a run without an export (seqloom-cli summary): the inputs read
// as an export reads them, with the run's marker decisions, measured by a
// Diagnoser; its reports saved into a folder (written aside and moved in only
// when complete) or, without a folder, its table per marker given back.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "library/diagnostics/diagnoser.hpp"
#include "pipeline/run_hooks.hpp"

namespace seqloom {

class RunModel;

// What a finished summary leaves: the records of a saved report folder, or
// the table per marker as tab-separated text.
struct SummaryOutcome {
    std::optional<RecordLog> records;
    std::string per_marker;
};

class SummaryStep {
public:
    // Without `report_dir` only the table per marker is made, which needs
    // neither the disjoint-groups nor the common-marker check. A report
    // folder is checked here, before anything is read (IOError or ValueError
    // naming it when it cannot be made).
    SummaryStep(RunModel& run, DiagnoserParams params, std::optional<std::filesystem::path> report_dir);

    // The long work. With `unscanned` inputs (nothing loaded: no decision named a marker)
    // those are read once; else the run's loaded inputs with its decisions.
    SummaryOutcome work(const std::vector<std::filesystem::path>& unscanned, const RunHooks& hooks = {});

private:
    RunModel& run_;
    DiagnoserParams params_;
    std::optional<std::filesystem::path> report_dir_;
};

}  // namespace seqloom
