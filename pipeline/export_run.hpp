#pragma once
// The export run: the inputs read again with the earlier steps' decisions
// applied, written through the chosen writer into a temporary place, FastTree
// trees of the concatenated alignment and of every marker when asked for, each
// in a child process, and finally everything moved to the destination at once.
// A failed or cancelled run leaves the destination as it was.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/field.hpp"
#include "library/diagnostics/records.hpp"
#include "pipeline/export_stream.hpp"
#include "pipeline/input_snapshot.hpp"
#include "pipeline/run_hooks.hpp"
#include "core/temp_dir.hpp"

namespace seqloom {

class Diagnoser;
class FileWriter;

// An export that would write no marker, or markers without a sample.
SEQLOOM_ERROR_KIND(EmptyExport, Error);

struct ExportRequest {
    // The loaded files, in the order they were added.
    std::vector<std::filesystem::path> inputs;
    ExportDecisions decisions;
    // The number of kept markers (those not deleted). When it is not known
    // (an export without a scan of its inputs), progress shows the counter
    // alone and the markers are counted as they pass.
    std::optional<std::size_t> total;
    // The destination.
    std::filesystem::path target;
    // Names the main file inside a destination folder and the tree of the
    // concatenated alignment: the stem of the one input, else "sequences".
    std::string base_name = "sequences";
    bool phylo_do_concat = false;
    bool phylo_do_all = false;
    // The FastTree options; their defaults when absent.
    std::shared_ptr<const Group> phylo_params;
    // FastTree children run at once; the trees and the log are the same
    // whatever the number.
    std::size_t jobs = 1;
    // The inputs as they were scanned. The run fails with InputChanged as soon
    // as an input differs from it (or, without it, from the inputs as they were
    // when the run started).
    std::optional<InputSnapshot> inputs_seen;
    // The inputs' markers as a scan read them, one list per input; exported in
    // place of reading the inputs again (the snapshot is checked all the same).
    // The run takes the markers out as it exports them, so that the data set
    // is not held twice: the lists are empty afterwards.
    std::shared_ptr<std::vector<ReadInput>> read;
    // With a diagnoser: the folder its reports are saved into (made if
    // missing). They are written before the destination changes and moved in
    // right after it did.
    std::optional<std::filesystem::path> report_dir;
};

class ExportRun {
public:
    // What the last run did, for the report that follows it.
    std::filesystem::path target;
    std::size_t seqs = 0;   // markers exported
    std::size_t trees = 0;  // trees asked for
    // The validation's records, when its reports were saved into a folder.
    std::optional<RecordLog> records;

    // Runs the export on the calling thread. `writer` writes the main output;
    // everything that can fail (the writer, the reports, the trees, the
    // staging of every output) is done before the destination changes, and
    // an export that holds no marker or no sample fails (EmptyExport).
    // its filter list gets the diagnoser's taps when there is a diagnoser.
    // Progress: "Exporting sequence {counter}/{total}: {name}" for every
    // marker, the counter starting at 0, over both tree preparations together
    // in the second stage ("Exporting sequence {counter}: {name}" while the
    // total is not known).
    void run(const ExportRequest& request, FileWriter& writer, Diagnoser* diagnoser = nullptr,
             const RunHooks& hooks = {});

    // The temporary folders of the last run that asked for trees
    // (".seqloom-treeprep-...", ".seqloom-trees-..."); they go with the
    // next run or with this object.
    std::optional<std::filesystem::path> phylo_prep() const;
    std::optional<std::filesystem::path> phylo_calc() const;

private:
    // Counts and shows each marker that reaches a writer.
    ExportProgress progress(const RunHooks& hooks);
    // The export stage: the markers through the writer (and the diagnoser's
    // taps) into `out`; EmptyExport when nothing worth a file arrived.
    void write_markers(const ExportRequest& request, FileWriter& writer, Diagnoser* diagnoser,
                       const std::filesystem::path& out, const RunHooks& hooks);
    void prepare_trees(const ExportRequest& request, Diagnoser* diagnoser, const RunHooks& hooks);
    void calculate_trees(const ExportRequest& request, const RunHooks& hooks);
    // The computed trees into the staged result (a folder or a ZIP archive).
    void add_trees(const ExportRequest& request, FileType container, const std::filesystem::path& staging,
                   const RunHooks& hooks);

    // Progress of the current stage; a total of 0 is not known.
    int counter_ = 0;
    int total_ = 0;
    // Whether a marker with a sample reached the writer.
    bool any_sample_ = false;

    std::unique_ptr<TempDir> phylo_prep_;
    std::unique_ptr<TempDir> phylo_calc_;
};

}  // namespace seqloom
