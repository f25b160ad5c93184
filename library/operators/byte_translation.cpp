#include "library/operators/byte_translation.hpp"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/cpu_features.hpp"

#include "library/operators/cell_block.hpp"

namespace seqloom {

namespace {

constexpr std::size_t kBlock = 64;
// Beyond this many runs a table lookup per byte is cheaper.
constexpr std::size_t kMaxRuns = 6;

}  // namespace

ByteTranslation::ByteTranslation(const ByteMap& map) : map_(map) {
    for (int c = 0; c < 256;) {
        const auto from = static_cast<std::uint8_t>(c);
        const auto shift = static_cast<std::uint8_t>(map(from) - from);
        if (shift == 0) {
            ++c;
            continue;
        }
        int end = c + 1;
        while (end < 256 && end - c < 255 &&
               static_cast<std::uint8_t>(map(static_cast<std::uint8_t>(end)) - end) == shift) ++end;
        runs_.push_back({from, static_cast<std::uint8_t>(end - c), shift});
        c = end;
    }
    identity_ = runs_.empty();
    use_runs_ = runs_.size() <= kMaxRuns;
}

namespace {

// Sixteen bytes as one value (GCC/Clang vector extension; SSE2 or NEON).
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
constexpr std::size_t kLanes = kBlock / sizeof(Bytes16);

Bytes16 load(const std::uint8_t* p) {
    Bytes16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

Bytes16 splat(std::uint8_t b) { return Bytes16{} + b; }

}  // namespace

bool ByteTranslation::block_changes(const std::uint8_t* in) const {
    Bytes16 any = splat(0);
    for (const Run& r : runs_) {
        const Bytes16 first = splat(r.first), count = splat(r.count);
        for (std::size_t k = 0; k < kLanes; ++k)
            any |= reinterpret_cast<Bytes16>(load(in + k * sizeof(Bytes16)) - first < count);
    }
    std::uint64_t halves[2];
    std::memcpy(halves, &any, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

void ByteTranslation::translate_block(const std::uint8_t* in, std::uint8_t* out) const {
    Bytes16 source[kLanes], result[kLanes];
    for (std::size_t k = 0; k < kLanes; ++k) result[k] = source[k] = load(in + k * sizeof(Bytes16));
    // Each run tests the source bytes, so runs never act on each other's results.
    for (const Run& r : runs_) {
        const Bytes16 first = splat(r.first), count = splat(r.count), shift = splat(r.shift);
        for (std::size_t k = 0; k < kLanes; ++k) {
            const auto hit = reinterpret_cast<Bytes16>(source[k] - first < count);
            result[k] = (result[k] & ~hit) | ((source[k] + shift) & hit);
        }
    }
    std::memcpy(out, result, kBlock);
}

#if defined(__x86_64__)
// The first whole block at which some byte lies in one of the runs, or the
// end of the whole blocks: block_changes over 32-byte vectors.
[[gnu::target("avx2")]] std::size_t ByteTranslation::skip_unchanged_avx2(const std::uint8_t* in,
                                                                         std::size_t n) const {
    __m256i first[kMaxRuns], last[kMaxRuns];
    const std::size_t runs = runs_.size();
    for (std::size_t r = 0; r < runs; ++r) {
        first[r] = _mm256_set1_epi8(static_cast<char>(runs_[r].first));
        last[r] = _mm256_set1_epi8(static_cast<char>(runs_[r].count - 1));
    }
    std::size_t start = 0;
    for (; start + kBlock <= n; start += kBlock) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + start));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + start + 32));
        __m256i any = _mm256_setzero_si256();
        for (std::size_t r = 0; r < runs; ++r) {
            // x - first, as an unsigned byte, is at most count - 1 inside the run.
            const __m256i da = _mm256_sub_epi8(a, first[r]), db = _mm256_sub_epi8(b, first[r]);
            any = _mm256_or_si256(any, _mm256_cmpeq_epi8(_mm256_min_epu8(da, last[r]), da));
            any = _mm256_or_si256(any, _mm256_cmpeq_epi8(_mm256_min_epu8(db, last[r]), db));
        }
        if (!_mm256_testz_si256(any, any)) break;
    }
    return start;
}
#endif

std::size_t ByteTranslation::skip_unchanged(const std::uint8_t* in, std::size_t n) const {
#if defined(__x86_64__)
    if (cpu_has_avx2()) return skip_unchanged_avx2(in, n);
#endif
    std::size_t start = 0;
    while (start + kBlock <= n && !block_changes(in + start)) start += kBlock;
    return start;
}

std::size_t ByteTranslation::change_start(const std::uint8_t* in, std::size_t n) const {
    const std::size_t start = use_runs_ ? skip_unchanged(in, n) : 0;
    if (use_runs_ && start < n && n >= kBlock && start + kBlock > n) {
        // A partial block is left: the last whole block of the cell covers
        // it, and the bytes before `start` are known not to change.
        return block_changes(in + n - kBlock) ? start : n;
    }
    std::size_t i = start;
    while (i < n && map_(in[i]) == in[i]) ++i;
    if (i == n) return n;
    return use_runs_ ? start : i;
}

void ByteTranslation::translate_into(const std::uint8_t* in, std::size_t n, std::size_t start,
                                     std::uint8_t* out) const {
    if (out != in) std::memcpy(out, in, start);
    std::size_t i = start;
    // translate_block reads its whole block before it writes, so `out` may be `in`.
    if (use_runs_)
        for (; i + kBlock <= n; i += kBlock) translate_block(in + i, out + i);
    if (use_runs_ && i < n && n >= kBlock) {
        // The rest through the last whole block of the cell, keeping its new
        // part: in place, the bytes before `i` are translated already (maps
        // need not give the same byte twice).
        std::uint8_t last[kBlock];
        translate_block(in + n - kBlock, last);
        std::memcpy(out + i, last + kBlock - (n - i), n - i);
        return;
    }
    for (; i < n; ++i) out[i] = map_(in[i]);
}

void ByteTranslation::translate_in_place(std::uint8_t* bytes, std::size_t n, std::size_t start) const {
    translate_into(bytes, n, start, bytes);
}

namespace {

const std::uint8_t* bytes_of(const Cell& cell) { return reinterpret_cast<const std::uint8_t*>(cell.view().data()); }

}  // namespace

Cell ByteTranslation::apply(const Cell& cell) const {
    if (identity_ || cell.empty()) return cell;
    const std::size_t n = cell.size();
    const std::size_t start = change_start(bytes_of(cell), n);
    if (start == n) return cell;
    return Cell::build(n, [&](char* out) {
        translate_into(bytes_of(cell), n, start, reinterpret_cast<std::uint8_t*>(out));
    });
}

SequenceColumn ByteTranslation::apply(const SequenceColumn& column, bool sole_reference) const {
    if (identity_) return column;
    const std::vector<Cell>& cells = column.cells();
    if (sole_reference && column.owns_storage_alone()) {
        for (const Cell& cell : cells) {
            auto* bytes = reinterpret_cast<std::uint8_t*>(cell.bytes_to_rewrite());
            const std::size_t start = change_start(bytes, cell.size());
            if (start != cell.size()) translate_in_place(bytes, cell.size(), start);
        }
        return column;
    }
    // First find the cells that change, so that their new bytes take one allocation.
    std::vector<std::size_t> starts(cells.size());
    std::size_t total = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        starts[i] = change_start(bytes_of(cells[i]), cells[i].size());
        if (starts[i] != cells[i].size()) total += cells[i].size();
    }
    if (total == 0) return column;
    CellBlock block(total);
    std::vector<Cell> out;
    out.reserve(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const Cell& cell = cells[i];
        if (starts[i] == cell.size()) {
            out.push_back(cell);
            continue;
        }
        out.push_back(block.add(cell.size(), [&](char* p) {
            translate_into(bytes_of(cell), cell.size(), starts[i], reinterpret_cast<std::uint8_t*>(p));
        }));
    }
    return column.with_cells(std::move(out));
}

}  // namespace seqloom
