#pragma once
// Per-sample, per-marker statistics of an export and the reports derived from
// them: totals, one row per sample, per marker and per input file, groups of
// samples that share no marker, and pairs of samples without a common marker.

#include <cstdint>
#include <map>
#include <memory>
#include <memory_resource>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/file_kind.hpp"
#include "library/statistics/report_table.hpp"

namespace seqloom {

// Flags per marker: re-aligned by MAFFT, padded for unequal lengths, padded to
// a first codon position.
struct GeneFlags {
    bool mafft_realigned = false;
    bool padded_length = false;
    bool padded_codon_position = false;
};

class GeneInfo {
public:
    // Enters or replaces the row of `gene`.
    void set(const std::string& gene, const GeneFlags& flags) { rows_[gene] = flags; }
    const std::map<std::string, GeneFlags>& rows() const { return rows_; }

private:
    std::map<std::string, GeneFlags> rows_;
};

struct FileGeneralInfo;

// The measured columns of one (marker, sample) pair.
struct InfoCounts {
    std::int64_t seq_count = 0;         // SeqCount
    std::int64_t nucleotide_count = 0;  // NucleotideCount
    std::int64_t missing_count = 0;     // MissingCount
    std::int64_t seq_len_min = 0;       // SeqLenMin
    std::int64_t seq_len_max = 0;       // SeqLenMax
    std::int64_t gc_count = 0;          // GCCount
    friend bool operator==(const InfoCounts&, const InfoCounts&) = default;
};

// Statistics keyed by (Gene, Taxon), in ascending order of marker name, then
// sample name. Tables only grow by addition.
//
// A table keeps its rows in memory of its own, taken in 1 MiB pieces of
// huge-page chunks and given back with the table: an export's table holds a
// row per (marker, sample), and 4 KiB pages faulted in one at a time cost
// more than measuring the rows. A copy keeps its rows in memory of its own.
class GeneralInfo {
public:
    // The rows of one marker: (taxon, counts) in ascending taxon order.
    using GeneRows = std::vector<std::pair<std::string, InfoCounts>>;
    // The same as the table keeps them.
    using StoredRows = std::pmr::vector<std::pair<std::string, InfoCounts>>;

    GeneralInfo();
    GeneralInfo(const GeneralInfo& other);
    GeneralInfo(GeneralInfo&& other) noexcept;
    GeneralInfo& operator=(const GeneralInfo& other);
    GeneralInfo& operator=(GeneralInfo&& other) noexcept;
    ~GeneralInfo();

    static GeneralInfo empty() { return {}; }
    // One measured sequence; rows are only entered for pairs with nucleotides.
    static InfoCounts measure(std::int64_t nucleotides, std::int64_t missing, std::int64_t gc);

    // Markers ascending, each with its rows.
    const std::map<std::string, StoredRows>& genes() const { return genes_; }
    // The counts of one pair, or nullptr.
    const InfoCounts* find(const std::string& gene, const std::string& taxon) const;
    std::size_t row_count() const;
    bool is_empty() const { return genes_.empty(); }

    // Sums the counts of pairs present in both; minimum and maximum of lengths.
    GeneralInfo& operator+=(const GeneralInfo& other);
    friend GeneralInfo operator+(GeneralInfo a, const GeneralInfo& b) { return a += b; }
    // Adds one pair's counts by the same rule.
    void add(const std::string& gene, const std::string& taxon, const InfoCounts& counts);
    // Adds the rows of one gene, given in ascending sample order, by the same
    // rule: merged with the rows the gene has, if any. The table copies them
    // into memory of its own.
    void add_sorted(const std::string& gene, const GeneRows& rows);

    NamedReportValues total_data() const;
    ReportTable by_taxon() const;
    ReportTable by_gene(const GeneInfo& gene_info) const;
    static ReportTable by_input_file(const std::vector<FileGeneralInfo>& files);
    // Connected components of samples joined by shared markers, in the order
    // of their first sample met walking markers and their samples ascending;
    // each group's samples in ascending order.
    std::vector<std::vector<std::string>> disjoint_taxon_groups() const;
    // Every pair (first < second) of samples without a common marker, ascending.
    std::vector<std::pair<std::string, std::string>> unconnected_taxons() const;

private:
    class RowArena;
    std::pmr::memory_resource* arena();
    template <typename Rows>
    void merge_in(const std::string& gene, const Rows& rows);

    // Declared first: the rows go before the memory they live in.
    std::unique_ptr<RowArena> arena_;
    // A marker is only entered with at least one row.
    std::map<std::string, StoredRows> genes_;
};

// What the per-file report needs of one input: the rows it measured, summed
// as they come instead of kept.
class FileTotals {
public:
    // The rows of one gene (those with nucleotides), as GeneralInfo takes them.
    void add(const std::string& gene, const GeneralInfo::GeneRows& rows);
    // The same a row at a time: a gene is counted once it has a row.
    void add_gene(const std::string& gene) { genes_.insert(gene); }
    void add_row(const std::string& taxon, const InfoCounts& counts);

    std::size_t gene_count() const { return genes_.size(); }
    std::size_t taxon_count() const { return taxa_.size(); }
    std::int64_t nucleotides() const { return nucleotides_; }
    std::int64_t missing() const { return missing_; }
    std::int64_t gc() const { return gc_; }
    // 0 without rows.
    std::int64_t length_min() const { return genes_.empty() ? 0 : length_min_; }
    std::int64_t length_max() const { return length_max_; }

private:
    std::set<std::string> genes_;  // with at least one row
    std::unordered_set<std::string> taxa_;
    std::int64_t nucleotides_ = 0;
    std::int64_t missing_ = 0;
    std::int64_t gc_ = 0;
    std::int64_t length_min_ = INT64_MAX;
    std::int64_t length_max_ = 0;
};

struct FileGeneralInfo {
    std::string filename;  // last component of the input path
    FileFormat file_format;
    FileTotals totals;
};

}  // namespace seqloom
