#pragma once
// SequenceBouncer: flags outlier sequences of an alignment. Every sequence is
// compared with every other of its sample over the columns that the gap
// cut-off keeps; a pair's score is the highest column entropy (Hmax) times the
// number of kept columns in which the two differ, and a sequence whose median
// score lies above Q3 + IQR x coefficient of its sample is called an outlier.
//
// Scores are computed from exact integer mismatch counts, so equal sequences
// compare exactly equal and ties between sequences stay ties.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sequence_bouncer/bouncer_errors.hpp"
#include "sequence_bouncer/bouncer_log.hpp"
#include "sequence_bouncer/input_sequence.hpp"

namespace seqloom {

struct SequenceBouncerParams {
    BouncerInput input;
    // Prefix of the output file names; by default the input name up to the first
    // "." of its last path component.
    std::optional<std::string> output_file;
    double gap_percent_cut = 2.0;
    double IQR_coefficient = 1.0;
    // Sequences compared with each other at a time; 0 means all.
    std::int64_t subsample_size = 0;
    std::int64_t trials = 1;
    // 1: retained unless always an outlier; 2: retained when an outlier in at
    // most half of its samples; 3: retained only when never an outlier.
    int stringency = 2;
    // Seed of the sampling order; by default a number drawn from 0..1000.
    std::optional<std::uint64_t> random_seed;
    bool write_log_file = true;
    bool write_sequence_files = true;
    bool write_table_files = true;
    bool write_plot_files = true;
    // Turns the four writing options off.
    bool write_none = false;
};

// One row of the result table, in input order.
struct BouncerRow {
    std::string accession;
    std::int64_t total_trials = 0;
    std::int64_t outlier_instances = 0;
    double fraction_positive = 0;
    bool selected_for_retention = true;
};

// Sequence name and retention flag, in input order; a name that occurs twice
// keeps the place of its first occurrence and the flag of its last.
using RetentionFlags = std::vector<std::pair<std::string, bool>>;

// What the last run found besides the flags.
struct BouncerResult {
    std::vector<BouncerRow> rows;
    std::uint64_t seed = 0;
    std::size_t columns_kept = 0;
    double hmax = 0;                    // highest entropy among the kept columns
    std::vector<double> median_scores;  // per input sequence; full mode only
    double upper_cutoff = 0;            // of the last sample compared
    std::vector<std::filesystem::path> files_written;
};

class SequenceBouncer {
public:
    static constexpr const char* version = "1.23";

    // ValueError for a stringency other than 1, 2 or 3, fewer than one trial or
    // a negative subsample size. The run's lines go to `console` (the face
    // chooses: the command line gives standard error, the export's outlier
    // taps the run's log; an empty sink keeps them to itself) and to the log
    // file when the parameters ask for one.
    explicit SequenceBouncer(SequenceBouncerParams params, TextSink console = {});
    ~SequenceBouncer() = default;
    SequenceBouncer(const SequenceBouncer&) = delete;
    SequenceBouncer& operator=(const SequenceBouncer&) = delete;

    const SequenceBouncerParams& params() const { return params_; }

    // Runs the whole analysis once (the input is consumed) and returns the flags.
    RetentionFlags operator()();
    const BouncerResult& result() const { return result_; }

private:
    // The run's log handlers: the console, plus the log file when asked for.
    void add_log_handlers(BouncerLog& log, const std::filesystem::path& log_file, bool write_log_file) const;

    SequenceBouncerParams params_;
    TextSink console_;
    BouncerResult result_;
};

// The output prefix for an input name: everything before the first "." of its
// last path component, the folders kept ("data/COI.v2.fas" gives "data/COI").
std::string default_output_prefix(const std::string& input_name);

}  // namespace seqloom
