#include "library/statistics/statistics_operators.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>

#include "core/cpu_features.hpp"
#include "core/error.hpp"
#include "library/operators/basic_operators.hpp"

namespace seqloom {

namespace {

// Up to eight bytes are told apart by two 16-entry tables indexed by their low
// and high halves: member k sets bit k in its entry of both, so a byte is
// member k exactly when both entries have bit k. The missing set takes bits
// 0 to 3, G, g, C and c bits 4 to 7.
struct NibbleTables {
    std::array<std::uint8_t, 16> low{};
    std::array<std::uint8_t, 16> high{};
    std::uint8_t missing_bits = 0;
};

#if defined(__x86_64__)
// The (missing, G/C) counts of n bytes at p, 32 bytes at a time.
[[gnu::target("avx2")]] std::pair<std::int64_t, std::int64_t> count_by_nibbles(const unsigned char* p,
                                                                               std::size_t n,
                                                                               const NibbleTables& t) {
    const __m256i low = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.low.data())));
    const __m256i high =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.high.data())));
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i missing_bits = _mm256_set1_epi8(static_cast<char>(t.missing_bits));
    const __m256i gc_bits = _mm256_set1_epi8(static_cast<char>(0xF0));
    const __m256i zero = _mm256_setzero_si256();
    // Bytes that are not members are counted: a compare with zero gives -1 for them.
    __m256i others_missing = zero, others_gc = zero;
    const std::size_t whole = n / 32 * 32;
    for (std::size_t i = 0; i < whole;) {
        const std::size_t end = std::min(whole, i + 255 * 32);  // byte counters stay below 256
        __m256i block_missing = zero, block_gc = zero;
        for (; i < end; i += 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
            const __m256i bits =
                _mm256_and_si256(_mm256_shuffle_epi8(low, _mm256_and_si256(v, nibble)),
                                 _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)));
            block_missing =
                _mm256_sub_epi8(block_missing, _mm256_cmpeq_epi8(_mm256_and_si256(bits, missing_bits), zero));
            block_gc = _mm256_sub_epi8(block_gc, _mm256_cmpeq_epi8(_mm256_and_si256(bits, gc_bits), zero));
        }
        others_missing = _mm256_add_epi64(others_missing, _mm256_sad_epu8(block_missing, zero));
        others_gc = _mm256_add_epi64(others_gc, _mm256_sad_epu8(block_gc, zero));
    }
    alignas(32) std::int64_t lanes[2][4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[0]), others_missing);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[1]), others_gc);
    const auto sum = [](const std::int64_t* l) { return l[0] + l[1] + l[2] + l[3]; };
    std::int64_t missing = static_cast<std::int64_t>(whole) - sum(lanes[0]);
    std::int64_t gc = static_cast<std::int64_t>(whole) - sum(lanes[1]);
    if (whole < n && n >= 32) {
        // The last 32 bytes once more, counting only the ones not counted yet
        // (the high bits of the byte masks): sequences are short enough for
        // their ends to matter.
        const std::size_t tail = n - whole;
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + n - 32));
        const __m256i bits =
            _mm256_and_si256(_mm256_shuffle_epi8(low, _mm256_and_si256(v, nibble)),
                             _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)));
        const auto missing_members = ~static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(bits, missing_bits), zero)));
        const auto gc_members =
            ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(bits, gc_bits), zero)));
        missing += std::popcount(missing_members >> (32 - tail));
        gc += std::popcount(gc_members >> (32 - tail));
        return {missing, gc};
    }
    for (std::size_t i = whole; i < n; ++i) {
        const unsigned char c = p[i];
        const std::uint8_t b = t.low[c & 0x0F] & t.high[c >> 4];
        missing += (b & t.missing_bits) != 0;
        gc += (b & 0xF0) != 0;
    }
    return {missing, gc};
}
#endif

// Counts the bytes of a set (a gene's missing and gap symbols) and the G/C
// bytes of a text in one pass: sets of up to four bytes through half-byte
// tables where the processor has AVX2; else up to eight with compares the
// compiler vectorises (a table lookup per byte cannot be vectorised and costs
// several times more); larger sets byte by byte.
class ByteCounter {
public:
    explicit ByteCounter(std::string_view chars) {
        for (unsigned char c : chars)
            if (std::find(set_.begin(), set_.begin() + size_, c) == set_.begin() + size_) {
                if (size_ == set_.size()) {
                    wide_ = true;
                    break;
                }
                set_[size_++] = c;
            }
        for (unsigned char c : chars) table_[c] = 1;
        // Unused slots repeat a member, which changes no count.
        for (std::size_t k = size_; k < set_.size(); ++k) set_[k] = size_ ? set_[0] : 0;
        nibbles_ok_ = !wide_ && size_ <= 4;
        if (nibbles_ok_) {
            auto enter = [&](unsigned char c, int bit) {
                nibbles_.low[c & 0x0F] |= static_cast<std::uint8_t>(1u << bit);
                nibbles_.high[c >> 4] |= static_cast<std::uint8_t>(1u << bit);
            };
            for (std::size_t k = 0; k < size_; ++k) enter(set_[k], static_cast<int>(k));
            const unsigned char gc[] = {'G', 'g', 'C', 'c'};
            for (int k = 0; k < 4; ++k) enter(gc[k], 4 + k);
            nibbles_.missing_bits = static_cast<std::uint8_t>((1u << size_) - 1);
        }
    }

    // The bytes of this set and the G/C bytes (either case), in one pass.
    std::pair<std::int64_t, std::int64_t> count_with_gc(std::string_view text) const {
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        std::int64_t total = 0, gc = 0;
        if (wide_ || size_ == 0) {
            for (unsigned char c : text) {
                total += table_[c];
                gc += (c | 0x20) == 'g' || (c | 0x20) == 'c';
            }
            return {total, gc};
        }
#if defined(__x86_64__)
        if (nibbles_ok_ && cpu_has_avx2()) return count_by_nibbles(p, text.size(), nibbles_);
#endif
        // As many compares per byte as the set has members.
        switch (size_) {
            case 1: return count_vectorised<1>(p, text.size());
            case 2: return count_vectorised<2>(p, text.size());
            case 3: return count_vectorised<3>(p, text.size());
            case 4: return count_vectorised<4>(p, text.size());
            case 5: return count_vectorised<5>(p, text.size());
            case 6: return count_vectorised<6>(p, text.size());
            case 7: return count_vectorised<7>(p, text.size());
            default: return count_vectorised<8>(p, text.size());
        }
    }

private:
    template <std::size_t Members>
    std::pair<std::int64_t, std::int64_t> count_vectorised(const unsigned char* p, std::size_t size) const {
        std::array<unsigned char, Members> set;
        std::copy_n(set_.begin(), Members, set.begin());
        std::int64_t total = 0, gc = 0;
        // Blocks of 255 bytes so that byte-wide accumulators cannot overflow.
        for (std::size_t i = 0; i < size;) {
            const std::size_t end = std::min(size, i + 255);
            unsigned char block = 0, block_gc = 0;
            for (; i < end; ++i) {
                const unsigned char c = p[i];
                unsigned char hit = 0;
                for (std::size_t k = 0; k < Members; ++k) hit |= static_cast<unsigned char>(c == set[k]);
                const auto folded = static_cast<unsigned char>(c | 0x20);
                block = static_cast<unsigned char>(block + hit);
                block_gc = static_cast<unsigned char>(block_gc + static_cast<unsigned char>(folded == 'g') +
                                                      static_cast<unsigned char>(folded == 'c'));
            }
            total += block;
            gc += block_gc;
        }
        return {total, gc};
    }

    std::array<unsigned char, 8> set_{};
    NibbleTables nibbles_;
    bool nibbles_ok_ = false;
    std::size_t size_ = 0;
    bool wide_ = false;
    std::array<std::uint8_t, 256> table_{};
};

}  // namespace

namespace {

// Calls visit(position, taxon, counts) for every sequence of a gene, in
// column order. Samples are named by their keys merged with "_" (as
// OpIndexMerge names them); counts are empty (SeqCount 0) without nucleotides.
template <typename Visit>
void measure_each(const GeneSeries& gene, Visit&& visit) {
    const SequenceColumn& column = *gene.series;
    const ByteCounter missing(gene.missing + gene.gap);
    std::string joined;
    for (std::size_t i = 0; i < column.size(); ++i) {
        const std::string_view s = column.sequence(i);
        const auto [n_missing, n_gc] = missing.count_with_gc(s);
        const auto nucleotides = static_cast<std::int64_t>(s.size()) - n_missing;
        const SampleKey& key = column.key(i);
        std::string_view taxon;
        if (key.size() == 1) {
            if (key[0]) taxon = *key[0];
        } else {
            joined = join_key(key, "_");
            taxon = joined;
        }
        visit(i, taxon, nucleotides > 0 ? GeneralInfo::measure(nucleotides, n_missing, n_gc) : InfoCounts{});
    }
}

// Puts the rows of a gene in ascending order of sample name (files usually
// list their samples in order already), fails on a sample named twice and
// drops the samples without nucleotides.
template <typename Row, typename NameOf, typename CountsOf>
void finish_rows(std::vector<Row>& rows, NameOf name_of, CountsOf counts_of, const std::string& gene) {
    const auto by_taxon = [&](const Row& a, const Row& b) { return name_of(a) < name_of(b); };
    if (!std::is_sorted(rows.begin(), rows.end(), by_taxon)) std::sort(rows.begin(), rows.end(), by_taxon);
    for (std::size_t i = 1; i < rows.size(); ++i)
        if (name_of(rows[i]) == name_of(rows[i - 1]))
            throw KeyError("Duplicate sample " + std::string(name_of(rows[i])) + " in gene " + gene);
    std::erase_if(rows, [&](const Row& r) { return counts_of(r).seq_count == 0; });
}

}  // namespace

GenePtr OpGeneralInfo::call(const GenePtr& gene) {
    rows_.clear();
    measure_each(*gene, [this](std::size_t, std::string_view taxon, const InfoCounts& counts) {
        rows_.push_back({table_.taxon_id(taxon, rows_.empty() ? TaxonIndex::kNone : rows_.back().taxon), counts});
    });
    finish_rows(
        rows_, [this](const TaxonRow& r) -> const std::string& { return table_.taxon_name(r.taxon); },
        [](const TaxonRow& r) -> const InfoCounts& { return r.counts; }, gene->name());
    table_.add_rows(gene->name(), rows_);
    return gene;
}

GeneralInfo::GeneRows OpGeneralInfo::measure(const GeneSeries& gene) {
    GeneralInfo::GeneRows rows;
    rows.reserve(gene.series->size());
    measure_each(gene, [&rows](std::size_t, std::string_view taxon, const InfoCounts& counts) {
        rows.emplace_back(std::string(taxon), counts);
    });
    using Row = std::pair<std::string, InfoCounts>;
    finish_rows(
        rows, [](const Row& r) -> const std::string& { return r.first; },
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
    const bool plain_names = std::all_of(column.keys().begin(), column.keys().end(),
                                         [](const SampleKey& key) { return key.size() == 1 && key[0]; });
    if (!plain_names) {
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
    const ByteCounter missing(gene.missing + gene.gap);
    bool counted = false;
    for (std::size_t i = 0; i < column.size(); ++i) {
        const std::string_view s = column.sequence(i);
        const auto [n_missing, n_gc] = missing.count_with_gc(s);
        const auto nucleotides = static_cast<std::int64_t>(s.size()) - n_missing;
        if (nucleotides <= 0) continue;
        if (!counted) totals.add_gene(gene.name());
        counted = true;
        totals.add_row(ids_[i], GeneralInfo::measure(nucleotides, n_missing, n_gc));
    }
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
