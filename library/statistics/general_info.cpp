#include "library/statistics/general_info.hpp"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "core/error.hpp"
#include "core/large_buffer.hpp"

namespace seqloom {

namespace {

double percent(double part, double whole) { return whole == 0 ? 0.0 : part / whole * 100.0; }
double ratio(double a, double b) { return b == 0 ? 0.0 : a / b; }

struct Sums {
    std::int64_t nucleotides = 0;
    std::int64_t missing = 0;
    std::int64_t gc = 0;
    std::int64_t len_min = INT64_MAX;
    std::int64_t len_max = 0;
    std::int64_t count = 0;  // rows

    void add(const InfoCounts& c) {
        nucleotides += c.nucleotide_count;
        missing += c.missing_count;
        gc += c.gc_count;
        len_min = std::min(len_min, c.seq_len_min);
        len_max = std::max(len_max, c.seq_len_max);
        ++count;
    }
};

using Genes = std::map<std::string, GeneralInfo::StoredRows>;

// Sample names in ascending order, each with the sums of its rows. Rows come
// ordered by marker, so samples are summed in a hash map first and sorted once.
// A size to reserve for the samples of `genes`: the most rows of one marker,
// times two (samples differ between markers).
std::size_t expected_taxa(const Genes& genes) {
    std::size_t most = 0;
    for (const auto& [gene, rows] : genes) most = std::max(most, rows.size());
    return 2 * most;
}

std::map<std::string, Sums> sums_by_taxon(const Genes& genes) {
    std::unordered_map<std::string_view, Sums> sums;
    sums.reserve(expected_taxa(genes));
    for (const auto& [gene, rows] : genes)
        for (const auto& [taxon, c] : rows) sums[taxon].add(c);
    std::map<std::string, Sums> out;
    for (const auto& [taxon, sum] : sums) out.emplace(taxon, sum);
    return out;
}

// Marker names in ascending order with their sums.
std::map<std::string, Sums> sums_by_gene(const Genes& genes) {
    std::map<std::string, Sums> out;
    for (const auto& [gene, rows] : genes) {
        Sums& sum = out.emplace_hint(out.end(), gene, Sums{})->second;
        for (const auto& [taxon, c] : rows) sum.add(c);
    }
    return out;
}

Sums sum_all(const Genes& genes) {
    Sums all;
    for (const auto& [gene, rows] : genes)
        for (const auto& [taxon, c] : rows) all.add(c);
    return all;
}

}  // namespace

const ReportValue& ReportTable::at(std::string_view key, std::string_view column) const {
    const auto col = std::find(columns.begin(), columns.end(), column);
    require(col != columns.end(), "no such report column");
    for (const auto& row : rows)
        if (row.key == key) return row.values[static_cast<std::size_t>(col - columns.begin())];
    throw PreconditionError("no such report row");
}

namespace {

void merge_counts(InfoCounts& r, const InfoCounts& c) {
    r.seq_count += c.seq_count;
    r.nucleotide_count += c.nucleotide_count;
    r.missing_count += c.missing_count;
    r.gc_count += c.gc_count;
    r.seq_len_min = std::min(r.seq_len_min, c.seq_len_min);
    r.seq_len_max = std::max(r.seq_len_max, c.seq_len_max);
}

}  // namespace

InfoCounts GeneralInfo::measure(std::int64_t nucleotides, std::int64_t missing, std::int64_t gc) {
    return InfoCounts{1, nucleotides, missing, nucleotides, nucleotides, gc};
}

const InfoCounts* GeneralInfo::find(const std::string& gene, const std::string& taxon) const {
    const auto g = genes_.find(gene);
    if (g == genes_.end()) return nullptr;
    const auto& rows = g->second;
    const auto it = std::lower_bound(rows.begin(), rows.end(), taxon,
                                     [](const auto& row, const std::string& t) { return row.first < t; });
    return it != rows.end() && it->first == taxon ? &it->second : nullptr;
}

std::size_t GeneralInfo::row_count() const {
    std::size_t n = 0;
    for (const auto& [gene, rows] : genes_) n += rows.size();
    return n;
}

void GeneralInfo::add(const std::string& gene, const std::string& taxon, const InfoCounts& c) {
    add_sorted(gene, {{taxon, c}});
}

// Rows are only ever added, and go with the table: memory is cut from chunks
// one after another and never handed back on its own.
class GeneralInfo::RowArena : public std::pmr::memory_resource {
private:
    // Cut from the shared huge-page chunks of block_buffer, which are faulted
    // in as they fill (committing a whole chunk at once was slower here).
    static constexpr std::size_t kChunk = std::size_t{1} << 20;

    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        const auto misalign = [&](const char* p) {
            return (alignment - reinterpret_cast<std::uintptr_t>(p) % alignment) % alignment;
        };
        if (!next_ || left_ < bytes + misalign(next_)) {
            // A request larger than a chunk gets one of its own.
            const std::size_t size = std::max(kChunk, bytes + alignment);
            chunks_.push_back(block_buffer(size));
            next_ = chunks_.back().get();
            left_ = size;
        }
        const std::size_t skip = misalign(next_);
        char* p = next_ + skip;
        next_ = p + bytes;
        left_ -= skip + bytes;
        return p;
    }
    void do_deallocate(void*, std::size_t, std::size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    std::vector<std::shared_ptr<char[]>> chunks_;
    char* next_ = nullptr;
    std::size_t left_ = 0;
};

GeneralInfo::GeneralInfo() = default;
GeneralInfo::~GeneralInfo() = default;

GeneralInfo::GeneralInfo(const GeneralInfo& other) {
    for (const auto& [gene, rows] : other.genes_) genes_.emplace(gene, StoredRows(rows.begin(), rows.end(), arena()));
}

GeneralInfo::GeneralInfo(GeneralInfo&& other) noexcept = default;

GeneralInfo& GeneralInfo::operator=(const GeneralInfo& other) {
    if (this != &other) *this = GeneralInfo(other);
    return *this;
}

GeneralInfo& GeneralInfo::operator=(GeneralInfo&& other) noexcept {
    if (this == &other) return *this;
    // The rows first, while the memory they live in is still there.
    genes_ = std::move(other.genes_);
    arena_ = std::move(other.arena_);
    other.genes_.clear();
    return *this;
}

std::pmr::memory_resource* GeneralInfo::arena() {
    if (!arena_) arena_ = std::make_unique<RowArena>();
    return arena_.get();
}

void GeneralInfo::add_sorted(const std::string& gene, const GeneRows& rows) { merge_in(gene, rows); }

template <typename Rows>
void GeneralInfo::merge_in(const std::string& gene, const Rows& rows) {
    if (rows.empty()) return;
    auto g = genes_.find(gene);
    if (g == genes_.end()) {
        genes_.emplace(gene, StoredRows(rows.begin(), rows.end(), arena()));
        return;
    }
    StoredRows& mine = g->second;
    // Both lists ascending: one merge.
    StoredRows merged(arena());
    merged.reserve(mine.size() + rows.size());
    auto a = mine.begin();
    auto b = rows.begin();
    while (a != mine.end() || b != rows.end()) {
        if (b == rows.end() || (a != mine.end() && a->first < b->first)) {
            merged.push_back(std::move(*a++));
        } else if (a == mine.end() || b->first < a->first) {
            merged.push_back(*b++);
        } else {
            merge_counts(a->second, b->second);
            merged.push_back(std::move(*a++));
            ++b;
        }
    }
    mine = std::move(merged);
}

GeneralInfo& GeneralInfo::operator+=(const GeneralInfo& other) {
    if (&other == this) return *this += GeneralInfo(other);
    for (const auto& [gene, rows] : other.genes_) merge_in(gene, rows);
    return *this;
}

NamedReportValues GeneralInfo::total_data() const {
    const auto taxa = sums_by_taxon(genes_);
    const auto genes = sums_by_gene(genes_);
    const Sums all = sum_all(genes_);

    std::int64_t nuc_min = 0, nuc_max = 0, markers_min = 0, markers_max = 0;
    double markers_sum = 0;
    bool first = true;
    for (const auto& [taxon, s] : taxa) {
        nuc_min = first ? s.nucleotides : std::min(nuc_min, s.nucleotides);
        nuc_max = first ? s.nucleotides : std::max(nuc_max, s.nucleotides);
        markers_min = first ? s.count : std::min(markers_min, s.count);
        markers_max = first ? s.count : std::max(markers_max, s.count);
        markers_sum += static_cast<double>(s.count);
        first = false;
    }
    std::int64_t samples_min = 0, samples_max = 0;
    double samples_sum = 0;
    first = true;
    for (const auto& [gene, s] : genes) {
        samples_min = first ? s.count : std::min(samples_min, s.count);
        samples_max = first ? s.count : std::max(samples_max, s.count);
        samples_sum += static_cast<double>(s.count);
        first = false;
    }
    const auto n_taxa = static_cast<double>(taxa.size());
    const auto n_genes = static_cast<double>(genes.size());
    return {
        {"Number of markers", static_cast<std::int64_t>(genes.size())},
        {"Number of samples", static_cast<std::int64_t>(taxa.size())},
        {"Total number of nucleotides", all.nucleotides},
        {"Missing nucleotides (%)", percent(double(all.missing), double(all.nucleotides + all.missing))},
        {"GC content (%)", percent(double(all.gc), double(all.nucleotides))},
        {"Minimum number of nucleotides per sample", nuc_min},
        {"Maximum number of nucleotides per sample", nuc_max},
        {"Average number of nucleotides per sample", ratio(double(all.nucleotides), n_taxa)},
        {"Minimum number of markers per sample", markers_min},
        {"Maximum number of markers per sample", markers_max},
        {"Average number of markers per sample", ratio(markers_sum, n_taxa)},
        {"Minimum number of samples per marker", samples_min},
        {"Maximum number of samples per marker", samples_max},
        {"Average number of samples per marker", ratio(samples_sum, n_genes)},
    };
}

ReportTable GeneralInfo::by_taxon() const {
    ReportTable t;
    t.key_name = "taxon name";
    t.columns = {"Markers with data",       "Total number of nucleotides", "Sequence length minimum",
                 "Sequence length maximum", "GC content (%)",              "Missing markers (%)",
                 "Missing nucleotides (%)"};
    // The width of the concatenated matrix: each marker's widest single row.
    std::int64_t total = 0;
    for (const auto& [gene, rows] : genes_) {
        std::int64_t w = 0;
        for (const auto& [taxon, c] : rows) w = std::max(w, c.nucleotide_count + c.missing_count);
        total += w;
    }
    const auto total_length = static_cast<double>(total);
    const auto n_genes = static_cast<double>(genes_.size());
    for (const auto& [taxon, s] : sums_by_taxon(genes_)) {
        t.rows.push_back({taxon,
                          {s.count, s.nucleotides, s.len_min, s.len_max,
                           percent(double(s.gc), double(s.nucleotides)),
                           (1.0 - ratio(double(s.count), n_genes)) * 100.0,
                           (1.0 - ratio(double(s.nucleotides), total_length)) * 100.0}});
    }
    return t;
}

ReportTable GeneralInfo::by_gene(const GeneInfo& gene_info) const {
    ReportTable t;
    t.key_name = "gene name";
    t.columns = {"Number of samples with data",
                 "Total number of nucleotides",
                 "Missing nucleotides (%)",
                 "GC content (%)",
                 "Missing samples (%)",
                 "Re-aligned by MAFFT",
                 "Padded to compensate for unequal sequence lengths",
                 "Padded to start with 1st codon position"};
    std::size_t n_taxa = 0;
    {
        std::unordered_set<std::string_view> taxa;
        taxa.reserve(expected_taxa(genes_));
        for (const auto& [gene, rows] : genes_)
            for (const auto& [taxon, c] : rows) taxa.insert(taxon);
        n_taxa = taxa.size();
    }
    auto yes_no = [](bool b) { return ReportValue(std::string(b ? "yes" : "no")); };
    for (const auto& [gene, s] : sums_by_gene(genes_)) {
        std::vector<ReportValue> values = {s.count, s.nucleotides,
                                           percent(double(s.missing), double(s.nucleotides + s.missing)),
                                           percent(double(s.gc), double(s.nucleotides)),
                                           (1.0 - ratio(double(s.count), double(n_taxa))) * 100.0};
        if (auto it = gene_info.rows().find(gene); it != gene_info.rows().end()) {
            values.push_back(yes_no(it->second.mafft_realigned));
            values.push_back(yes_no(it->second.padded_length));
            values.push_back(yes_no(it->second.padded_codon_position));
        } else {
            values.resize(values.size() + 3);
        }
        t.rows.push_back({gene, std::move(values)});
    }
    return t;
}

void FileTotals::add(const std::string& gene, const GeneralInfo::GeneRows& rows) {
    if (rows.empty()) return;
    add_gene(gene);
    for (const auto& [taxon, c] : rows) add_row(taxon, c);
}

void FileTotals::add_row(const std::string& taxon, const InfoCounts& c) {
    taxa_.insert(taxon);
    nucleotides_ += c.nucleotide_count;
    missing_ += c.missing_count;
    gc_ += c.gc_count;
    length_min_ = std::min(length_min_, c.seq_len_min);
    length_max_ = std::max(length_max_, c.seq_len_max);
}

ReportTable GeneralInfo::by_input_file(const std::vector<FileGeneralInfo>& files) {
    ReportTable t;
    t.key_name = "Input file name";
    t.columns = {"Input file format",       "Number of markers",       "Number of samples",
                 "Sequence length minimum", "Sequence length maximum", "Missing nucleotides (%)",
                 "GC content (%)"};
    for (const auto& file : files) {
        const FileTotals& all = file.totals;
        t.rows.push_back({file.filename,
                          {std::string(description(file.file_format)), static_cast<std::int64_t>(all.gene_count()),
                           static_cast<std::int64_t>(all.taxon_count()), all.length_min(), all.length_max(),
                           percent(double(all.missing()), double(all.nucleotides() + all.missing())),
                           percent(double(all.gc()), double(all.nucleotides()))}});
    }
    return t;
}

std::vector<std::vector<std::string>> GeneralInfo::disjoint_taxon_groups() const {
    // Union-find over samples; every marker joins all of its samples.
    std::unordered_map<std::string_view, std::size_t> index;  // names live in the rows
    index.reserve(expected_taxa(genes_));
    std::vector<std::string_view> names;
    std::vector<std::size_t> parent;
    auto id_of = [&](std::string_view taxon) {
        auto [it, inserted] = index.try_emplace(taxon, names.size());
        if (inserted) {
            names.push_back(taxon);
            parent.push_back(parent.size());
        }
        return it->second;
    };
    auto find = [&](std::size_t x) {
        while (parent[x] != x) x = parent[x] = parent[parent[x]];
        return x;
    };
    for (const auto& [gene, rows] : genes_) {  // markers ascending, samples ascending
        const std::size_t first_of_gene = id_of(rows.front().first);
        for (std::size_t i = 1; i < rows.size(); ++i) parent[find(id_of(rows[i].first))] = find(first_of_gene);
    }
    // Groups in the order their first sample was met (ids are in meeting order).
    std::unordered_map<std::size_t, std::size_t> group_of_root;
    std::vector<std::vector<std::string>> groups;
    for (std::size_t id = 0; id < names.size(); ++id) {
        auto [it, inserted] = group_of_root.try_emplace(find(id), groups.size());
        if (inserted) groups.emplace_back();
        groups[it->second].emplace_back(names[id]);
    }
    for (auto& g : groups) std::sort(g.begin(), g.end());
    return groups;
}

std::vector<std::pair<std::string, std::string>> GeneralInfo::unconnected_taxons() const {
    // One bit set of markers per sample: two samples overlap when theirs meet.
    const std::size_t words = (genes_.size() + 63) / 64;
    std::unordered_map<std::string_view, std::vector<std::uint64_t>> bits_of;
    bits_of.reserve(expected_taxa(genes_));
    std::size_t g = 0;
    for (const auto& [gene, rows] : genes_) {
        for (const auto& [taxon, c] : rows) {
            auto& bits = bits_of[taxon];
            bits.resize(words);
            bits[g / 64] |= std::uint64_t{1} << (g % 64);
        }
        ++g;
    }
    std::map<std::string_view, std::vector<std::uint64_t>> markers(bits_of.begin(), bits_of.end());  // ascending
    std::vector<std::pair<std::string, std::string>> out;
    for (auto a = markers.begin(); a != markers.end(); ++a) {
        for (auto b = std::next(a); b != markers.end(); ++b) {
            bool shared = false;
            for (std::size_t w = 0; w < words && !shared; ++w) shared = (a->second[w] & b->second[w]) != 0;
            if (!shared) out.emplace_back(std::string(a->first), std::string(b->first));
        }
    }
    return out;
}

}  // namespace seqloom
