/*
 * Carries a run from queued paths to an export or a measurement. A scan takes a snapshot of the
 * paths and take_in makes it the reference for alignment and loaded exports; when the list of
 * loaded paths has changed since, a fresh snapshot stands in. The step models' decisions are
 * gathered into an ExportRequest, which an ExportRun writes or measure_request streams through a
 * diagnoser. Markers kept by the scan are handed over to a loaded request, so a later one reads
 * the files again.
 */
#include "pipeline/run_model.hpp"

#include <algorithm>
#include <future>

#include "library/codons/reading_frame_detection.hpp"
#include "library/formats/readers.hpp"
#include "library/diagnostics/diagnoser.hpp"
#include "pipeline/export_options.hpp"
#include "pipeline/export_stream.hpp"
#include "pipeline/input_snapshot.hpp"

namespace seqloom {

namespace fs = std::filesystem;

// `counter` is declared before the step models, so it is already built when they receive it here.
RunModel::RunModel()
    : counter(std::make_shared<workflow::TimestampCounter>()),
      files(counter),
      markers(counter),
      align(counter),
      codons(counter) {}

void RunModel::scan(const RunHooks& hooks, bool keep_going) {
    // The paths in the order they will have once the batch is taken in: a
    // path imported again moves to the end.
    std::vector<fs::path> paths;
    const auto& queue = files.files_queue;
    // With a, b, c loaded and a, d queued, this loop gives b, c and the next one appends a, d. A
    // path queued twice is added once. The order matters because snapshot() compares the whole
    // list with inputs().
    for (const fs::path& path : inputs())
        if (std::find(queue.begin(), queue.end(), path) == queue.end()) paths.push_back(path);
    for (const fs::path& path : queue)
        if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
    // The snapshot is taken while the first path is detected, which reads
    // only the first bytes of its files, and is complete before any file is
    // read: a change made after it is seen at the export.
    scanning_.reset();
    // The task works on its own copy of `paths`. If scan_batch throws before the result is
    // collected, the future's destructor still waits for the task to end.
    std::future<InputSnapshot> taking =
        std::async(std::launch::async, [paths] { return InputSnapshot::take(paths); });
    // Waits for the snapshot and stores it; an exception from taking it is rethrown here. After
    // get() the future is no longer valid, so a second call does nothing.
    const auto taken = [&] {
        if (taking.valid()) scanning_ = taking.get();
    };
    files.scan_batch([&] { hooks.check_cancel(); }, taken, keep_going);
    // Collects the snapshot in case scan_batch returned without calling `taken`.
    taken();
}

std::vector<workflow::FilePtr> RunModel::take_in() {
    std::vector<workflow::FilePtr> taken = files.take_in();
    if (scanning_) seen_ = std::move(scanning_);
    // A moved-from optional still counts as holding a value. Without the reset, a take_in with no
    // new scan would overwrite `seen_` with what the move left behind.
    scanning_.reset();
    return taken;
}

void RunModel::load(const RunHooks& hooks) {
    scan(hooks);
    take_in();
}

InputSnapshot RunModel::snapshot() const {
    // Files removed since the last load leave the snapshot behind: the files
    // still loaded are looked at anew.
    std::vector<fs::path> paths = inputs();
    if (seen_ && seen_->inputs() == paths) return *seen_;
    return InputSnapshot::take(paths);
}

std::vector<fs::path> RunModel::inputs() const {
    std::vector<fs::path> paths;
    for (const auto& [path, file] : files.data.files) paths.push_back(path);
    return paths;
}

std::size_t RunModel::kept() const {
    return static_cast<std::size_t>(std::count_if(markers.markers.begin(), markers.markers.end(),
                                                  [](const workflow::CharsetPtr& c) { return c->kept(); }));
}

std::size_t RunModel::align_marked(const RunHooks& hooks) {
    if (align.skipped()) return 0;
    if (!cache_) cache_.emplace();
    const InputSnapshot seen = snapshot();
    // Tracking comes before pending(): it may empty the cache when the inputs or the strategy
    // changed, and the markers dropped that way must count as pending again.
    cache_->track(seen, align.strategy);
    const std::set<std::string> now = cache_->pending(align.to_align());
    if (now.empty()) return 0;
    // Checked only once there is work to do: an input that changed since it was loaded throws
    // InputChanged before any leftovers are removed or files read.
    seen.verify();
    remove_temp_leftovers(hooks);
    // Only the files that hold a marker to align are read.
    std::vector<fs::path> holders;
    for (const auto& [path, file] : files.data.files)
        if (std::any_of(now.begin(), now.end(), [&](const std::string& name) { return file->charsets.contains(name); }))
            holders.push_back(path);
    return cache_->align(holders, now, *align.strategy, hooks, align.jobs);
}

std::vector<RunModel::FrameDetection> RunModel::detect_frames(
    const std::vector<std::pair<std::string, GeneticCode>>& wanted, const RunHooks& hooks) const {
    const CancelScope scope = hooks.cancel_scope();
    std::vector<FrameDetection> found;
    // One result per matching request, so a marker asked for under two genetic codes gets two. The
    // three reading-frame errors become the marker's `problem`; other exceptions, cancellation
    // among them, leave detect_frames.
    const auto detect = [&](const GeneSeries& gene) {
        for (const auto& [name, code] : wanted) {
            if (name != gene.name()) continue;
            FrameDetection d{name, std::nullopt, {}};
            try {
                if (!gene.series) throw NoReadingFrames(name);
                d.frame = final_column_reading_frame(*gene.series, code);
            } catch (const NoReadingFrames& e) {
                d.problem = e.what();
            } catch (const BadReadingFrame& e) {
                d.problem = e.what();
            } catch (const AmbiguousReadingFrame& e) {
                d.problem = e.what();
            }
            found.push_back(std::move(d));
        }
    };
    const auto asked = [&](const std::string& name) {
        return std::any_of(wanted.begin(), wanted.end(), [&](const auto& w) { return w.first == name; });
    };
    for (const auto& [path, file] : files.data.files) {
        // A file is opened only if its charsets include a requested name.
        if (std::none_of(file->charsets.begin(), file->charsets.end(), [&](const auto& c) { return asked(c.first); }))
            continue;
        hooks.update(0, 0, "Reading " + path.filename().string());
        // Markers kept by the scan are only looked at here, not taken, so a later export can still
        // consume them.
        if (file->read) {
            for (const GenePtr& gene : file->read->genes) {
                hooks.check_cancel();
                if (asked(gene->name())) detect(*gene);
            }
        } else {
            for (const GenePtr& gene : read_from_path(path)) {
                hooks.check_cancel();
                if (asked(gene->name())) detect(*gene);
            }
        }
    }
    // In the order asked for.
    std::vector<FrameDetection> ordered;
    for (const auto& [name, code] : wanted)
        for (FrameDetection& d : found)
            if (d.marker == name && !d.marker.empty()) {
                ordered.push_back(std::move(d));
                // An emptied name marks a result as used, so the next request for the same marker
                // gets its next result. The clear is explicit because a moved-from string has no
                // guaranteed content.
                d.marker.clear();
                break;
            }
    return ordered;
}

bool RunModel::enter_align() {
    // Nothing aligned yet: there is nothing to discard.
    if (!cache_) return false;
    return cache_->track(snapshot(), align.strategy);
}

std::vector<std::string> RunModel::phylo_blocking() const {
    return ExportChoices::phylo_blocking(markers.markers, align.marked());
}

ExportDecisions RunModel::decisions() const {
    ExportDecisions d;
    d.translation = markers.translation;
    const std::set<std::string> marked = align.marked();
    d.aligned.insert(marked.begin(), marked.end());
    // The cache folder is set only when something is marked and a cache exists. Without it
    // build_export_stream adds no aligned stream, even if `aligned` has names.
    if (!marked.empty() && cache_) d.aligned_cache = cache_->path();
    d.metas = codons.metas;
    return d;
}

ExportRequest RunModel::request(std::vector<fs::path> paths, const fs::path& target) const {
    ExportRequest request;
    // The base name is worked out before the next line moves `paths` away.
    request.base_name = default_base_name(paths);
    request.inputs = std::move(paths);
    request.target = target;
    request.phylo_do_concat = exporter.phylo_do_concat;
    request.phylo_do_all = exporter.phylo_do_all;
    request.phylo_params = exporter.phylo_params;
    request.jobs = align.jobs;
    request.report_dir = exporter.report_dir;
    return request;
}

ExportRequest RunModel::loaded_request(const fs::path& target) {
    ExportRequest r = request(inputs(), target);
    r.decisions = decisions();
    r.total = kept();
    r.inputs_seen = snapshot();
    // The markers kept by the scan, taken off the records: the run consumes them.
    bool kept_all = !files.data.files.empty();
    // All or nothing: build_export_stream needs one list per input, so a single file without kept
    // markers means that every input is read again. With no files loaded, `read` stays unset.
    for (const auto& [path, file] : files.data.files) kept_all = kept_all && file->read;
    if (kept_all) {
        auto read = std::make_shared<std::vector<ReadInput>>();
        // The same iteration as in inputs(), so the entries line up with `r.inputs`. Resetting
        // each record makes a later request read the files instead of using emptied lists.
        for (const auto& [path, file] : files.data.files) {
            read->push_back(std::move(*file->read));
            file->read.reset();
        }
        r.read = std::move(read);
    }
    return r;
}

void RunModel::export_to(const fs::path& target, ExportRun& run, Diagnoser* diagnoser, const RunHooks& hooks) {
    run.run(loaded_request(target), exporter.writer(), diagnoser, hooks);
}

void RunModel::export_unscanned(const std::vector<fs::path>& paths, const fs::path& target, ExportRun& run,
                                Diagnoser* diagnoser, const RunHooks& hooks) {
    ExportRequest r = request(paths, target);
    // There is no load to compare with, so the reference is the state of the paths now, before the
    // run reads them.
    r.inputs_seen = InputSnapshot::take(paths);
    run.run(r, exporter.writer(), diagnoser, hooks);
}

namespace {

// The export's stream through the diagnoser's measures, read to its end
// with nothing written.
void measure_request(const ExportRequest& request, Diagnoser& diagnoser, const RunHooks& hooks) {
    const CancelScope scope = hooks.cancel_scope();
    const InputSnapshot seen = request.inputs_seen ? *request.inputs_seen : InputSnapshot::take(request.inputs);
    // Checked before reading and again after the stream has ended, so that a change in between
    // fails the measurement instead of mixing two versions of an input.
    seen.verify();
    hooks.update(0, 0, "Reading sequences...");
    // Counts the markers already passed: with a total of 3 the labels run 0/3, 1/3, 2/3. Without a
    // total the label shows the count alone.
    int counter = 0;
    const int total = static_cast<int>(request.total.value_or(0));
    auto progress = [&](const GeneSeries& gene) {
        std::string label = "Measuring sequence " + std::to_string(counter);
        if (total > 0) label.append("/").append(std::to_string(total));
        label.append(": ").append(gene.name());
        hooks.update(counter, total, label);
        hooks.line(label);
        ++counter;
        hooks.check_cancel();
    };
    // The log pointer is captured by value, so the callback does not depend on `hooks` after this
    // function returns.
    if (hooks.log) diagnoser.set_log([log = hooks.log](std::string_view text) { log->write(text); });
    GeneStream stream = diagnoser.pipe_measures(
        build_export_stream(request.inputs, request.decisions, &diagnoser, progress, request.read.get()));
    // Pulling the markers is what drives the reading, the measures and `progress`. A cancel raised
    // there skips finish().
    while (stream.next()) {
    }
    diagnoser.finish();
    seen.verify();
}

}  // namespace

void RunModel::summarize(Diagnoser& diagnoser, const RunHooks& hooks) {
    // The target is empty because nothing is written. Kept markers are used up here as in an
    // export.
    measure_request(loaded_request({}), diagnoser, hooks);
}

void RunModel::summarize_unscanned(const std::vector<fs::path>& paths, Diagnoser& diagnoser, const RunHooks& hooks) {
    ExportRequest r = request(paths, {});
    r.inputs_seen = InputSnapshot::take(paths);
    measure_request(r, diagnoser, hooks);
}

}  // namespace seqloom
