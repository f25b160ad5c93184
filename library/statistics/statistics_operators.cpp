#include "library/statistics/statistics_operators.hpp"

#include <algorithm>
#include <utility>

#include "core/error.hpp"
#include "library/operators/basic_operators.hpp"
#include "library/statistics/byte_counter.hpp"

namespace seqloom {

namespace {

// Asks for the first bytes of a row to be brought into the cache.
void prefetch_row(std::string_view row) {
    constexpr std::size_t kLine = 64, kAhead = 2048;
    const std::size_t n = std::min(row.size(), kAhead);
    for (std::size_t at = 0; at < n; at += kLine) __builtin_prefetch(row.data() + at);
}

// Calls visit(taxon, counts, sequence) for every sequence of a marker, in
// column order. Samples are named by their keys merged with "_" (as
// OpIndexMerge names them); counts are empty (SeqCount 0) without nucleotides.
// `count(counter, sequence)` gives a sequence's (missing, G/C) counts; with
// `reads_rows` false it does not read the sequence's bytes, and they are not
// fetched ahead.
template <typename Visit, typename Count>
void measure_each(const GeneSeries& gene, Visit&& visit, Count&& count, bool reads_rows = true) {
    const SequenceColumn& column = *gene.series;
    const ByteCounter missing(gene.missing + gene.gap);
    std::string joined;
    for (std::size_t i = 0; i < column.size(); ++i) {
        const std::string_view s = column.sequence(i);
        // Rows lie apart in memory, and a marker's rows have mostly left the
        // cache by the time they are measured: the next one, and its sample
        // key, are asked for while this one is counted.
        if (reads_rows && i + 1 < column.size()) {
            prefetch_row(column.sequence(i + 1));
            __builtin_prefetch(column.key(i + 1).data());
        }
        const auto [n_missing, n_gc] = count(missing, s);
        const auto nucleotides = static_cast<std::int64_t>(s.size()) - n_missing;
        const SampleKey& key = column.key(i);
        std::string_view taxon;
        if (key.size() == 1) {
            if (key[0]) taxon = *key[0];
        } else {
            joined = join_key(key, "_");
            taxon = joined;
        }
        visit(taxon, nucleotides > 0 ? GeneralInfo::measure(nucleotides, n_missing, n_gc) : InfoCounts{}, s);
    }
}

template <typename Visit>
void measure_each(const GeneSeries& gene, Visit&& visit) {
    measure_each(gene, std::forward<Visit>(visit),
                 [](const ByteCounter& counter, std::string_view s) { return counter.count_with_gc(s); });
}

// Whether every sample of a column is named by a plain one-level key.
bool plain_names(const SequenceColumn& column) {
    return std::all_of(column.keys().begin(), column.keys().end(),
                       [](const SampleKey& key) { return key.size() == 1 && key[0]; });
}

// Puts the rows of a marker in ascending order of sample name (files usually
// list their samples in order already), fails on a sample named twice and
// drops the samples without nucleotides. `by_taxon` orders two rows by
// sample name, `same_taxon` tells whether they name the same sample.
template <typename Row, typename ByTaxon, typename SameTaxon, typename NameOf, typename CountsOf>
void finish_rows(std::vector<Row>& rows, ByTaxon by_taxon, SameTaxon same_taxon, NameOf name_of, CountsOf counts_of,
                 const std::string& gene) {
    if (!std::is_sorted(rows.begin(), rows.end(), by_taxon)) std::sort(rows.begin(), rows.end(), by_taxon);
    for (std::size_t i = 1; i < rows.size(); ++i)
        if (same_taxon(rows[i], rows[i - 1]))
            throw KeyError("Duplicate sample " + std::string(name_of(rows[i])) + " in gene " + gene);
    std::erase_if(rows, [&](const Row& r) { return counts_of(r).seq_count == 0; });
}

}  // namespace

GenePtr OpGeneralInfo::call(const GenePtr& gene) {
    rows_.clear();
    sites_.clear();
    // The sites are counted in the same pass over each row as its bytes.
    measure_each(
        *gene,
        [this](std::string_view taxon, const InfoCounts& counts, std::string_view) {
            rows_.push_back(
                {table_.taxon_id(taxon, rows_.empty() ? TaxonIndex::kNone : rows_.back().taxon), counts});
        },
        [this](const ByteCounter& counter, std::string_view s) { return sites_.add_counting(s, counter); });
    SiteProfile sites = sites_.finish();
    // Samples by number: one name has one number, and ranked names order
    // by their ranks.
    if (!rows_.empty()) table_.rank_taxa();
    finish_rows(
        rows_, [this](const TaxonRow& a, const TaxonRow& b) { return table_.taxon_less(a.taxon, b.taxon); },
        [](const TaxonRow& a, const TaxonRow& b) { return a.taxon == b.taxon; },
        [this](const TaxonRow& r) { return table_.taxon_name(r.taxon); },
        [](const TaxonRow& r) -> const InfoCounts& { return r.counts; }, gene->name());
    table_.add_rows(gene->name(), rows_);
    // The sites of a marker that the reports show: one with a row.
    if (!rows_.empty()) table_.add_sites(gene->name(), sites);
    return gene;
}

GeneralInfo::GeneRows OpGeneralInfo::measure(const GeneSeries& gene) {
    GeneralInfo::GeneRows rows;
    rows.reserve(gene.series->size());
    measure_each(gene, [&rows](std::string_view taxon, const InfoCounts& counts, std::string_view) {
        rows.emplace_back(std::string(taxon), counts);
    });
    using Row = std::pair<std::string, InfoCounts>;
    finish_rows(
        rows, [](const Row& a, const Row& b) { return a.first < b.first; },
        [](const Row& a, const Row& b) { return a.first == b.first; }, [](const Row& r) { return std::string_view(r.first); },
        [](const Row& r) -> const InfoCounts& { return r.second; }, gene.name());
    return rows;
}

GenePtr OpGeneralInfoPerFile::call(const GenePtr& gene) {
    require(gene->stream != nullptr, "a gene measured per file must carry its stream");
    const std::uint64_t id = gene->stream->id;
    auto it = std::find_if(streams_.begin(), streams_.end(), [&](const PerStream& s) { return s.id == id; });
    if (it == streams_.end()) {
        streams_.push_back({id, gene->stream->source, FileTotals()});
        it = std::prev(streams_.end());
    }
    add(it->totals, *gene);
    return gene;
}

void OpGeneralInfoPerFile::add(FileTotals& totals, const GeneSeries& gene) {
    const SequenceColumn& column = *gene.series;
    if (!plain_names(column)) {
        totals.add(gene.name(), OpGeneralInfo::measure(gene));
        return;
    }
    // Every sample numbered first: a repeated one fails (in measure, with its
    // message) before anything is summed.
    const std::uint64_t serial = ++genes_seen_;
    ids_.clear();
    for (const SampleKey& key : column.keys()) {
        const std::uint32_t id = totals.taxon_id(*key[0], ids_.empty() ? TaxonIndex::kNone : ids_.back());
        if (id >= seen_in_.size()) seen_in_.resize(id + 1, 0);
        if (seen_in_[id] == serial) (void)OpGeneralInfo::measure(gene);
        seen_in_[id] = serial;
        ids_.push_back(id);
    }
    std::size_t i = 0;
    bool counted = false;
    const auto visit = [&](std::string_view, const InfoCounts& counts, std::string_view) {
        const std::uint32_t id = ids_[i++];
        if (counts.seq_count == 0) return;
        if (!counted) totals.add_gene(gene.name());
        counted = true;
        totals.add_row(id, counts);
    };
    if (const std::optional<RowCounts> rows = take_counted(gene)) {
        std::size_t row = 0;
        measure_each(
            gene, visit, [&](const ByteCounter&, std::string_view) { return (*rows)[row++]; }, false);
        return;
    }
    measure_each(gene, visit);
}

void OpGeneralInfoPerFile::count_parsed(const GeneSeries& gene) {
    if (!gene.series || !plain_names(*gene.series)) return;
    const SequenceColumn& column = *gene.series;
    Counted counted{gene.missing + gene.gap, {}};
    const ByteCounter counter(counted.symbols);
    counted.counts.reserve(column.size());
    for (std::size_t i = 0; i < column.size(); ++i) counted.counts.push_back(counter.count_with_gc(column.sequence(i)));
    counted_.put(column, std::move(counted));
}

std::optional<OpGeneralInfoPerFile::RowCounts> OpGeneralInfoPerFile::take_counted(const GeneSeries& gene) {
    if (!gene.series) return std::nullopt;
    std::optional<Counted> counted = counted_.take(*gene.series);
    if (!counted || counted->symbols != gene.missing + gene.gap || counted->counts.size() != gene.series->size())
        return std::nullopt;
    return std::move(counted->counts);
}

std::vector<FileGeneralInfo> OpGeneralInfoPerFile::file_infos() const {
    std::vector<FileGeneralInfo> out;
    for (const auto& s : streams_) {
        FileGeneralInfo info;
        if (s.source) {
            info.filename = s.source->path.filename().string();
            info.file_format = s.source->format;
        }
        info.totals = s.totals;
        out.push_back(std::move(info));
    }
    return out;
}

ReportTable OpGeneralInfoPerFile::get_info() const { return GeneralInfo::by_input_file(file_infos()); }

GenePtr OpGeneralInfoPerGene::call(const GenePtr& gene) {
    auto flag = [&](const char* tag) {
        const Value v = gene->tags.get(tag);
        return v.type() == ValueType::Bool && v.as_bool();
    };
    gene_info_.set(gene->name(), {flag("MafftRealigned"), flag("PaddedLength"), flag("PaddedCodonPosition")});
    return gene;
}

GenePtr OpGeneralInfoTagMafftRealigned::call(const GenePtr& gene) {
    return OpTagSet("MafftRealigned", true).call(gene);
}

GenePtr OpGeneralInfoTagPaddedLength::call(const GenePtr& gene) {
    const auto& column = *gene->series;
    return OpTagSet("PaddedLength", column.max_length() != column.min_length()).call(gene);
}

GenePtr OpGeneralInfoTagPaddedCodonPosition::call(const GenePtr& gene) {
    const int frame = to_int(gene->reading_frame);
    return OpTagSet("PaddedCodonPosition", !(frame == 0 || frame == 1 || frame == -1)).call(gene);
}

}  // namespace seqloom
