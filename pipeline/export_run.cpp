/*
 * Carries one export from request to destination. run() checks the destination and inputs, then
 * has write_markers() fill a staging place. When trees are wanted, prepare_trees() writes
 * alignments into one temporary folder, calculate_trees() computes from them into a second, and
 * add_trees() puts the results into the staging place, which is committed last. The markers are
 * streamed once for the main output and once more for each kind of tree. The order matters:
 * prepare_trees() needs the final seqs, and each later stage reads the folder that the one before
 * it filled.
 */
#include "pipeline/export_run.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

#include <QJsonArray>
#include <QJsonObject>

#include "common/param_json.hpp"
#include "engines/phylogeny_approximation.hpp"
#include "library/diagnostics/diagnoser.hpp"
#include "library/formats/zip_path.hpp"
#include "library/writers/file_writer.hpp"
#include "library/writers/staged_output.hpp"
#include "library/writers/writers.hpp"
#include "pipeline/child_batch.hpp"
#include "pipeline/export_options.hpp"

namespace seqloom {

namespace fs = std::filesystem;

namespace {

QString text(const fs::path& path) { return QString::fromStdString(path.string()); }
std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// Directory iterators give entries in no set order, so they are sorted; tree jobs and archive
// entries then come in the same order each time. An error ends the loop and is thrown after it, so
// a partial list is not returned.
std::vector<fs::path> listing(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    if (ec) throw IOError("Cannot list \"" + folder.string() + "\": " + ec.message());
    std::sort(entries.begin(), entries.end());
    return entries;
}

// A file that could not be opened leaves `in` failed without eof, which the check catches. For an
// empty file the insertion fails on `text`, not on `in`, so the result is an empty string and no
// error.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in && !in.eof()) throw IOError("Cannot read \"" + path.string() + "\"");
    return text.str();
}

void make_directory(const fs::path& path) {
    std::error_code ec;
    // create_directory returns false without an error code when the directory is already there.
    // That counts as a failure too, so the caller gets a folder made by this very call.
    if (!fs::create_directory(path, ec) || ec)
        throw IOError("Cannot create \"" + path.string() + "\": " + (ec ? ec.message() : "it exists"));
}

// A job that computes the tree of `source` into `result` (written straight there).
ChildJob tree_job(const fs::path& source, const fs::path& result, const QJsonValue& params, const std::string& what) {
    ChildJob job;
    job.function = fasttree_task();
    job.args = QJsonArray{text(source), text(result), text(result), params, QJsonArray()};
    job.engine = "FastTree";
    job.doing = "computing the tree of " + what;
    // Both values are captured by copy, since the parameters they come from may be temporaries
    // that are gone when the job ends. On failure file_size returns its largest value, not 0, so
    // ec is tested as well, after the call that sets it; a missing tree and an empty one end in
    // the same error.
    job.end = [result, what](const QJsonValue&) {
        std::error_code ec;
        if (fs::file_size(result, ec) == 0 || ec) throw EngineError("FastTree gave no tree of " + what);
    };
    return job;
}

}  // namespace

ExportProgress ExportRun::progress(const RunHooks& hooks) {
    // The callback keeps `this` and a reference to hooks, so both must outlive the stream that it
    // is given to.
    return [this, &hooks](const GeneSeries& gene) {
        // The label is built before the counter goes up: three markers show as 0/3, 1/3 and 2/3,
        // and counter_ ends at 3, the number that the callers then read as the count of markers.
        std::string label = "Exporting sequence " + std::to_string(counter_);
        if (total_ > 0) label.append("/").append(std::to_string(total_));
        label.append(": ").append(gene.name());
        hooks.update(counter_, total_, label);
        hooks.line(label);
        ++counter_;
        // A marker with no series or an empty one is still counted, but does not set this flag.
        // That is how write_markers() tells markers without samples from no markers at all.
        if (gene.series && !gene.series->empty()) any_sample_ = true;
        hooks.check_cancel();
    };
}

std::optional<fs::path> ExportRun::phylo_prep() const {
    return phylo_prep_ ? std::optional(phylo_prep_->path()) : std::nullopt;
}

std::optional<fs::path> ExportRun::phylo_calc() const {
    return phylo_calc_ ? std::optional(phylo_calc_->path()) : std::nullopt;
}

void ExportRun::run(const ExportRequest& request, FileWriter& writer, Diagnoser* diagnoser, const RunHooks& hooks) {
    const CancelScope scope = hooks.cancel_scope();
    // The results of an earlier run are cleared before the first check that can throw, so a
    // refused run does not leave old counts or records to be read.
    target = request.target;
    seqs = 0;
    trees = 0;
    records.reset();
    phylo_prep_.reset();
    phylo_calc_.reset();
    counter_ = total_ = 0;
    hooks.update(0, 0, "Exporting sequences...");

    const bool with_trees = request.phylo_do_concat || request.phylo_do_all;
    const FileType container = writer.type();
    check_destination(request.target, container, with_trees);
    // Reports need both a diagnoser and a folder. The folder is checked here, ahead of the long
    // work, and not only when the reports are written near the end.
    const bool save_reports = diagnoser && request.report_dir;
    if (save_reports) check_output_folder(*request.report_dir);
    const InputSnapshot seen = request.inputs_seen ? *request.inputs_seen : InputSnapshot::take(request.inputs);
    require(seen.inputs() == request.inputs, "the snapshot of the inputs must be of the inputs exported");
    // The same check is repeated after the markers are written, after the tree alignments are
    // prepared and just before the commit, so that one result does not mix different states of the
    // input files.
    seen.verify();

    // Written beside the destination, so that the final move is one rename on
    // one file system: all of it appears at once, or nothing.
    StagedOutput staged(request.target, needs_new_directory(container, with_trees));
    hooks.removed(staged.leftovers());
    remove_temp_leftovers(hooks);
    fs::path out = staged.path();
    // With trees, a File writer's single output needs company: the staging path becomes a folder
    // and the main file goes inside it, named by base_name and the format's extension. In the
    // other cases the writer's output is the staging path itself.
    if (container == FileType::File && with_trees) {
        make_directory(staged.path());
        out = staged.path() / (request.base_name + export_extension(container, writer.format()));
    }

    write_markers(request, writer, diagnoser, out, hooks);
    // Without a given total, the markers that passed are the count. It must be taken now, because
    // prepare_trees() sets counter_ back to 0.
    seqs = request.total ? *request.total : static_cast<std::size_t>(counter_);
    seen.verify();

    if (with_trees) {
        prepare_trees(request, diagnoser, hooks);
        // calculate_trees() works from the temporary alignments alone, so this is the point to
        // find changed inputs: before the time for the trees is spent.
        seen.verify();
        calculate_trees(request, hooks);
    }

    // The results are put together in the staging folder.
    hooks.check_cancel();
    hooks.clear_log();
    hooks.line("Saving diagnostics...");
    if (with_trees) add_trees(request, container, staged.path(), hooks);
    // Declared outside the block so that the staged reports last until the main output has been
    // committed.
    std::optional<StagedFiles> reports;
    if (save_reports) {
        records = diagnoser->get_record_log();
        reports.emplace(*request.report_dir);
        diagnoser->export_all(reports->path(), *records);
        // Done before the commit, so that a failure in the reports still leaves the destination
        // unchanged.
        reports->check();
    }

    // Nothing is moved while the run may still be cancelled (the wizard holds
    // the run here while it asks), and the inputs are as they were read.
    hooks.check_cancel();
    seen.verify();
    hooks.line("Done exporting, moving results to " + request.target.string());
    hooks.ready_to_commit();
    staged.commit();
    if (reports) {
        reports->commit();
        hooks.line("Reports saved in " + request.report_dir->string());
    }
}

void ExportRun::write_markers(const ExportRequest& request, FileWriter& writer, Diagnoser* diagnoser,
                              const fs::path& out, const RunHooks& hooks) {
    const bool with_trees = request.phylo_do_concat || request.phylo_do_all;
    hooks.describe(with_trees ? "Step 1/3: Exporting sequences" : "Please wait...");
    counter_ = 0;
    any_sample_ = false;
    // An unknown total becomes 0, which makes progress() leave out the "/total" part.
    total_ = static_cast<int>(request.total.value_or(0));
    hooks.line("Exporting files, please wait...");
    hooks.line();
    hooks.line("Writing to temporary file: " + out.string());
    hooks.line();
    // The outlier analysis tells its progress in the run's log.
    if (diagnoser && hooks.log) diagnoser->set_log([log = hooks.log](std::string_view text) { log->write(text); });
    // This stream alone is offered request.read, since exporting takes the markers out of it.
    // prepare_trees() builds its streams without it.
    GeneStream stream =
        build_export_stream(request.inputs, request.decisions, diagnoser, progress(hooks), request.read.get());
    // Without validation the writer runs its own filter only, whatever an
    // earlier export put around it.
    if (diagnoser)
        diagnoser->modify_writer_filters(writer);
    else
        writer.filters() = {FileWriter::Filter()};
    try {
        writer(std::move(stream), out);
    } catch (const IOError& e) {
        // The user knows the destination, not the staging folder.
        throw IOError(as_destination_error(e.what(), request.target), request.target.string());
    }
    if (diagnoser) diagnoser->finish();
    // Whether anything arrives is known only once the writer has used up the stream, so both empty
    // cases are found after writing, but still before run() commits.
    if (counter_ == 0)
        throw EmptyExport("Nothing to export: no marker is left (the inputs hold none, or all were deleted); "
                          "nothing was written to \"" + request.target.string() + "\"");
    if (!any_sample_)
        throw EmptyExport("Nothing to export: the markers hold no sample; nothing was written to \"" +
                          request.target.string() + "\"");
}

void ExportRun::add_trees(const ExportRequest& request, FileType container, const fs::path& staging,
                          const RunHooks& hooks) {
    std::vector<std::pair<fs::path, std::string>> tree_files;  // computed tree, name in the result
    std::vector<fs::path> per_marker;
    if (request.phylo_do_all) per_marker = listing(phylo_calc_->path() / "all");
    if (request.phylo_do_concat) {
        // For example, with base name "cox1" and a marker "cox1", the per-marker list already
        // holds cox1.tre, so the concatenated tree becomes cox1_concatenated.tre.
        std::string name = request.base_name + ".tre";
        // A marker named like the base name has that tree name already.
        if (std::any_of(per_marker.begin(), per_marker.end(),
                        [&](const fs::path& p) { return p.filename() == name; })) {
            name = request.base_name + "_concatenated.tre";
            hooks.line("The tree of the concatenated alignment is saved as " + name + ", since the marker " +
                       request.base_name + " has the tree " + request.base_name + ".tre");
        }
        tree_files.emplace_back(phylo_calc_->path() / "concat", name);
    }
    for (const auto& p : per_marker) tree_files.emplace_back(p, p.filename().string());
    // Here staging is the ZIP file itself: trees are appended as entries and their files stay in
    // phylo_calc_. In the folder case below they are moved out of it.
    if (container == FileType::ZipArchive) {
        auto archive = ZipArchive::open(staging, ZipArchive::Mode::Append);
        for (const auto& [file, name] : tree_files) archive->add_text(name, read_all(file));
        archive->close();
    } else {
        for (const auto& [file, name] : tree_files) {
            const fs::path place = staging / name;
            std::error_code ec;
            // symlink_status looks at the name itself and does not follow it, so a dangling link
            // also counts as a taken name.
            if (fs::exists(fs::symlink_status(place, ec)))
                throw IOError("The tree file " + quoted(name) + " would replace a file of the export");
            move_path(file, place);
        }
    }
}

void ExportRun::prepare_trees(const ExportRequest& request, Diagnoser* diagnoser, const RunHooks& hooks) {
    hooks.describe("Step 2/3: Phylogeny preparation");
    // With 12 markers and both kinds asked for, trees becomes 13 (1 + 12), while total_ becomes
    // 24, since each marker is written once per kind. The counter is not reset between the two.
    if (request.phylo_do_concat) trees += 1;
    if (request.phylo_do_all) trees += seqs;
    const int kinds = (request.phylo_do_concat ? 1 : 0) + (request.phylo_do_all ? 1 : 0);
    counter_ = 0;
    total_ = static_cast<int>(seqs) * kinds;
    phylo_prep_ = std::make_unique<TempDir>(run_folder_prefix("treeprep"));

    // Writes one set of alignments with a Fasta writer from get_writer(), whatever format the
    // caller's writer has. Each call builds a new stream, because the writer before it has
    // consumed its own.
    auto prepare = [&](const char* message, const fs::path& path, FileType type) {
        hooks.line();
        hooks.line(message);
        hooks.line();
        hooks.line("Writing to temporary file: " + path.string());
        hooks.line();
        GeneStream stream = build_export_stream(request.inputs, request.decisions, diagnoser,
                                                progress(hooks));
        (*get_writer(type, FileFormat::Fasta))(std::move(stream), path);
    };
    if (request.phylo_do_concat)
        prepare("Preparing for concatenated phylogeny, please wait...", phylo_prep_->path() / "concat",
                FileType::File);
    if (request.phylo_do_all)
        prepare("Preparing for individual phylogeny, please wait...", phylo_prep_->path() / "all",
                FileType::Directory);
}

void ExportRun::calculate_trees(const ExportRequest& request, const RunHooks& hooks) {
    hooks.describe("Step 3/3: Phylogeny calculation");
    phylo_calc_ = std::make_unique<TempDir>(run_folder_prefix("trees"));
    const std::shared_ptr<const Group> params = request.phylo_params ? request.phylo_params : fasttree_params();
    std::vector<fs::path> alignments;
    // The sorted listing also fixes the order of the per-marker jobs.
    if (request.phylo_do_all) alignments = listing(phylo_prep_->path() / "all");
    const QJsonValue options = params_to_json(*params);
    std::vector<ChildJob> jobs;
    if (request.phylo_do_concat) {
        ChildJob job = tree_job(phylo_prep_->path() / "concat", phylo_calc_->path() / "concat", options,
                                "the concatenated alignment");
        job.label = "Calculating concatenated phylogeny...";
        // hooks can be held by reference because the batch runs before this function returns. The
        // label is copied, since `job` itself is moved into the list.
        job.begin = [&hooks, label = job.label] {
            hooks.line();
            hooks.line(label);
            hooks.line();
        };
        jobs.push_back(std::move(job));
    }
    if (request.phylo_do_all) {
        // Made before the batch starts, because the jobs write their trees straight into it;
        // add_trees() lists it later.
        make_directory(phylo_calc_->path() / "all");
        for (const auto& alignment : alignments) {
            // The file's stem stands for the marker: an alignment with stem "cox1" gives cox1.tre,
            // the name the tree keeps in the result.
            const std::string stem = alignment.stem().string();
            ChildJob job = tree_job(alignment, phylo_calc_->path() / "all" / (stem + ".tre"), options,
                                    "marker " + quoted(stem));
            job.label = "Calculating phylogeny for " + stem + "...";
            job.begin = [&hooks, label = job.label] {
                // Unlike for the concatenated tree, the log is emptied first, so the messages of
                // many markers do not pile up.
                hooks.clear_log();
                hooks.line();
                hooks.line(label);
                hooks.line();
            };
            jobs.push_back(std::move(job));
        }
    }
    // A cancelled or failed export keeps no tree: nothing to keep out of turn.
    run_child_batch(jobs, request.jobs, hooks);
}

}  // namespace seqloom
