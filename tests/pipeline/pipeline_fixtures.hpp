#pragma once
// Small inputs of several formats made on the spot, a private temporary folder
// in which leftovers show, and hooks that record what a run reports.

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/text_stream.hpp"
#include "engine_fixtures.hpp"
#include "pipeline/run_hooks.hpp"
#include "core/temp_dir.hpp"

namespace seqloom::test {

// Sample name -> sequence.
using Sequences = std::map<std::string, std::string>;

// `count` samples "s1".."s{count}" of one marker about `length` long; with
// `ragged`, lengths differ (an unaligned marker), else all are equal.
Sequences marker_sequences(int count, int length, unsigned seed, bool ragged);
// `count` samples "s1".."s{count}" of a protein-coding marker: `codons` random
// sense codons of the standard code and a stop codon, cut and turned so that
// the marker is read in `frame` (+2 starts with a 3rd codon position, +3 with
// a 2nd, negative frames are the reverse complement of the positive ones).
Sequences coding_sequences(int count, int codons, int frame, unsigned seed);
std::string fasta_text(const Sequences& sequences);
// A tab table with a "seqid" column and one "sequence_{marker}" column each.
std::string tab_text(const std::vector<std::pair<std::string, Sequences>>& markers);
// An interleaved NEXUS matrix with one block and one character set per marker
// (the markers must share their samples and be of uniform length).
std::string nexus_text(const std::vector<std::pair<std::string, Sequences>>& markers);

// A test's own temporary area: TMPDIR points into it for the test's life, so
// that every temporary folder made (here or by child processes) shows in
// leftovers().
class PrivateTemp {
public:
    PrivateTemp();
    ~PrivateTemp();
    const std::filesystem::path& root() const { return root_->path(); }
    // A folder for the test's own files, outside the watched area.
    const std::filesystem::path& work() const { return work_; }
    // Names of what is in the temporary area.
    std::vector<std::string> leftovers() const;

private:
    std::unique_ptr<TempDir> root_;
    std::filesystem::path work_;
    std::filesystem::path tmp_;
    std::unique_ptr<ScopedEnv> env_;
};

// Hooks that record progress texts, stages and the log; `cancel_on` makes the
// check raise CancelledError from the first progress text, stage or log line
// that contains it.
struct Recorder {
    explicit Recorder(std::string cancel_on = {});
    std::vector<std::string> progress;
    std::vector<std::pair<int, int>> bars;
    std::vector<std::string> stages;
    int log_resets = 0;
    // The whole log, resets ignored.
    std::shared_ptr<StringStream> log = std::make_shared<StringStream>();
    std::string cancel_on;
    // Set from whichever thread writes the matching text.
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);

    RunHooks hooks();
    // Every log line, empty ones included.
    std::vector<std::string> log_lines() const;
};

// Names of the members of a ZIP archive, in archive order.
std::vector<std::string> zip_members(const std::filesystem::path& archive);
std::string zip_member_text(const std::filesystem::path& archive, const std::string& name);
// Names of the entries of a folder, sorted.
std::vector<std::string> folder_names(const std::filesystem::path& folder);

}  // namespace seqloom::test
