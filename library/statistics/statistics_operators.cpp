#include "library/statistics/statistics_operators.hpp"

#include <algorithm>
#include <array>

#include "core/error.hpp"
#include "library/operators/basic_operators.hpp"

namespace seqloom {

namespace {

// Up to eight distinct bytes, counted with compares the compiler vectorises;
// a table lookup per byte cannot be vectorised and costs several times more.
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
        return has_avx2() ? count_avx2<Members>(p, size, set) : count_plain<Members>(p, size, set);
    }

    static bool has_avx2() {
        static const bool yes = __builtin_cpu_supports("avx2");
        return yes;
    }

    template <std::size_t Members>
    [[gnu::always_inline]] static inline std::pair<std::int64_t, std::int64_t> count_body(
        const unsigned char* p, std::size_t size, const std::array<unsigned char, Members>& set) {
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

    // The same loop compiled twice: for every x86-64 processor, and with the
    // 32-byte compares of processors that have them.
    template <std::size_t Members>
    [[gnu::target("avx2")]] static std::pair<std::int64_t, std::int64_t> count_avx2(
        const unsigned char* p, std::size_t size, const std::array<unsigned char, Members>& set) {
        return count_body<Members>(p, size, set);
    }
    template <std::size_t Members>
    static std::pair<std::int64_t, std::int64_t> count_plain(const unsigned char* p, std::size_t size,
                                                             const std::array<unsigned char, Members>& set) {
        return count_body<Members>(p, size, set);
    }

    std::array<unsigned char, 8> set_{};
    std::size_t size_ = 0;
    bool wide_ = false;
    std::array<std::uint8_t, 256> table_{};
};

}  // namespace

GenePtr OpGeneralInfo::call(const GenePtr& gene) {
    // Samples are named by their keys merged with "_" (as OpIndexMerge names them).
    const SequenceColumn& column = *gene->series;
    const ByteCounter missing(gene->missing + gene->gap);
    std::vector<std::pair<std::string, InfoCounts>> rows;
    rows.reserve(column.size());
    for (std::size_t i = 0; i < column.size(); ++i) {
        const std::string_view s = column.sequence(i);
        const auto [n_missing, n_gc] = missing.count_with_gc(s);
        const auto nucleotides = static_cast<std::int64_t>(s.size()) - n_missing;
        const SampleKey& key = column.key(i);
        std::string taxon = key.size() == 1 ? key[0].value_or("") : join_key(key, "_");
        rows.emplace_back(std::move(taxon), nucleotides > 0 ? GeneralInfo::measure(nucleotides, n_missing, n_gc)
                                                            : InfoCounts{});
    }
    const auto by_taxon = [](const auto& a, const auto& b) { return a.first < b.first; };
    // Files usually list their samples in order already.
    if (!std::is_sorted(rows.begin(), rows.end(), by_taxon)) std::sort(rows.begin(), rows.end(), by_taxon);
    for (std::size_t i = 1; i < rows.size(); ++i)
        if (rows[i].first == rows[i - 1].first)
            throw KeyError("Duplicate sample " + rows[i].first + " in gene " + gene->name());
    // Only samples with nucleotides leave a row.
    std::erase_if(rows, [](const auto& r) { return r.second.seq_count == 0; });
    table_.add_sorted(gene->name(), std::move(rows));
    return gene;
}

GenePtr OpGeneralInfoPerFile::call(const GenePtr& gene) {
    require(gene->stream != nullptr, "a gene measured per file must carry its stream");
    const std::uint64_t id = gene->stream->id;
    auto it = std::find_if(streams_.begin(), streams_.end(), [&](const PerStream& s) { return s.id == id; });
    if (it == streams_.end()) {
        streams_.push_back({id, gene->stream->source, OpGeneralInfo()});
        it = std::prev(streams_.end());
    }
    it->op.call(gene);
    return gene;
}

std::vector<FileGeneralInfo> OpGeneralInfoPerFile::file_infos() const {
    std::vector<FileGeneralInfo> out;
    for (const auto& s : streams_) {
        FileGeneralInfo info;
        if (s.source) {
            info.filename = s.source->path.filename().string();
            info.file_format = s.source->format;
        }
        info.table = &s.op.table();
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
