#pragma once
// Per-sample, per-marker statistics of an export and the reports derived from
// them: totals, one row per sample, per marker and per input file, groups of
// samples that share no marker, and pairs of samples without a common marker.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <memory_resource>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/file_kind.hpp"
#include "library/statistics/report_table.hpp"
#include "library/statistics/site_profile.hpp"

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

// Sample names, each kept once and numbered in the order first met.
class TaxonIndex {
public:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    TaxonIndex() = default;
    TaxonIndex(const TaxonIndex& other);
    TaxonIndex& operator=(const TaxonIndex& other);
    // Moves keep the strings where they are, and with them the views of the
    // lookup; the index moved from is left empty.
    TaxonIndex(TaxonIndex&& other) noexcept;
    TaxonIndex& operator=(TaxonIndex&& other) noexcept;

    // The number of `name`, entered when new. `previous` is the number of the
    // sample before it in the same marker (kNone for the first). Markers
    // mostly list their samples in one order, each lacking some: the names
    // are linked in the order met, and the few after `previous` are tried
    // before any lookup.
    std::uint32_t id(std::string_view name, std::uint32_t previous = kNone);
    // The number of `name`, if entered.
    std::optional<std::uint32_t> find(std::string_view name) const;
    std::string_view name(std::uint32_t id) const { return views_[id]; }
    std::size_t size() const { return names_.size(); }

    // Whether the name of `a` sorts before that of `b`: by the names' ranks
    // when both were ranked, else by the names themselves.
    bool less(std::uint32_t a, std::uint32_t b) const {
        if (a < rank_.size() && b < rank_.size()) return rank_[a] < rank_[b];
        return views_[a] < views_[b];
    }
    // Ranks every name once the names entered since the last ranking are as
    // many as the ones ranked: a sort of all names, paid for by their
    // doubling, so that comparisons mostly read two numbers instead of two
    // names far apart in memory.
    void rank();

private:
    std::deque<std::string> names_;        // stable addresses
    std::vector<std::string_view> views_;  // of names_, by number
    std::unordered_map<std::string_view, std::uint32_t> ids_;
    std::vector<std::uint32_t> next_;  // by number: the next name in the order met
    std::uint32_t first_ = kNone;      // the first name in that order
    std::vector<std::uint32_t> rank_;  // by number: its place in name order, for the names ranked
};

// One (marker, sample) pair of a table: the sample by its number in the table.
struct TaxonRow {
    std::uint32_t taxon;
    InfoCounts counts;
};

// Statistics keyed by (marker, sample), in ascending order of marker name, then
// sample name. Tables only grow by addition.
//
// Rows name their sample by a number: the reports sum, group and pair samples
// by position in plain arrays instead of hashing names once per row. A table
// keeps its rows in memory of its own, taken in 1 MiB pieces of huge-page
// chunks and given back with the table: an export's table holds a row per
// (marker, sample), and 4 KiB pages faulted in one at a time cost more than
// measuring the rows. A copy keeps its rows and names in memory of its own.
class GeneralInfo {
public:
    // The rows of one marker by name: (sample, counts) in ascending sample order.
    using GeneRows = std::vector<std::pair<std::string, InfoCounts>>;
    // How the table keeps a row, in 16 bytes: a row of one measured sequence
    // (SeqCount 1, both lengths its nucleotides, counts below kWide) by its
    // counts; any other row by the index of its counts kept beside the rows
    // (nucleotides kWide, missing the index). Read them with counts().
    struct StoredRow {
        std::uint32_t taxon;
        std::uint32_t nucleotides;
        std::uint32_t missing;
        std::uint32_t gc;
    };
    static constexpr std::uint32_t kWide = UINT32_MAX;
    // The rows of one marker as the table keeps them, in ascending sample order.
    using StoredRows = std::pmr::vector<StoredRow>;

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
    // The name of a sample number of this table's rows.
    std::string_view taxon_name(std::uint32_t taxon) const;
    // The number of a sample name for rows given to add_rows, entered when
    // new (see TaxonIndex::id). Names without rows are no samples of the table.
    std::uint32_t taxon_id(std::string_view taxon, std::uint32_t previous = TaxonIndex::kNone);
    // Whether sample number `a` sorts before `b` by name (see TaxonIndex::less);
    // rank_taxa first makes that mostly a compare of two numbers.
    bool taxon_less(std::uint32_t a, std::uint32_t b) const { return taxa().less(a, b); }
    void rank_taxa();
    // The counts of a row of this table.
    InfoCounts counts(const StoredRow& row) const {
        if (row.nucleotides != kWide) return {1, row.nucleotides, row.missing, row.nucleotides, row.nucleotides, row.gc};
        return wide_counts(row.missing);
    }
    // The counts of one pair, if present.
    std::optional<InfoCounts> find(const std::string& gene, const std::string& taxon) const;
    std::size_t row_count() const;
    bool is_empty() const { return genes_.empty(); }

    // Sums the counts of pairs present in both; minimum and maximum of lengths.
    GeneralInfo& operator+=(const GeneralInfo& other);
    friend GeneralInfo operator+(GeneralInfo a, const GeneralInfo& b) { return a += b; }
    // Adds one pair's counts by the same rule.
    void add(const std::string& gene, const std::string& taxon, const InfoCounts& counts);
    // Adds the rows of one marker, given in ascending sample order, by the same
    // rule: merged with the rows the marker has, if any. The table copies them
    // into memory of its own.
    void add_sorted(const std::string& gene, const GeneRows& rows);
    // The same with samples numbered by taxon_id.
    void add_rows(const std::string& gene, std::span<const TaxonRow> rows);
    // Adds the sites of one marker: merged with the ones it has, if any. The
    // reports show them for markers with rows.
    void add_sites(const std::string& gene, const SiteProfile& sites);
    // The sites of a marker; unaligned when none were added.
    SiteProfile sites(const std::string& gene) const;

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
    // The memory of the rows and the sample names: one allocation, so that a
    // table moves by a pointer.
    struct Store;
    Store& store();
    // The sample names of the rows (empty without rows).
    const TaxonIndex& taxa() const;
    const InfoCounts& wide_counts(std::uint32_t index) const;
    StoredRow pack(const TaxonRow& row);
    void merge_in(const std::string& gene, std::span<const TaxonRow> rows);

    // Declared first: the rows go before the memory they live in.
    std::unique_ptr<Store> store_;
    // A marker is only entered with at least one row.
    std::map<std::string, StoredRows> genes_;
    std::map<std::string, SiteProfile> sites_;
};

// What the per-file report needs of one input: the rows it measured, summed
// as they come instead of kept.
class FileTotals {
public:
    // The rows of one marker (those with nucleotides), as GeneralInfo takes them.
    void add(const std::string& gene, const GeneralInfo::GeneRows& rows);
    // The same a row at a time: add_gene once a marker has a row, then its rows
    // with samples numbered by taxon_id. Names without rows are no samples.
    void add_gene(const std::string& gene) { genes_.insert(gene); }
    std::uint32_t taxon_id(std::string_view taxon, std::uint32_t previous) { return taxa_.id(taxon, previous); }
    void add_row(std::uint32_t taxon, const InfoCounts& counts);

    std::size_t gene_count() const { return genes_.size(); }
    std::size_t taxon_count() const { return taxa_with_rows_; }
    std::int64_t nucleotides() const { return nucleotides_; }
    std::int64_t missing() const { return missing_; }
    std::int64_t gc() const { return gc_; }
    // 0 without rows.
    std::int64_t length_min() const { return genes_.empty() ? 0 : length_min_; }
    std::int64_t length_max() const { return length_max_; }

private:
    std::set<std::string> genes_;  // with at least one row
    TaxonIndex taxa_;
    std::vector<bool> has_rows_;  // by number
    std::size_t taxa_with_rows_ = 0;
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
