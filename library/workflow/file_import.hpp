#pragma once
// The Files step without its page: the run's Concatenation, the queue of paths
// to scan, the scan of a batch on the worker thread, taking a finished batch
// in, removing files and the summary counts.
//
// Threads: scan_batch() runs on the worker while the page is disabled; every
// other member is called on the interface thread.

#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "core/error.hpp"
#include "library/workflow/concatenation.hpp"
#include "library/workflow/file_info.hpp"
#include "library/workflow/timestamp.hpp"

namespace seqloom::workflow {

// A path that names a loaded file under another spelling.
SEQLOOM_ERROR_KIND(AlreadyLoaded, ValueError);

// A path of a batch that could not be imported, and why.
struct ImportFailure {
    std::filesystem::path path;
    std::exception_ptr error;
};

// The four counters under the file list.
struct FilesSummary {
    std::size_t files = 0;        // loaded files
    std::size_t markers = 0;      // the run's markers (Concatenation::charsets())
    std::size_t samples = 0;      // unique samples over all loaded files
    std::size_t nucleotides = 0;  // sum of the files' nucleotides
};

class FileImport {
  public:
    explicit FileImport(std::shared_ptr<TimestampCounter> counter);

    // The run's files and markers.
    Concatenation data;
    // Paths waiting to be scanned, in the order they were added.
    std::vector<std::filesystem::path> files_queue;
    // Records scanned and not yet taken in, last queued first.
    std::vector<FilePtr> files_ready;
    // Keep the markers read on each record (File::read), for an export that
    // holds every marker anyway and need not read the inputs again.
    bool keep_markers = false;

    // Appends paths to the queue.
    void queue(const std::vector<std::filesystem::path>& paths);

    // The worker's task: scans the queue from its last path to its first.
    // A file that repeats a marker name of a loaded file (other than one being
    // imported again) or of a file scanned before it in this batch fails the
    // batch with ValueError "Duplicate charsets from "{path}"" (so of two
    // files of one batch, the one queued earlier is named). An error whose
    // message does not name the file gets the path appended. On any failure,
    // cancellation included, queue and ready list are emptied and the error
    // propagates; nothing of the batch is loaded. `before_reading` is called
    // before each path's files are read, after its detection.
    //
    // With `keep_going` (the wizard's imports), a path that fails is left
    // out and recorded in `failures` instead, and the others are scanned and
    // taken in; of files that repeat a marker, the one queued first is kept.
    // Cancellation still ends the whole batch.
    //
    // Either way, a path that is a loaded file under another spelling (the
    // same file on disk) fails with AlreadyLoaded ""{name}" is already
    // loaded"; the same path again is imported again.
    void scan_batch(const Checker& checker = {}, const std::function<void()>& before_reading = {},
                    bool keep_going = false);
    // The paths of the last batch scanned with `keep_going` that failed, in
    // queue order.
    std::vector<ImportFailure> failures;
    // After a successful scan: stores the scanned records in queue order, a
    // record replacing the loaded file of the same path (which moves to the
    // end); renews the stamp. Returns the records taken in, in that order.
    std::vector<FilePtr> take_in();
    // After a failed or cancelled scan: empties the queue and the ready list.
    void discard_batch();

    // Removes the files of these paths (unknown paths are ignored) and renews
    // the stamp even when nothing was removed. Returns how many were removed.
    std::size_t remove_files(const std::vector<std::filesystem::path>& paths);
    // A new, empty Concatenation; queue and ready list emptied.
    void clear();

    FilesSummary summary() const;
    // Renewed whenever the set of loaded files changes.
    const Timestamp& stamp() const { return stamp_; }

  private:
    Timestamp stamp_;
};

}  // namespace seqloom::workflow
