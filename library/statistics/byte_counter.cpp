/*
 * Counts, in one pass over a text, the bytes that belong to a set fixed at construction and, on
 * request, the G/C bytes. The constructor notes the fastest path the processor has; the public
 * calls check the path, then choose a loop compiled for a number of members. Sets that
 * SmallByteSet cannot take go byte by byte through table_ instead. The AVX2 and the portable loop
 * add hits in byte-wide counters and must empty them into 64-bit totals at least every 255 steps.
 * Counting changes no state of the counter.
 */
#include "library/statistics/byte_counter.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <bit>

#include "core/byte_hits.hpp"
#include "core/cpu_features.hpp"
#include "core/error.hpp"

namespace seqloom {

#if defined(__x86_64__)
namespace {

// -1 in the G/C bytes, either case: folded to lower case (| 0x20), only 'G'
// and 'g', 'C' and 'c' become 'g' and 'c'. `g` and `c` hold those two
// letters in every byte.
[[gnu::target("avx2")]] inline __m256i gc_hits(__m256i v, __m256i fold, __m256i g, __m256i c) {
    const __m256i folded = _mm256_or_si256(v, fold);
    return _mm256_or_si256(_mm256_cmpeq_epi8(folded, g), _mm256_cmpeq_epi8(folded, c));
}

}  // namespace

// bench_byte_counting (64 MB, two members): 32.9 GB/s here, 25.7 GB/s with
// G/C, against 9.1 and 9.3 GB/s by the portable loop, in one run.
template <std::size_t Members, bool Gc>
[[gnu::target("avx2")]] std::pair<std::int64_t, std::int64_t> ByteCounter::count_avx2(
    const unsigned char* p, std::size_t n, const std::array<unsigned char, 8>& set) {
    __m256i members[Members];
    for (std::size_t k = 0; k < Members; ++k) members[k] = _mm256_set1_epi8(static_cast<char>(set[k]));
    const __m256i fold = _mm256_set1_epi8(0x20), g = _mm256_set1_epi8('g'), c = _mm256_set1_epi8('c');
    const __m256i zero = _mm256_setzero_si256();
    __m256i totals = zero, totals_gc = zero;
    // For n = 70 this is 64, which leaves a tail of 6 bytes.
    const std::size_t whole = n / 32 * 32;
    for (std::size_t i = 0; i < whole;) {
        const std::size_t end = std::min(whole, i + 255 * 32);  // byte counters stay below 256
        __m256i block = zero, block_gc = zero;
        for (; i < end; i += 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
            // A hit is a byte of -1, so subtracting the mask adds one to that byte's counter.
            // Repeated members cannot count twice, because the compares are joined by OR before.
            block = _mm256_sub_epi8(block, byte_hits::members<Members>(v, members));
            if constexpr (Gc) block_gc = _mm256_sub_epi8(block_gc, gc_hits(v, fold, g, c));
        }
        // The sum of absolute differences from zero adds up each group of eight byte counters into
        // a 64-bit lane, at most 8 * 255 = 2040 per block.
        totals = _mm256_add_epi64(totals, _mm256_sad_epu8(block, zero));
        if constexpr (Gc) totals_gc = _mm256_add_epi64(totals_gc, _mm256_sad_epu8(block_gc, zero));
    }
    alignas(32) std::int64_t lanes[2][4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[0]), totals);
    // Without Gc, totals_gc is still zero, so the second number returned is 0.
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[1]), totals_gc);
    const auto sum = [](const std::int64_t* l) { return l[0] + l[1] + l[2] + l[3]; };
    std::int64_t count = sum(lanes[0]), gc = sum(lanes[1]);
    // At least 32 bytes are needed so that the load below does not start before p.
    if (whole < n && n >= 32) {
        // The last 32 bytes once more, counting only the ones not counted yet
        // (the high bits of the byte masks): sequences are short enough for
        // their ends to matter.
        const std::size_t tail = n - whole;
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + n - 32));
        const auto found = static_cast<std::uint32_t>(_mm256_movemask_epi8(byte_hits::members<Members>(v, members)));
        // With n = 70 the load covers bytes 38 to 69, and bits 0 to 25 stand for bytes already
        // counted; shifting by 32 - 6 = 26 leaves the six new ones. The tail is 1 to 31 here, so
        // the shift stays below the 32 bits of the mask.
        count += std::popcount(found >> (32 - tail));
        if constexpr (Gc) {
            const auto found_gc = static_cast<std::uint32_t>(_mm256_movemask_epi8(gc_hits(v, fold, g, c)));
            gc += std::popcount(found_gc >> (32 - tail));
        }
        return {count, gc};
    }
    // Counts whole texts shorter than 32 bytes; when n is a multiple of 32 it has nothing to do.
    for (std::size_t i = whole; i < n; ++i) {
        bool hit = false;
        for (std::size_t k = 0; k < Members; ++k) hit |= p[i] == set[k];
        count += hit;
        if constexpr (Gc) gc += (p[i] | 0x20) == 'g' || (p[i] | 0x20) == 'c';
    }
    return {count, gc};
}
#endif

ByteCounter::ByteCounter(std::string_view chars) : set_(chars) {
    // Marks membership and does not count occurrences, so a character given twice still counts
    // once per byte of text.
    for (unsigned char c : chars) table_[c] = 1;
    if (has_path(CountingPath::Avx2)) fastest_ = CountingPath::Avx2;
}

bool ByteCounter::has_path(CountingPath path) {
    switch (path) {
        case CountingPath::Portable: return true;
        case CountingPath::Avx2: return cpu_has_avx2();
    }
    return false;
}

std::pair<std::int64_t, std::int64_t> ByteCounter::count_with_gc(std::string_view text) const {
    return count_with_gc(text, fastest_);
}

std::pair<std::int64_t, std::int64_t> ByteCounter::count_with_gc(std::string_view text, CountingPath path) const {
    require(has_path(path), "a byte counter can only count by a path the processor has");
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    // Covers the empty set as well: the table is then all zeros and just the G/C bytes are
    // counted.
    if (!set_.usable()) {
        std::int64_t total = 0, gc = 0;
        for (unsigned char c : text) {
            total += table_[c];
            gc += (c | 0x20) == 'g' || (c | 0x20) == 'c';
        }
        return {total, gc};
    }
#if defined(__x86_64__)
    if (path == CountingPath::Avx2) return count_by_avx2<true>(p, text.size());
#endif
    // As many compares per byte as the set has members.
    switch (set_.size()) {
        case 1: return count_portable<1>(p, text.size());
        case 2: return count_portable<2>(p, text.size());
        case 3: return count_portable<3>(p, text.size());
        case 4: return count_portable<4>(p, text.size());
        case 5: return count_portable<5>(p, text.size());
        case 6: return count_portable<6>(p, text.size());
        case 7: return count_portable<7>(p, text.size());
        default: return count_portable<8>(p, text.size());
    }
}

std::int64_t ByteCounter::count(std::string_view text) const { return count(text, fastest_); }

std::int64_t ByteCounter::count(std::string_view text, CountingPath path) const {
    require(has_path(path), "a byte counter can only count by a path the processor has");
#if defined(__x86_64__)
    // A set that is not usable has no members to broadcast and must not reach count_by_avx2; it
    // falls through to the table loop, whose G/C count is dropped.
    if (path == CountingPath::Avx2 && set_.usable())
        return count_by_avx2<false>(reinterpret_cast<const unsigned char*>(text.data()), text.size()).first;
#endif
    return count_with_gc(text, path).first;
}

#if defined(__x86_64__)
template <bool Gc>
std::pair<std::int64_t, std::int64_t> ByteCounter::count_by_avx2(const unsigned char* p, std::size_t n) const {
    switch (set_.size()) {
        case 1: return count_avx2<1, Gc>(p, n, set_.padded());
        case 2: return count_avx2<2, Gc>(p, n, set_.padded());
        case 3: return count_avx2<3, Gc>(p, n, set_.padded());
        case 4: return count_avx2<4, Gc>(p, n, set_.padded());
        // Takes sets of five to eight members: some compares may be spare, but the OR keeps the
        // result right.
        default: return count_avx2<8, Gc>(p, n, set_.padded());  // unused slots repeat a member
    }
}
#endif

template <std::size_t Members>
std::pair<std::int64_t, std::int64_t> ByteCounter::count_portable(const unsigned char* p, std::size_t size) const {
    std::array<unsigned char, Members> set;
    std::copy_n(set_.padded().begin(), Members, set.begin());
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
            // hit is 0 or 1 however many members compare equal, and a folded byte cannot be both g
            // and c, so both counters grow by at most one per step and reach 255 at most.
            block = static_cast<unsigned char>(block + hit);
            block_gc = static_cast<unsigned char>(block_gc + static_cast<unsigned char>(folded == 'g') +
                                                  static_cast<unsigned char>(folded == 'c'));
        }
        total += block;
        gc += block_gc;
    }
    return {total, gc};
}

}  // namespace seqloom
