/*
 * Keeps, for each marker, a row of counts per sample and turns the rows into the report tables.
 * New data, whether one row, a sorted list or a whole other table, ends up in merge_in, which
 * merges two lists ordered by sample name. Samples are numbers handed out by the TaxonIndex in
 * Store, which also owns the memory of the rows and the counts that do not fit a compact row; a
 * number therefore has a meaning in its own table alone. The reports read the finished rows and
 * sum them by sample or by marker.
 */
#include "library/statistics/general_info.hpp"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <utility>

#include "core/error.hpp"
#include "core/large_buffer.hpp"

namespace seqloom {

namespace {

// A zero whole gives 0 and not NaN, so empty tables and files still report numbers.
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

// The sums of each sample's rows, by sample number (count 0: no rows).
std::vector<Sums> sums_by_taxon(const GeneralInfo& table, std::size_t n_taxa) {
    std::vector<Sums> sums(n_taxa);
    for (const auto& [gene, rows] : table.genes())
        for (const auto& row : rows) sums[row.taxon].add(table.counts(row));
    return sums;
}

// By sample number: whether the sample has rows.
std::vector<bool> with_rows(const Genes& genes, std::size_t n_taxa) {
    std::vector<bool> with(n_taxa);
    for (const auto& [gene, rows] : genes)
        for (const auto& row : rows) with[row.taxon] = true;
    return with;
}

// The numbers of the samples that have rows, in ascending order of name.
std::vector<std::uint32_t> taxa_ascending(const Genes& genes, const TaxonIndex& taxa) {
    const std::vector<bool> with = with_rows(genes, taxa.size());
    std::vector<std::uint32_t> ids;
    for (std::uint32_t id = 0; id < with.size(); ++id)
        if (with[id]) ids.push_back(id);
    std::sort(ids.begin(), ids.end(), [&](std::uint32_t a, std::uint32_t b) { return taxa.less(a, b); });
    return ids;
}

// Marker names in ascending order with their sums.
std::map<std::string, Sums> sums_by_gene(const GeneralInfo& table) {
    std::map<std::string, Sums> out;
    for (const auto& [gene, rows] : table.genes()) {
        // The markers come in ascending order, so the end is the right hint and no search is
        // needed.
        Sums& sum = out.emplace_hint(out.end(), gene, Sums{})->second;
        for (const auto& row : rows) sum.add(table.counts(row));
    }
    return out;
}

Sums sum_all(const GeneralInfo& table) {
    Sums all;
    for (const auto& [gene, rows] : table.genes())
        for (const auto& row : rows) all.add(table.counts(row));
    return all;
}

// The site figures of a marker, or of all markers together: the length, the
// variable and the parsimony-informative sites, each of those two also as a
// percentage of the length; empty when unaligned.
std::vector<ReportValue> site_values(const std::optional<SiteCounts>& sites) {
    // Five blank values keep the callers' columns in place.
    if (!sites) return std::vector<ReportValue>(5);
    const auto length = static_cast<double>(sites->length);
    return {sites->length, sites->variable, percent(double(sites->variable), length), sites->informative,
            percent(double(sites->informative), length)};
}

}  // namespace

// Returns a reference into the first row with this key; it lasts as long as the table's rows are
// left alone. An unknown row throws PreconditionError.
const ReportValue& ReportTable::at(std::string_view key, std::string_view column) const {
    const auto col = std::find(columns.begin(), columns.end(), column);
    require(col != columns.end(), "no such report column");
    for (const auto& row : rows)
        if (row.key == key) return row.values[static_cast<std::size_t>(col - columns.begin())];
    throw PreconditionError("no such report row");
}

namespace {

// Counts add up while the length limits widen: rows of 300 and 500 nucleotides give 800, with
// lengths from 300 to 500. Such a sum no longer passes the test for a compact row in pack.
void merge_counts(InfoCounts& r, const InfoCounts& c) {
    r.seq_count += c.seq_count;
    r.nucleotide_count += c.nucleotide_count;
    r.missing_count += c.missing_count;
    r.gc_count += c.gc_count;
    r.seq_len_min = std::min(r.seq_len_min, c.seq_len_min);
    r.seq_len_max = std::max(r.seq_len_max, c.seq_len_max);
}

}  // namespace

// Describes one sequence: its number of nucleotides, with the missing ones counted apart, serves
// as both minimum and maximum length. pack relies on this equality to recognise a single sequence.
InfoCounts GeneralInfo::measure(std::int64_t nucleotides, std::int64_t missing, std::int64_t gc) {
    return InfoCounts{1, nucleotides, missing, nucleotides, nucleotides, gc};
}

// views_ and ids_ refer to the strings inside names_, so they cannot be copied and are built again
// over this object's own strings. The other members hold numbers, which stay the same.
TaxonIndex::TaxonIndex(const TaxonIndex& other)
    : names_(other.names_), next_(other.next_), first_(other.first_), rank_(other.rank_) {
    ids_.reserve(names_.size());
    views_.reserve(names_.size());
    for (std::uint32_t id = 0; id < names_.size(); ++id) {
        views_.push_back(names_[id]);
        ids_.emplace(views_.back(), id);
    }
}

TaxonIndex& TaxonIndex::operator=(const TaxonIndex& other) {
    if (this != &other) *this = TaxonIndex(other);
    return *this;
}

TaxonIndex::TaxonIndex(TaxonIndex&& other) noexcept { *this = std::move(other); }

TaxonIndex& TaxonIndex::operator=(TaxonIndex&& other) noexcept {
    if (this == &other) return *this;
    // Swapping hands over the strings without moving them, so the views in views_ and ids_ stay
    // valid even for short strings stored inside the string object.
    names_.swap(other.names_);
    views_.swap(other.views_);
    ids_.swap(other.ids_);
    next_.swap(other.next_);
    first_ = std::exchange(other.first_, kNone);
    rank_.swap(other.rank_);
    // After the swaps the other index holds this one's former content; clearing it leaves an empty
    // index that fits its first_ of kNone.
    other.names_.clear();
    other.views_.clear();
    other.ids_.clear();
    other.next_.clear();
    other.rank_.clear();
    return *this;
}

void TaxonIndex::rank() {
    const std::size_t n = names_.size();
    // Sorts again only once the names without a rank are at least as many as those with one: with
    // 100 ranked, nothing happens at 150 names and a new sort at 200. Calling this after small
    // additions therefore costs little. A single name is enough for the first sort.
    if (n - rank_.size() < std::max<std::size_t>(rank_.size(), 1)) return;
    std::vector<std::uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [this](std::uint32_t a, std::uint32_t b) { return views_[a] < views_[b]; });
    rank_.resize(n);
    // Turns the order around: for names C, A, B the order is 1, 2, 0 and the ranks by number are
    // 2, 0, 1.
    for (std::uint32_t place = 0; place < n; ++place) rank_[order[place]] = place;
}

// Finds or creates the number of a name. Callers that go through samples in ascending order pass
// the number before, so that the next name is often found by a few steps along the next_ chain
// without hashing. The chain is a hint alone; ids_ decides whether a name is known.
std::uint32_t TaxonIndex::id(std::string_view name, std::uint32_t previous) {
    require(previous == kNone || previous < next_.size(), "the sample before must be a number of this index");
    // A marker seldom lacks more than a few samples in a row.
    constexpr int kLookAhead = 4;
    std::uint32_t at = previous == kNone ? first_ : next_[previous];
    for (int step = 0; step < kLookAhead && at != kNone; ++step, at = next_[at])
        if (views_[at] == name) return at;
    if (const auto it = ids_.find(name); it != ids_.end()) return it->second;
    const auto id = static_cast<std::uint32_t>(names_.size());
    // Views the stored string and not the argument, whose characters may be gone after the call.
    views_.push_back(names_.emplace_back(name));
    ids_.emplace(views_.back(), id);
    next_.push_back(kNone);
    // Linked in after the last of the names that follow the sample before
    // and sort below it (a few steps at most), so that samples met in
    // ascending order stand in ascending order.
    constexpr int kPlacing = 64;
    if (previous == kNone && (first_ == kNone || name < views_[first_])) {
        next_[id] = first_;
        first_ = id;
        return id;
    }
    std::uint32_t after = previous == kNone ? first_ : previous;
    // With the chain A, D and A as the sample before, C stops at D and the chain becomes A, C, D.
    // Giving up after 64 steps may leave the chain out of order, which costs speed and not
    // correctness.
    for (int step = 0; step < kPlacing && next_[after] != kNone && views_[next_[after]] < name; ++step)
        after = next_[after];
    next_[id] = next_[after];
    next_[after] = id;
    return id;
}

std::optional<std::uint32_t> TaxonIndex::find(std::string_view name) const {
    const auto it = ids_.find(name);
    if (it == ids_.end()) return std::nullopt;
    return it->second;
}

// Rows are only ever added, and go with the table: memory is cut from chunks
// one after another and never handed back on its own.
class RowArena : public std::pmr::memory_resource {
private:
    // Cut from the shared huge-page chunks of block_buffer, which are faulted
    // in as they fill (committing a whole chunk at once was slower here).
    static constexpr std::size_t kChunk = std::size_t{1} << 20;

    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        const auto misalign = [&](const char* p) {
            // The bytes to skip up to the next aligned address: 3 for an address of 8k + 5 and an
            // alignment of 8. The outer remainder turns a full alignment into 0.
            return (alignment - reinterpret_cast<std::uintptr_t>(p) % alignment) % alignment;
        };
        if (!next_ || left_ < bytes + misalign(next_)) {
            // A request larger than a chunk gets one of its own.
            const std::size_t size = std::max(kChunk, bytes + alignment);
            // What was left of the former chunk is given up. The size includes the alignment, so
            // the skip below always fits.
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
    // Arenas differ from one another, so a vector assigned from one under another arena takes the
    // elements over one by one and keeps no pointer into foreign memory.
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    std::vector<std::shared_ptr<char[]>> chunks_;
    char* next_ = nullptr;
    std::size_t left_ = 0;
};

// Held by pointer, so the arena keeps its address when the table is moved; the rows' allocators
// point to it.
struct GeneralInfo::Store {
    RowArena arena;
    TaxonIndex taxa;
    std::vector<InfoCounts> wide;  // the counts of rows that do not fit a StoredRow
};

GeneralInfo::GeneralInfo() = default;
GeneralInfo::~GeneralInfo() = default;

GeneralInfo::GeneralInfo(const GeneralInfo& other) : sites_(other.sites_) {
    // Without rows no Store is made, and sample names that were numbered without getting rows are
    // not taken over.
    if (other.genes_.empty()) return;
    // The same names under the same numbers: rows are copied as they are.
    Store& mine = store();
    mine.taxa = other.store_->taxa;
    mine.wide = other.store_->wide;
    for (const auto& [gene, rows] : other.genes_)
        genes_.emplace(gene, StoredRows(rows.begin(), rows.end(), &mine.arena));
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
    store_ = std::move(other.store_);
    sites_ = std::move(other.sites_);
    // A moved-from map need not be empty. The other table has lost its Store, so it must not keep
    // rows either.
    other.genes_.clear();
    other.sites_.clear();
    return *this;
}

GeneralInfo::Store& GeneralInfo::store() {
    if (!store_) store_ = std::make_unique<Store>();
    return *store_;
}

const TaxonIndex& GeneralInfo::taxa() const {
    static const TaxonIndex none;
    return store_ ? store_->taxa : none;
}

std::string_view GeneralInfo::taxon_name(std::uint32_t taxon) const {
    require(taxon < taxa().size(), "no such sample number in the table");
    return taxa().name(taxon);
}

std::uint32_t GeneralInfo::taxon_id(std::string_view taxon, std::uint32_t previous) {
    return store().taxa.id(taxon, previous);
}

void GeneralInfo::rank_taxa() { store().taxa.rank(); }

const InfoCounts& GeneralInfo::wide_counts(std::uint32_t index) const {
    require(store_ && index < store_->wide.size(), "a wide row must refer to counts of its table");
    return store_->wide[index];
}

GeneralInfo::StoredRow GeneralInfo::pack(const TaxonRow& row) {
    const InfoCounts& c = row.counts;
    const auto fits = [](std::int64_t v) { return v >= 0 && v < std::int64_t{kWide}; };
    // A compact row has room for three counts, so it can stand for just one sequence whose length
    // equals its nucleotides. One with 300 nucleotides, 12 missing and 120 G/C is stored as these
    // numbers; everything else goes to the wide list.
    if (c.seq_count == 1 && c.seq_len_min == c.nucleotide_count && c.seq_len_max == c.nucleotide_count &&
        fits(c.nucleotide_count) && fits(c.missing_count) && fits(c.gc_count))
        return {row.taxon, static_cast<std::uint32_t>(c.nucleotide_count), static_cast<std::uint32_t>(c.missing_count),
                static_cast<std::uint32_t>(c.gc_count)};
    auto& wide = store().wide;
    require(wide.size() < kWide, "too many rows of several sequences in one table");
    wide.push_back(c);
    // The field for missing carries the index into wide, and the value kWide in nucleotides tells
    // readers to look there. This is why fits excludes kWide itself.
    return {row.taxon, kWide, static_cast<std::uint32_t>(wide.size() - 1), 0};
}

std::optional<InfoCounts> GeneralInfo::find(const std::string& gene, const std::string& taxon) const {
    const auto g = genes_.find(gene);
    const auto id = taxa().find(taxon);
    if (g == genes_.end() || !id) return std::nullopt;
    const auto& rows = g->second;
    // Rows ascend by name and not by number, so the search compares names.
    const auto it = std::lower_bound(rows.begin(), rows.end(), taxon, [this](const StoredRow& row, const std::string& t) {
        return taxa().name(row.taxon) < t;
    });
    // lower_bound may stop at the next higher name; equal names have equal numbers, so comparing
    // numbers settles it.
    if (it == rows.end() || it->taxon != *id) return std::nullopt;
    return counts(*it);
}

std::size_t GeneralInfo::row_count() const {
    std::size_t n = 0;
    for (const auto& [gene, rows] : genes_) n += rows.size();
    return n;
}

void GeneralInfo::add(const std::string& gene, const std::string& taxon, const InfoCounts& c) {
    add_sorted(gene, {{taxon, c}});
}

void GeneralInfo::add_sorted(const std::string& gene, const GeneRows& rows) {
    std::vector<TaxonRow> numbered;
    numbered.reserve(rows.size());
    // The names must come in ascending order: merge_in relies on it, and the number of the row
    // before speeds up the lookup of the next.
    for (const auto& [taxon, counts] : rows)
        numbered.push_back({taxon_id(taxon, numbered.empty() ? TaxonIndex::kNone : numbered.back().taxon), counts});
    merge_in(gene, numbered);
}

// The numbers must come from this table's taxon_id, and the rows must ascend by sample name;
// neither is checked here.
void GeneralInfo::add_rows(const std::string& gene, std::span<const TaxonRow> rows) { merge_in(gene, rows); }

void GeneralInfo::add_sites(const std::string& gene, const SiteProfile& sites) {
    const auto [it, added] = sites_.try_emplace(gene, sites);
    if (!added) it->second = it->second.merged(sites);
}

SiteProfile GeneralInfo::sites(const std::string& gene) const {
    const auto it = sites_.find(gene);
    return it == sites_.end() ? SiteProfile() : it->second;
}

void GeneralInfo::merge_in(const std::string& gene, std::span<const TaxonRow> rows) {
    // Leaves no marker with an empty list; disjoint_taxon_groups takes the first row of each
    // marker without asking.
    if (rows.empty()) return;
    Store& mine = store();
    auto g = genes_.find(gene);
    if (g == genes_.end()) {
        StoredRows stored(&mine.arena);
        stored.reserve(rows.size());
        // The first rows of a marker are stored in the order given, so a list out of order would
        // later spoil merging and the binary search in find.
        for (const TaxonRow& row : rows) stored.push_back(pack(row));
        genes_.emplace(gene, std::move(stored));
        return;
    }
    StoredRows& old = g->second;
    // Both lists ascending by name: one merge. Equal names have equal numbers.
    const TaxonIndex& names = mine.taxa;
    StoredRows merged(&mine.arena);
    merged.reserve(old.size() + rows.size());
    auto a = old.begin();
    auto b = rows.begin();
    while (a != old.end() || b != rows.end()) {
        // Numbers are compared before names, as equal numbers settle the case without touching
        // strings. Old rows A, C and new rows B, C give A, B and the sum of both C.
        if (b == rows.end() || (a != old.end() && a->taxon != b->taxon && names.less(a->taxon, b->taxon))) {
            merged.push_back(*a++);
        } else if (a == old.end() || a->taxon != b->taxon) {
            merged.push_back(pack(*b++));
        } else {
            // A copy, because pack may grow the wide list and move its elements.
            InfoCounts sum = counts(*a);
            merge_counts(sum, b->counts);
            // A row that is already wide keeps its slot and gets the new sum there. Otherwise pack
            // decides; joining two single sequences gives a count of 2 and so a new wide slot.
            if (a->nucleotides == kWide) {
                mine.wide[a->missing] = sum;  // counts of this row alone
                merged.push_back(*a);
            } else {
                merged.push_back(pack({a->taxon, sum}));
            }
            ++a;
            ++b;
        }
    }
    // Both vectors use the same arena, so the buffer changes hands without copying. The former
    // buffer stays in the arena until the table goes.
    old = std::move(merged);
}

GeneralInfo& GeneralInfo::operator+=(const GeneralInfo& other) {
    // Adding a table to itself would change the rows being read, so it works from a copy.
    if (&other == this) return *this += GeneralInfo(other);
    // The other table's numbers turned into this table's; the order of names stays.
    constexpr auto kUnset = UINT32_MAX;
    std::vector<std::uint32_t> mine(other.taxa().size(), kUnset);
    std::vector<TaxonRow> numbered;
    for (const auto& [gene, rows] : other.genes_) {
        numbered.clear();
        for (const StoredRow& row : rows) {
            std::uint32_t& id = mine[row.taxon];
            // Looked up once per sample, at its first row; samples of the other table that have no
            // rows get no number here.
            if (id == kUnset) id = taxon_id(other.taxa().name(row.taxon));
            numbered.push_back({id, other.counts(row)});
        }
        // numbered follows the other table's order of names, which is what merge_in needs,
        // although the translated numbers may not ascend.
        merge_in(gene, numbered);
    }
    for (const auto& [gene, sites] : other.sites_) add_sites(gene, sites);
    return *this;
}

NamedReportValues GeneralInfo::total_data() const {
    const auto taxa = sums_by_taxon(*this, this->taxa().size());
    const auto genes = sums_by_gene(*this);
    const Sums all = sum_all(*this);

    std::int64_t nuc_min = 0, nuc_max = 0, markers_min = 0, markers_max = 0;
    double markers_sum = 0;
    std::size_t n_taxa = 0;
    bool first = true;
    for (const Sums& s : taxa) {
        // A number without rows would pull the minimum figures down to 0 and count as a sample.
        if (s.count == 0) continue;
        ++n_taxa;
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
    const auto n_genes = static_cast<double>(genes.size());
    // The sites of the concatenated markers: known only when every marker is aligned.
    std::optional<SiteCounts> all_sites = SiteCounts{};
    for (const auto& [gene, rows] : genes_) {
        const SiteProfile profile = this->sites(gene);
        // One marker that is not aligned makes the length of the concatenation unknown, so the
        // five site figures turn blank.
        if (!profile.aligned()) {
            all_sites.reset();
            break;
        }
        all_sites->length += profile.counts().length;
        all_sites->variable += profile.counts().variable;
        all_sites->informative += profile.counts().informative;
    }
    const std::vector<ReportValue> sites = site_values(all_sites);
    // Missing bytes are not part of nucleotides, hence the sum as the base: 90 nucleotides and 10
    // missing give 10% missing, while 45 G/C bytes give 50% of the 90.
    return {
        {"Number of markers", static_cast<std::int64_t>(genes.size())},
        {"Number of samples", static_cast<std::int64_t>(n_taxa)},
        {"Total number of nucleotides", all.nucleotides},
        {"Missing nucleotides (%)", percent(double(all.missing), double(all.nucleotides + all.missing))},
        {"GC content (%)", percent(double(all.gc), double(all.nucleotides))},
        {"Minimum number of nucleotides per sample", nuc_min},
        {"Maximum number of nucleotides per sample", nuc_max},
        {"Average number of nucleotides per sample", ratio(double(all.nucleotides), double(n_taxa))},
        {"Minimum number of markers per sample", markers_min},
        {"Maximum number of markers per sample", markers_max},
        {"Average number of markers per sample", ratio(markers_sum, double(n_taxa))},
        {"Minimum number of samples per marker", samples_min},
        {"Maximum number of samples per marker", samples_max},
        {"Average number of samples per marker", ratio(samples_sum, n_genes)},
        {"Total alignment length", sites[0]},
        {"Variable sites", sites[1]},
        {"Variable sites (%)", sites[2]},
        {"Parsimony-informative sites", sites[3]},
        {"Parsimony-informative sites (%)", sites[4]},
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
    // With rows of 500 + 20 and 480 + 0 in one marker and 300 + 0 in another, the width is 520 +
    // 300 = 820. A sample with just the 480 then has (1 - 480 / 820) * 100, about 41.5% missing
    // nucleotides.
    for (const auto& [gene, rows] : genes_) {
        std::int64_t w = 0;
        for (const auto& row : rows) {
            const InfoCounts c = counts(row);
            w = std::max(w, c.nucleotide_count + c.missing_count);
        }
        total += w;
    }
    const auto total_length = static_cast<double>(total);
    const auto n_genes = static_cast<double>(genes_.size());
    const auto sums = sums_by_taxon(*this, taxa().size());
    for (const std::uint32_t id : taxa_ascending(genes_, taxa())) {
        const Sums& s = sums[id];
        t.rows.push_back({std::string(taxa().name(id)),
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
                 "Padded to start with 1st codon position",
                 "Alignment length",
                 "Variable sites",
                 "Variable sites (%)",
                 "Parsimony-informative sites",
                 "Parsimony-informative sites (%)"};
    // Counts samples with rows and not the numbers handed out, so that unused names do not raise
    // the share of missing samples.
    const std::vector<bool> with = with_rows(genes_, taxa().size());
    const auto n_taxa = static_cast<std::size_t>(std::count(with.begin(), with.end(), true));
    auto yes_no = [](bool b) { return ReportValue(std::string(b ? "yes" : "no")); };
    for (const auto& [gene, s] : sums_by_gene(*this)) {
        std::vector<ReportValue> values = {s.count, s.nucleotides,
                                           percent(double(s.missing), double(s.nucleotides + s.missing)),
                                           percent(double(s.gc), double(s.nucleotides)),
                                           (1.0 - ratio(double(s.count), double(n_taxa))) * 100.0};
        if (auto it = gene_info.rows().find(gene); it != gene_info.rows().end()) {
            values.push_back(yes_no(it->second.mafft_realigned));
            values.push_back(yes_no(it->second.padded_length));
            values.push_back(yes_no(it->second.padded_codon_position));
        } else {
            // Three blank values for a marker without information, so that the site columns after
            // them stay in place: 5 + 3 + 5 values for 13 columns.
            values.resize(values.size() + 3);
        }
        const SiteProfile profile = sites(gene);
        for (ReportValue& v : site_values(profile.aligned() ? std::optional(profile.counts()) : std::nullopt))
            values.push_back(std::move(v));
        t.rows.push_back({gene, std::move(values)});
    }
    return t;
}

void FileTotals::add(const std::string& gene, const GeneralInfo::GeneRows& rows) {
    // A marker without rows does not count as one of the file's markers.
    if (rows.empty()) return;
    add_gene(gene);
    std::uint32_t previous = TaxonIndex::kNone;
    for (const auto& [taxon, c] : rows) {
        previous = taxon_id(taxon, previous);
        add_row(previous, c);
    }
}

void FileTotals::add_row(std::uint32_t taxon, const InfoCounts& c) {
    require(taxon < taxa_.size(), "a row of a file must name its sample by taxon_id");
    // Grown to all names known so far at once, and not by one per new sample.
    if (taxon >= has_rows_.size()) has_rows_.resize(taxa_.size());
    if (!has_rows_[taxon]) {
        has_rows_[taxon] = true;
        ++taxa_with_rows_;
    }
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
    // Union-find over sample numbers; every marker joins all of its samples.
    constexpr auto kUnmet = UINT32_MAX;
    // Samples without rows stay unmet and belong to no group.
    std::vector<std::uint32_t> parent(taxa().size(), kUnmet);
    std::vector<std::uint32_t> met;  // samples in the order met, markers and samples ascending
    // Follows parents to the root and lets the nodes passed skip a step, which keeps later
    // searches short.
    auto find = [&](std::uint32_t x) {
        while (parent[x] != x) x = parent[x] = parent[parent[x]];
        return x;
    };
    for (const auto& [gene, rows] : genes_) {
        for (const auto& row : rows)
            if (parent[row.taxon] == kUnmet) {
                parent[row.taxon] = row.taxon;
                met.push_back(row.taxon);
            }
        const std::uint32_t first = find(rows.front().taxon);
        // Hangs each sample's root below first. For that root itself this is parent[first] =
        // first, so it stays a root.
        for (const auto& row : rows) parent[find(row.taxon)] = first;
    }
    // Groups in the order their first sample was met.
    std::vector<std::uint32_t> group_of_root(taxa().size(), kUnmet);
    std::vector<std::vector<std::string>> groups;
    // Markers with samples A B, then C, then B D give the groups A B D and C: the third joins D to
    // the root of B, which is A.
    for (const std::uint32_t id : met) {
        std::uint32_t& group = group_of_root[find(id)];
        if (group == kUnmet) {
            group = static_cast<std::uint32_t>(groups.size());
            groups.emplace_back();
        }
        groups[group].emplace_back(taxa().name(id));
    }
    for (auto& g : groups) std::sort(g.begin(), g.end());
    return groups;
}

std::vector<std::pair<std::string, std::string>> GeneralInfo::unconnected_taxons() const {
    // One bit set of markers per sample: two samples overlap when theirs meet.
    const std::size_t words = (genes_.size() + 63) / 64;
    std::vector<std::uint64_t> bits(taxa().size() * words);
    std::size_t g = 0;
    for (const auto& [gene, rows] : genes_) {
        for (const auto& row : rows) bits[row.taxon * words + g / 64] |= std::uint64_t{1} << (g % 64);
        ++g;
    }
    // Ascending order makes the first name of a pair the lower one and the list itself sorted.
    const std::vector<std::uint32_t> ascending = taxa_ascending(genes_, taxa());
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        const std::uint64_t* a = &bits[ascending[i] * words];
        for (std::size_t j = i + 1; j < ascending.size(); ++j) {
            const std::uint64_t* b = &bits[ascending[j] * words];
            bool shared = false;
            for (std::size_t w = 0; w < words && !shared; ++w) shared = (a[w] & b[w]) != 0;
            if (!shared) out.emplace_back(taxa().name(ascending[i]), taxa().name(ascending[j]));
        }
    }
    return out;
}

}  // namespace seqloom
