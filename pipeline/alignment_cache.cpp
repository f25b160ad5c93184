/*
 * Aligns markers with MAFFT in child jobs and keeps the results in a temporary folder, so that
 * later runs align only what is new. track() empties the cache when the inputs or the strategy
 * change; align() does not compare them itself, so track() has to come first. align() then takes
 * the markers not yet cached, has prepare() write each as a FASTA file, and runs one job per file.
 * cached_ names the alignments present in the cache folder, and the two must change together.
 */
#include "pipeline/alignment_cache.hpp"

#include <algorithm>
#include <system_error>

#include <QJsonArray>

#include "engines/multiple_sequence_alignment.hpp"
#include "library/formats/readers.hpp"
#include "library/operators/basic_operators.hpp"
#include "library/writers/writers.hpp"
#include "pipeline/child_batch.hpp"

namespace seqloom {

namespace fs = std::filesystem;

namespace {

// True when some sequence holds a character that is neither one of the
// marker's missing symbols nor its gap: a marker with nothing else has
// nothing for the engine to align.
bool has_samples(const GeneSeries& gene) {
    if (!gene.series) return false;
    ByteSet empty(gene.missing);
    empty.add(gene.gap);
    for (const Cell& cell : gene.series->cells())
        for (unsigned char c : cell.view())
            if (!empty.contains(c)) return true;
    return false;
}

const std::string kRule(20, '-');

QString text(const fs::path& path) { return QString::fromStdString(path.string()); }

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

}  // namespace

AlignmentCache::AlignmentCache() : cache_(std::make_unique<TempDir>(run_folder_prefix("alignments"))) {}

std::set<std::string> AlignmentCache::pending(const std::set<std::string>& markers) const {
    std::set<std::string> now;
    // set_difference() relies on both sets being sorted alike. Markers a, b and c with b cached
    // leave a and c.
    std::set_difference(markers.begin(), markers.end(), cached_.begin(), cached_.end(),
                        std::inserter(now, now.end()));
    return now;
}

void AlignmentCache::reset() {
    // The new folder is made before the old one is let go, so a failure here leaves the cache and
    // its names as they were.
    auto fresh = std::make_unique<TempDir>(run_folder_prefix("alignments"));
    cache_ = std::move(fresh);
    cached_.clear();
}

bool AlignmentCache::track(const InputSnapshot& inputs, const std::optional<std::string>& strategy) {
    Key key{inputs, strategy};
    // The first call has no key to compare and therefore also resets and returns true.
    if (key_ && *key_ == key) return false;
    reset();
    // Stored only after the reset succeeded; otherwise old alignments could pass for those of the
    // new inputs.
    key_ = std::move(key);
    return true;
}

std::vector<std::string> AlignmentCache::prepare(const std::vector<fs::path>& files, const std::set<std::string>& now,
                                                 const RunHooks& hooks) {
    prep_.reset();
    prep_ = std::make_unique<TempDir>(run_folder_prefix("mafftprep"));
    hooks.line("Preparing files for selected charsets...");
    hooks.line();
    hooks.update(0, 0, "Preparing files...");

    // Each marker becomes one FASTA file with its sequences exactly as read.
    auto writer = get_writer(FileType::Directory, FileFormat::Fasta);
    writer->set("translate_missing", std::string());
    writer->set("translate_gap", std::string());
    writer->set("padding", std::string());
    writer->set("sanitize", false);
    writer->set("drop_empty", false);

    std::vector<std::string> prepared;
    std::set<std::string> seen;
    // Selects what reaches the writer: returning null drops a marker, and the names of those kept
    // are noted for the jobs. One operator serves all the input files, so both lists gather over
    // all of them.
    auto keep = std::make_shared<OpApplyToGene>([&](const GenePtr& gene) -> GenePtr {
        hooks.check_cancel();
        if (!now.count(gene->name())) return nullptr;
        // Noted before the test for samples, so that a marker without any is skipped quietly
        // instead of being reported as gone from the inputs.
        seen.insert(gene->name());
        // A marker without any sample has nothing for the engine to align.
        if (!has_samples(*gene)) return nullptr;
        prepared.push_back(gene->name());
        return gene;
    });
    std::vector<GeneStream> streams = read_inputs(files);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string label = "Preparing file " + std::to_string(i + 1) + "/" + std::to_string(files.size()) +
                                  ": " + files[i].filename().string();
        hooks.line(label);
        hooks.update(0, 0, label);
        (*writer)(streams[i].pipe(keep), prep_->path());
    }
    hooks.check_cancel();
    // A wanted marker that no input delivered means that the files changed after it was selected.
    // The run stops rather than align a part of the selection.
    for (const auto& name : now)
        if (!seen.count(name))
            throw InputChanged("Marker " + quoted(name) + " is no longer in the inputs");
    hooks.line();
    hooks.line("Done preparing files");
    hooks.line();
    hooks.line(kRule);
    hooks.line();
    // In the order of the prepared folder's listing.
    std::sort(prepared.begin(), prepared.end(),
              [](const std::string& a, const std::string& b) { return a + ".fas" < b + ".fas"; });
    // A marker found in several inputs was noted once for each, and unique() needs the sorting
    // above to bring them together. That order includes the suffix: "cox-1" comes before "cox",
    // because "-" sorts before the "." of "cox.fas".
    prepared.erase(std::unique(prepared.begin(), prepared.end()), prepared.end());
    return prepared;
}

std::size_t AlignmentCache::align(const std::vector<fs::path>& files, const std::set<std::string>& markers,
                                  const std::string& strategy, const RunHooks& hooks, std::size_t jobs) {
    mafft_params()->group("general").assign("strategy", strategy);  // refuses an unknown strategy
    const std::set<std::string> now = pending(markers);
    // The prepared files and MAFFT's work folders go with the run, whatever
    // its end: what it aligned is in the cache by then.
    const std::shared_ptr<void> drop_prepared(nullptr, [this](void*) { prep_.reset(); });
    // The guard above holds a null pointer, but its deleter still runs at the end of the scope, so
    // an exception from here on also removes the prepared files.
    const std::vector<std::string> order = prepare(files, now, hooks);

    // Can be smaller than the number of pending markers, as those without samples were left out.
    // They do not enter the cache either, so the next run looks at them again.
    const std::size_t count = order.size();
    hooks.line("Starting alignment for " + std::to_string(count) + " sequences (" + std::to_string(cached_.size()) +
               " already cached)...");
    hooks.line("Selected strategy: " + strategy);
    hooks.line();
    std::vector<ChildJob> batch;
    batch.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& marker = order[i];
        const fs::path work = prep_->path() / ("mafft_" + std::to_string(i));
        std::error_code ec;
        // A folder that already exists counts as a failure too, since each job needs an empty one
        // of its own.
        if (!fs::create_directory(work, ec) || ec)
            throw IOError("Cannot create \"" + work.string() + "\": " + ec.message());
        const fs::path result = work / "aligned.fas";
        // Into the cache at once, so that a later failure or cancel keeps it.
        auto keep = [this, marker, result](const QJsonValue&) {
            std::error_code ec;
            // On an error file_size() returns a huge value instead of 0, so the error code is
            // tested as well. A missing result is thereby refused like an empty one.
            if (fs::file_size(result, ec) == 0 || ec) throw EngineError("MAFFT gave no alignment for " + quoted(marker));
            const fs::path cached = cache_->path() / (marker + ".fas");
            fs::remove(cached, ec);
            move_path(result, cached);
            // Comes last, so that a failed move does not leave a name in the cache without its
            // file.
            cached_.insert(marker);
        };
        ChildJob job;
        job.function = mafft_task();
        // The order of the arguments is fixed by the task: prepared file, work folder, strategy,
        // result file.
        job.args = QJsonArray{text(prep_->path() / (marker + ".fas")), text(work), QString::fromStdString(strategy),
                              text(result)};
        job.engine = "MAFFT";
        job.doing = "aligning " + quoted(marker);
        job.label = "Aligning sequence " + std::to_string(i + 1) + "/" + std::to_string(count) + ": " + marker;
        // The label is copied because the job is moved into the batch afterwards. The hooks are
        // held by reference, which is enough as the batch runs before align() returns.
        job.begin = [&hooks, label = job.label] {
            hooks.line(label);
            hooks.line();
        };
        // Stores the alignment before reporting it, so a marker whose result is refused is not
        // logged as aligned.
        job.end = [&hooks, marker, keep](const QJsonValue& value) {
            keep(value);
            hooks.clear_log();
            hooks.line();
            hooks.line("Aligned " + marker);
            hooks.line();
            hooks.line(kRule);
            hooks.line();
        };
        // The same storing step without the log lines.
        job.keep = keep;
        batch.push_back(std::move(job));
    }
    // Results enter the cache through the callbacks while the batch runs, so an exception from
    // here loses only the markers not yet stored.
    run_child_batch(batch, jobs, hooks);
    hooks.update(1, 1, "Done");
    hooks.line("Completed sequence alignment.");
    return count;
}

}  // namespace seqloom
