#pragma once
// The validation of one export: statistics and outlier taps placed into the
// export's streams and into the writer's filter list, and afterwards the
// summary report and the log of diagnostic records built from what they saw.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/gene_stream.hpp"
#include "core/temp_dir.hpp"
#include "core/text_sink.hpp"
#include "library/diagnostics/records.hpp"
#include "library/writers/file_scheme.hpp"
#include "library/writers/file_writer.hpp"

namespace seqloom {

class OpGeneralInfo;
class OpGeneralInfoPerGene;
class OpGeneralInfoPerFile;
class OpSequenceBouncer;
class OpObserveInBackground;

// The validation options.
struct DiagnoserParams {
    bool report = true;    // summary tables and the padding record
    bool disjoint = true;  // disjoint sample groups
    bool foreign = true;   // pairs of samples without a common marker
    bool outliers = false; // outlier sequences (SequenceBouncer)
    double iqr = 20.0;     // the outlier method's IQR coefficient
};

// The four summary records, keyed total, by_taxon, by_gene, by_input.
struct SummaryReport {
    std::vector<std::pair<std::string, Record>> records;
    const Record* find(std::string_view key) const;
};

class Diagnoser {
public:
    // Reads the record texts ("docs/diagnoser.json" of the wizard's resources,
    // or `strings_file`) and makes the operators and a temporary folder
    // "seqloom_diagnose_...". IOError or ValueError when the texts cannot be read.
    explicit Diagnoser(DiagnoserParams params, std::optional<std::filesystem::path> strings_file = std::nullopt);
    // Where the outlier analysis writes its log while it runs; nothing without.
    void set_log(TextSink log);
    ~Diagnoser();
    Diagnoser(const Diagnoser&) = delete;
    Diagnoser& operator=(const Diagnoser&) = delete;

    const DiagnoserParams& params() const { return params_; }

    // Set by the export before it runs.
    std::optional<std::filesystem::path> filename;
    std::optional<std::string> timestamp;
    std::optional<FileScheme> scheme;
    std::optional<std::size_t> input_files_count;

    // With `report`, pipes each input through the per-file statistics; only the
    // first list given is measured, later readings of the inputs pass as they are.
    std::vector<GeneStream> pipe_input_streams(std::vector<GeneStream> streams);
    // The readers' hook (FileReader::on_parsed) for the inputs about to be
    // given to pipe_input_streams: it counts each marker's bytes for the
    // per-file statistics where the marker is parsed. Empty when those
    // inputs will not be measured.
    std::function<void(const GeneSeries& gene)> input_parsed_hook() const;
    // With `report`, tags the re-aligned markers.
    GeneStream pipe_aligned_stream(GeneStream stream);
    // Replaces the writer's filter list with: padding tags, the writer's own
    // filter, the statistics, the outlier analysis (each where enabled). The
    // statistics and the outlier analysis run beside the writer, on threads
    // of their own.
    void modify_writer_filters(FileWriter& writer);
    // Without a writer: the statistics and the outlier analysis (each where
    // enabled) of the markers as they are, on the thread that reads the
    // stream. No padding is tagged, since nothing pads.
    GeneStream pipe_measures(GeneStream stream);
    // Waits for the measures running beside the writer; rethrows their error,
    // if any. The export calls it when the writer is done, before it keeps
    // the result; the reports below wait the same way.
    void finish() const;

    // Computed afresh on every call.
    std::optional<SummaryReport> get_summary_report() const;
    RecordLog get_record_log() const;

    // The temporary folder, and saving every record's data into it (or `dir`).
    const std::filesystem::path& export_dir() const { return export_dir_; }
    void export_all() const { export_all(export_dir_); }
    void export_all(const std::filesystem::path& dir) const;
    // The same with the record log already computed (get_record_log()).
    void export_all(const std::filesystem::path& dir, const RecordLog& log) const;

private:
    const std::string& text(std::initializer_list<const char*> path) const;
    Record record(RecordFlag flag, const char* group, const char* kind, std::shared_ptr<const RecordData> data) const;
    // The statistics are gathered for the summary or for either check.
    bool gathers_statistics() const { return params_.report || params_.disjoint || params_.foreign; }
    // "{stem}_{}" from the target's file name, when known.
    std::optional<std::string> name_pattern() const;

    DiagnoserParams params_;
    nlohmann::json strings_;
    std::shared_ptr<OpGeneralInfo> info_;
    std::shared_ptr<OpGeneralInfoPerGene> per_gene_;
    std::shared_ptr<OpGeneralInfoPerFile> per_file_;
    std::shared_ptr<OpSequenceBouncer> bouncer_;
    // The two above as the writer's filters run them, beside the writer.
    std::shared_ptr<OpObserveInBackground> info_beside_;
    std::shared_ptr<OpObserveInBackground> bouncer_beside_;
    bool inputs_measured_ = false;
    bool writer_pads_ = false;
    bool writer_adjusts_frames_ = false;
    // Where the reports are saved until export_all() copies them out.
    std::unique_ptr<TempDir> temp_;
    std::filesystem::path export_dir_;
};

}  // namespace seqloom
