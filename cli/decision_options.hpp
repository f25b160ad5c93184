#pragma once
// The options that the commands reading inputs as the export does share: the
// Markers step's decisions (--rename, --delete) and the validation options
// (--no-disjoint, --no-foreign, --outliers, --iqr), parsed once and applied
// through the run model.

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cli/options.hpp"
#include "library/diagnostics/diagnoser.hpp"
#include "pipeline/run_model.hpp"

namespace seqloom::cli {

struct MarkerOptions {
    std::vector<std::pair<std::string, std::string>> renames;  // name as read, new name
    std::vector<std::string> deletions;

    bool any() const { return !renames.empty() || !deletions.empty(); }
    // Takes `arg` if it is --rename or --delete; UsageError for a malformed
    // value.
    bool parse(const std::string& arg, const OptionValue& value);
};

struct ValidationOptions {
    DiagnoserParams params;
    bool set = false;  // one of them was given

    // Takes `arg` if it is --no-disjoint, --no-foreign, --outliers or --iqr;
    // UsageError for a malformed value.
    bool parse(const std::string& arg, const OptionValue& value);
};

// Markers named on the command line, found by their names as read in the
// Markers step's list; UsageError "{option}: no marker named '{name}' in the
// inputs", which names the marker as read when `name` is a new name.
class MarkerLookup {
public:
    MarkerLookup(workflow::MarkerDecisions& markers, const MarkerOptions& options);
    workflow::Charset& operator()(const std::string& option, const std::string& name) const;

private:
    workflow::MarkerDecisions& markers_;
    std::map<std::string, std::string> renamed_to_;  // new name -> name as read
};

// The Markers step with the renames and deletions made as its page makes them;
// UsageError for a marker decided twice, or when every marker is deleted (the
// page's message on one line). The loaded inputs are its list.
void decide_markers(const MarkerOptions& options, RunModel& model);

}  // namespace seqloom::cli
