/*
 * Gathers measures while markers stream through an export and turns them into reports and warnings
 * afterwards. The pipe methods and modify_writer_filters attach shared measuring operators to the
 * streams, and the getters read those operators once the data has passed. Measuring may run beside
 * the writer, so the getters first call finish() to wait for it. Titles and descriptions come from
 * a JSON file read at construction, and export_all writes out the records that carry data.
 */
#include "library/diagnostics/diagnoser.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <sstream>

#include "core/error.hpp"
#include "core/resource.hpp"
#include "library/formats/zip_path.hpp"
#include "library/operators/observe_in_background.hpp"
#include "library/statistics/statistics_operators.hpp"
#include "sequence_bouncer/op_sequence_bouncer.hpp"

namespace seqloom {

namespace fs = std::filesystem;

namespace {

// How far the statistics may fall behind a writer that holds every marker:
// markers and bytes of sequence waiting for them. Without a limit in practice:
// the markers waiting are the writer's own (their sequences are shared, not
// copied), and a writer held up by the statistics would wait for them while
// it could write (the statistics then take about as long as the writing).
constexpr std::size_t kDeepQueue = std::size_t{1} << 24;
constexpr std::size_t kDeepQueueBytes = SIZE_MAX;

// The buffer bounds the result: a number needing more than 63 characters would be cut, not written
// past the end.
std::string with_decimals(double value, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    return buf;
}

nlohmann::json read_strings(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw IOError("Cannot read the diagnostics texts \"" + path.string() + "\"");
    try {
        // Parser errors are turned into a ValueError that names the file, so a caller need not
        // know the JSON library's exceptions.
        return nlohmann::json::parse(in);
    } catch (const nlohmann::json::exception& e) {
        throw ValueError("The diagnostics texts \"" + path.string() + "\" are not valid JSON: " + e.what());
    }
}

}  // namespace

const Record* SummaryReport::find(std::string_view key) const {
    // The pointer returned leads into `records` and holds only as long as the report lives and its
    // list is unchanged.
    for (const auto& [k, r] : records)
        if (k == key) return &r;
    return nullptr;
}

// The texts are read here, so an unreadable or malformed file makes construction fail. Members are
// initialised in the order the class declares them, not the order written here: temp_ has to be
// declared before export_dir_, which takes its path.
Diagnoser::Diagnoser(DiagnoserParams params, std::optional<fs::path> strings_file)
    : params_(params),
      strings_(read_strings(strings_file ? *strings_file : share_dir() / "gui" / "docs" / "diagnoser.json")),
      info_(std::make_shared<OpGeneralInfo>()),
      per_gene_(std::make_shared<OpGeneralInfoPerGene>()),
      per_file_(std::make_shared<OpGeneralInfoPerFile>()),
      bouncer_(std::make_shared<OpSequenceBouncer>(params.iqr)),
      temp_(std::make_unique<TempDir>(run_folder_prefix("reports"))),
      export_dir_(temp_->path()) {}

void Diagnoser::set_log(TextSink log) { bouncer_->set_log(std::move(log)); }

Diagnoser::~Diagnoser() = default;

const std::string& Diagnoser::text(std::initializer_list<const char*> path) const {
    const nlohmann::json* node = &strings_;
    std::string where;
    // `where` grows along with the walk so that an error names the path up to the failing key: if
    // "Warn" is absent under "padded", the message ends in "padded > Warn".
    for (const char* key : path) {
        where += where.empty() ? key : std::string(" > ") + key;
        // The test must come before the access below, since operator[] on a const JSON object
        // requires the key to exist.
        if (!node->is_object() || !node->contains(key))
            throw KeyError("The diagnostics texts have no entry " + where);
        node = &(*node)[key];
    }
    if (!node->is_string()) throw KeyError("The diagnostics text " + where + " is not a text");
    return node->get_ref<const std::string&>();
}

Record Diagnoser::record(RecordFlag flag, const char* group, const char* kind,
                         std::shared_ptr<const RecordData> data) const {
    // A text absent from the JSON file surfaces here as a KeyError when the record is made, not at
    // construction. `data` may be null, as it is for the Info records.
    return Record{flag, text({group, kind, "title"}), text({group, kind, "description"}), std::move(data)};
}

std::optional<std::string> Diagnoser::name_pattern() const {
    // Only the last part of the output path enters the pattern, so its folders do not. Without an
    // output filename the records are built with no pattern.
    if (!filename) return std::nullopt;
    return stem_of(filename->filename().string()) + "_{}";
}

std::vector<GeneStream> Diagnoser::pipe_input_streams(std::vector<GeneStream> streams) {
    // The number of inputs is kept even with the report switched off.
    input_files_count = streams.size();
    // per_file_ is shared between calls, so the flag lets it be attached to the input streams only
    // once; later calls return them unchanged.
    if (!params_.report || inputs_measured_) return streams;
    inputs_measured_ = true;
    for (auto& s : streams) s = s.pipe(per_file_);
    return streams;
}

std::function<void(const GeneSeries& gene)> Diagnoser::input_parsed_hook() const {
    // Once pipe_input_streams has attached per_file_ the result is an empty function, so a caller
    // must test it before use, and must ask for it before that call to get a working one.
    if (!params_.report || inputs_measured_) return nullptr;
    // Captures the shared pointer, not `this`, so the hook stays valid even after the Diagnoser is
    // gone.
    return [per_file = per_file_](const GeneSeries& gene) { per_file->count_parsed(gene); };
}

GeneStream Diagnoser::pipe_aligned_stream(GeneStream stream) {
    if (!params_.report) return stream;
    return stream.pipe(std::make_shared<OpGeneralInfoTagMafftRealigned>());
}

void Diagnoser::modify_writer_filters(FileWriter& writer) {
    const Value padding = writer.get("padding");
    // A padding setting that is empty or not a text counts as no padding, and adjust_frames counts
    // only as a true Bool.
    writer_pads_ = padding.type() == ValueType::Text && !padding.as_text().empty();
    const Value adjust = writer.get("adjust_frames");
    writer_adjusts_frames_ = adjust.type() == ValueType::Bool && adjust.as_bool();

    // Copied into locals so that the filters hold values and shared pointers of their own; they go
    // on working on this export's operators after the members are reset or replaced.
    const bool report = params_.report, pads = writer_pads_, adjusts = writer_adjusts_frames_;
    auto padding_info = [report, pads, adjusts](GeneStream s) {
        if (report && pads) s = s.pipe(std::make_shared<OpGeneralInfoTagPaddedLength>());
        if (report && adjusts) s = s.pipe(std::make_shared<OpGeneralInfoTagPaddedCodonPosition>());
        return s;
    };
    const bool statistics = gathers_statistics();
    // Fresh for every export: each ends with its writer's stream.
    // A writer that holds every marker keeps what waits for the statistics
    // alive anyway: they may fall behind and catch up while it writes.
    info_beside_ = writer.holds_all_markers()
                       ? std::make_shared<OpObserveInBackground>(info_, kDeepQueue, kDeepQueueBytes)
                       : std::make_shared<OpObserveInBackground>(info_);
    // The background wrappers are new, but info_ and bouncer_ inside them remain the same objects,
    // and that is where the getters read the results.
    bouncer_beside_ = std::make_shared<OpObserveInBackground>(bouncer_);
    auto info = info_beside_;
    auto per_gene = per_gene_;
    auto general_info = [statistics, info, per_gene](GeneStream s) {
        if (statistics) s = s.pipe(info).pipe(per_gene);
        return s;
    };
    const bool outliers = params_.outliers;
    auto bouncer = bouncer_beside_;
    auto outlier_info = [outliers, bouncer](GeneStream s) { return outliers ? s.pipe(bouncer) : s; };
    // Replaces the writer's whole filter list. The tags for padding sit in the first entry, ahead
    // of the statistics in the third, because per_gene_ keeps the padding flag that get_record_log
    // reads.
    writer.filters() = {padding_info, FileWriter::Filter(), general_info, outlier_info};
}

GeneStream Diagnoser::pipe_measures(GeneStream stream) {
    // Here the measures run within the stream itself. Dropping the wrappers of an earlier export
    // leaves finish() with nothing to wait for.
    info_beside_.reset();
    bouncer_beside_.reset();
    if (gathers_statistics()) stream = stream.pipe(info_).pipe(per_gene_);
    if (params_.outliers) stream = stream.pipe(bouncer_);
    return stream;
}

void Diagnoser::finish() const {
    // Both getters call this before touching a table, which a background thread might still be
    // filling. export_all can reach it twice for one export, so a repeated call on a wrapper has
    // to be harmless.
    if (info_beside_) info_beside_->finish();
    if (bouncer_beside_) bouncer_beside_->finish();
}

std::optional<SummaryReport> Diagnoser::get_summary_report() const {
    if (!params_.report) return std::nullopt;
    finish();
    const auto pattern = name_pattern();
    NamedReportValues totals = {
        {"Output filename", filename ? filename->string() : std::string()},
        {"Output timestamp", timestamp.value_or("")},
        {"Output format", scheme ? std::string(label(*scheme)) : std::string()},
        {"Number of input files used",
         input_files_count ? ReportValue(static_cast<std::int64_t>(*input_files_count)) : ReportValue()},
    };
    // The three tables read the same measures: two of them are built on
    // threads of their own while the totals are summed here.
    const GeneralInfo& table = info_->table();
    // The lambdas hold a reference to the table, which stays valid because a future from
    // std::async waits for its thread when destroyed, even if an exception leaves this method
    // early.
    auto by_taxon = std::async(std::launch::async, [&table] { return table.by_taxon(); });
    auto by_gene = std::async(std::launch::async, [this, &table] { return per_gene_->get_info(table); });
    for (auto [name, value] : table.total_data()) {
        if (const auto* d = std::get_if<double>(&value)) {
            // Turning the number into text here fixes its decimals: an average of 12.3456 becomes
            // "12.35", another fractional total of 40 becomes "40.0". Integers pass through
            // unchanged.
            const bool average = name.rfind("Average", 0) == 0;
            value = with_decimals(*d, average ? 2 : 1);
        }
        totals.emplace_back(std::move(name), std::move(value));
    }
    SummaryReport report;
    // The keys are the ones SummaryReportView's labels look up, so a renamed key would leave its
    // link without effect. get() waits for the thread that builds the table and rethrows an
    // exception raised there.
    report.records = {
        {"total", record(RecordFlag::Void, "report", "total", std::make_shared<RecordTotal>(totals, pattern))},
        {"by_taxon",
         record(RecordFlag::Void, "report", "by_taxon", std::make_shared<RecordByTaxon>(by_taxon.get(), pattern))},
        {"by_gene",
         record(RecordFlag::Void, "report", "by_gene", std::make_shared<RecordByGene>(by_gene.get(), pattern))},
        {"by_input",
         record(RecordFlag::Void, "report", "by_input", std::make_shared<RecordByInput>(per_file_->get_info(), pattern))},
    };
    return report;
}

RecordLog Diagnoser::get_record_log() const {
    finish();
    const auto pattern = name_pattern();
    RecordLog log;
    if (params_.report) {
        // The rows of the per-marker report whose padding flag is "yes",
        // taken from the flags without building that report again.
        ReportTable padded;
        padded.key_name = "gene name";
        padded.columns = {"Padded to compensate for unequal sequence lengths", "Re-aligned by MAFFT"};
        const auto& flags = per_gene_->gene_info().rows();
        for (const auto& [gene, rows] : info_->table().genes()) {
            // Joins two tables by gene name: the statistics give the genes and their order, the
            // flags decide which stay. A gene without flags or without padding is skipped, so the
            // first cell is a constant "yes" and only the second varies.
            const auto it = flags.find(gene);
            if (it == flags.end() || !it->second.padded_length) continue;
            padded.rows.push_back({gene, {std::string("yes"), std::string(it->second.mafft_realigned ? "yes" : "no")}});
        }
        // Without padded markers nothing is logged at all, whereas the checks below log an Info
        // record when they find nothing.
        if (!padded.rows.empty())
            log.append(record(RecordFlag::Warn, "padded", "Warn", std::make_shared<RecordPadded>(padded, pattern)));
    }
    // Pairs without a common marker are found on a thread of their own
    // while the groups are built here.
    std::future<std::vector<std::pair<std::string, std::string>>> unconnected;
    if (params_.foreign) {
        const GeneralInfo& table = info_->table();
        unconnected = std::async(std::launch::async, [&table] { return table.unconnected_taxons(); });
    }
    if (params_.disjoint) {
        auto groups = info_->table().disjoint_taxon_groups();
        // One group or none means there is nothing separate to show, so the record carries no
        // data; from two groups on they are attached as a warning.
        if (groups.size() <= 1)
            log.append(record(RecordFlag::Info, "disjoint", "Info", nullptr));
        else
            log.append(record(RecordFlag::Warn, "disjoint", "Warn",
                              std::make_shared<RecordDisjoint>(std::move(groups), pattern)));
    }
    if (params_.foreign) {
        // Valid only because the same parameter started the thread above; get() on a future that
        // was never given a task is undefined.
        auto pairs = unconnected.get();
        if (pairs.empty())
            log.append(record(RecordFlag::Info, "foreign", "Info", nullptr));
        else
            log.append(record(RecordFlag::Warn, "foreign", "Warn",
                              std::make_shared<RecordForeign>(std::move(pairs), pattern)));
    }
    if (params_.outliers) {
        OutlierMap outliers;
        std::size_t count = 0;
        for (const auto& entry : bouncer_->outliers()) {
            // Only lists of samples add to the count. Two outlying samples in one marker and an
            // error text in another give a count of 2, and both markers enter the record.
            if (const auto* samples = std::get_if<std::vector<std::string>>(&entry.outcome)) count += samples->size();
            // The two variants are different types, so the held alternative is unpacked and
            // wrapped again as an OutlierEntry.
            outliers.emplace_back(entry.gene, std::visit([](const auto& v) { return OutlierEntry(v); }, entry.outcome));
        }
        if (count == 0)
            log.append(record(RecordFlag::Info, "outliers", "Info", nullptr));
        else
            log.append(record(RecordFlag::Warn, "outliers", "Warn",
                              std::make_shared<RecordOutliers>(std::move(outliers), pattern)));
    }
    return log;
}

// Builds the log afresh; a caller that already holds one passes it to the overload below and
// spares the repeated checks.
void Diagnoser::export_all(const fs::path& dir) const { export_all(dir, get_record_log()); }

void Diagnoser::export_all(const fs::path& dir, const RecordLog& log) const {
    auto save = [&](const Record& r) {
        // Records without data, such as the Info ones, produce no file.
        if (r.data) r.data->export_to(dir / r.data->export_name());
    };
    // With the report switched off there is no summary, and only the log's records are written.
    if (const auto report = get_summary_report())
        for (const auto& [key, r] : report->records) save(r);
    for (const auto& r : log) save(r);
}

}  // namespace seqloom
