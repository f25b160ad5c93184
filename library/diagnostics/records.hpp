#pragma once
// Results of the export validation: records with a kind, a title, a
// description and optional data that can be saved as a report file, and the
// log that lists them.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "library/statistics/report_table.hpp"

namespace seqloom {

enum class RecordFlag { Void, Info, Warn, Fail };

// "Void", "Info", "Warn", "Fail".
std::string_view member_name(RecordFlag flag);
// "➤" for Void, "✔" for Info, "✘" for Warn and Fail.
std::string_view glyph(RecordFlag flag);

// The data of a record: saved under `export_name` by default.
class RecordData {
public:
    virtual ~RecordData() = default;
    const std::string& export_name() const { return export_name_; }
    // Writes the data to `path`; IOError naming the file on failure.
    virtual void export_to(const std::filesystem::path& path) const = 0;

protected:
    // With a pattern, the export name is the pattern with "{}" replaced by the
    // declared name.
    RecordData(std::string_view declared_name, const std::optional<std::string>& pattern);

private:
    std::string export_name_;
};

// A table saved as tab-separated text, with or without a header row.
class RecordTable : public RecordData {
public:
    const ReportTable& data() const { return data_; }
    void export_to(const std::filesystem::path& path) const override;
    // The text that export_to saves: tab-separated, one line per row, with
    // the header row where this record has one.
    std::string text() const;

protected:
    RecordTable(std::string_view declared_name, ReportTable data, bool header,
                const std::optional<std::string>& pattern);

private:
    ReportTable data_;
    bool header_;
};

// The totals: one line per value, name and value; no header row.
class RecordTotal : public RecordTable {
public:
    static constexpr std::string_view kExportName = "summary_total.tsv";
    explicit RecordTotal(const NamedReportValues& values, const std::optional<std::string>& pattern = {});
};

#define SEQLOOM_RECORD_TABLE(Name, file)                                                          \
    class Name : public RecordTable {                                                             \
    public:                                                                                       \
        static constexpr std::string_view kExportName = file;                                     \
        explicit Name(ReportTable data, const std::optional<std::string>& pattern = {})           \
            : RecordTable(kExportName, std::move(data), true, pattern) {}                         \
    }

SEQLOOM_RECORD_TABLE(RecordByTaxon, "summary_per_sample.tsv");
SEQLOOM_RECORD_TABLE(RecordByGene, "summary_per_marker.tsv");
SEQLOOM_RECORD_TABLE(RecordByInput, "summary_per_input_file.tsv");
SEQLOOM_RECORD_TABLE(RecordPadded, "padded.tsv");
#undef SEQLOOM_RECORD_TABLE

// Groups of samples that share no marker with each other.
class RecordDisjoint : public RecordData {
public:
    static constexpr std::string_view kExportName = "disjoint_groups.txt";
    using Groups = std::vector<std::vector<std::string>>;
    explicit RecordDisjoint(Groups groups, const std::optional<std::string>& pattern = {});
    const Groups& data() const { return groups_; }
    void export_to(const std::filesystem::path& path) const override;

private:
    Groups groups_;
};

// Pairs of samples without a common marker.
class RecordForeign : public RecordData {
public:
    static constexpr std::string_view kExportName = "no_overlap_pairs.txt";
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    explicit RecordForeign(Pairs pairs, const std::optional<std::string>& pattern = {});
    const Pairs& data() const { return pairs_; }
    void export_to(const std::filesystem::path& path) const override;

private:
    Pairs pairs_;
};

// Per marker, in analysis order: its outlier samples, or the error text that
// stopped its analysis.
using OutlierEntry = std::variant<std::vector<std::string>, std::string>;
using OutlierMap = std::vector<std::pair<std::string, OutlierEntry>>;

class RecordOutliers : public RecordData {
public:
    static constexpr std::string_view kExportName = "outliers.txt";
    explicit RecordOutliers(OutlierMap outliers, const std::optional<std::string>& pattern = {});
    const OutlierMap& data() const { return outliers_; }
    void export_to(const std::filesystem::path& path) const override;

private:
    OutlierMap outliers_;
};

struct Record {
    RecordFlag type = RecordFlag::Info;
    std::string title;
    std::string description;  // rich text, may be empty
    std::shared_ptr<const RecordData> data;

    // "Record({kind}: '{title}')"
    std::string text() const;
};

class RecordLog {
public:
    // Appending nothing is ignored.
    void append(std::optional<Record> record);
    const std::vector<Record>& records() const { return records_; }
    auto begin() const { return records_.begin(); }
    auto end() const { return records_.end(); }
    std::size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    // Fail, then Warn, then Info records, each in the order appended.
    std::vector<Record> sorted() const;
    // "RecordLog({record texts joined by ', '})"
    std::string text() const;

private:
    std::vector<Record> records_;
};

// A report value as saved in files: fractional numbers with one decimal.
std::string format_report_value(const ReportValue& value, int decimals = 1);

}  // namespace seqloom
