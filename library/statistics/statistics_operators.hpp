#pragma once
// Operators that measure markers on their way to a writer, and the three that
// tag them for the per-marker report.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/by_cells.hpp"
#include "core/gene_series.hpp"
#include "core/operator.hpp"
#include "library/statistics/general_info.hpp"

namespace seqloom {

// Measures every marker into `table` and returns it unchanged. Samples are named
// by their keys merged into one level with "_". The sites of every marker with
// a row go into the table too (see SiteProfile).
class OpGeneralInfo : public Operator {
public:
    GenePtr call(const GenePtr& gene) override;
    const GeneralInfo& table() const { return table_; }

    // The rows `call` enters for a marker: samples with nucleotides, ascending.
    // KeyError "Duplicate sample {taxon} in gene {name}" for a sample named twice.
    static GeneralInfo::GeneRows measure(const GeneSeries& gene);

private:
    GeneralInfo table_;
    std::vector<TaxonRow> rows_;  // scratch: the rows of one marker
    SiteProfileBuilder sites_;    // the sites of one marker, counted beside its rows
};

// Measures every marker into a table of the stream it came from (by stream id),
// remembering each stream's source.
class OpGeneralInfoPerFile : public Operator {
public:
    // PreconditionError when the marker does not carry its stream.
    GenePtr call(const GenePtr& gene) override;
    // One row per stream, in the order the streams were first seen.
    ReportTable get_info() const;
    std::vector<FileGeneralInfo> file_infos() const;

    // Counts the missing and G/C bytes of a marker's rows as call() would, for
    // call() to take instead of counting them again: meant for the thread that
    // parsed the marker (FileReader::on_parsed), while its bytes are in that
    // thread's cache. Safe from several threads at once, and beside call().
    // Markers whose samples are not all plain one-level names are left to call().
    void count_parsed(const GeneSeries& gene);

private:
    using RowCounts = std::vector<std::pair<std::int64_t, std::int64_t>>;
    struct Counted {
        std::string symbols;  // counted as missing: the marker's missing and gap symbols
        RowCounts counts;     // by row: (missing, G/C)
    };
    // The counts count_parsed made of these very rows with the marker's own
    // symbols, if any; taken out either way.
    std::optional<RowCounts> take_counted(const GeneSeries& gene);

    struct PerStream {
        std::uint64_t id;
        std::optional<Source> source;
        FileTotals totals;
    };
    // Adds the marker's counts without building its rows where sample names
    // are plain one-level keys (the rows' order and names do not matter to
    // sums); other markers go through OpGeneralInfo::measure.
    void add(FileTotals& totals, const GeneSeries& gene);

    std::vector<PerStream> streams_;
    // Scratch of the duplicate check: the sample numbers of a marker, and by
    // number the serial of the last marker that named the sample.
    std::vector<std::uint32_t> ids_;
    std::vector<std::uint64_t> seen_in_;
    std::uint64_t genes_seen_ = 0;
    // Rows counted by count_parsed.
    ByCells<Counted> counted_;
};

// Records the tags MafftRealigned, PaddedLength and PaddedCodonPosition of
// every marker (false when absent); returns the marker unchanged.
class OpGeneralInfoPerGene : public Operator {
public:
    GenePtr call(const GenePtr& gene) override;
    const GeneInfo& gene_info() const { return gene_info_; }
    ReportTable get_info(const GeneralInfo& table) const { return table.by_gene(gene_info_); }

private:
    GeneInfo gene_info_;
};

// A copy tagged MafftRealigned = true.
class OpGeneralInfoTagMafftRealigned : public Operator {
public:
    GenePtr call(const GenePtr& gene) override;
};

// A copy tagged PaddedLength: true when the sequences differ in length.
class OpGeneralInfoTagPaddedLength : public Operator {
public:
    GenePtr call(const GenePtr& gene) override;
};

// A copy tagged PaddedCodonPosition: true when the frame is +-2 or +-3.
class OpGeneralInfoTagPaddedCodonPosition : public Operator {
public:
    GenePtr call(const GenePtr& gene) override;
};

}  // namespace seqloom
