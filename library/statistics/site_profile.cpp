#include "library/statistics/site_profile.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>

#include "core/error.hpp"
#include "core/sequence_column.hpp"

namespace seqloom {

namespace {

// The state bit of every byte value.
constexpr std::array<std::uint8_t, 256> kStates = [] {
    std::array<std::uint8_t, 256> t{};
    for (const char c : {'A', 'a'}) t[static_cast<unsigned char>(c)] = SiteProfile::kA;
    for (const char c : {'C', 'c'}) t[static_cast<unsigned char>(c)] = SiteProfile::kC;
    for (const char c : {'G', 'g'}) t[static_cast<unsigned char>(c)] = SiteProfile::kG;
    for (const char c : {'T', 't', 'U', 'u'}) t[static_cast<unsigned char>(c)] = SiteProfile::kT;
    return t;
}();

// A state met again moves up to the "twice" half of its column.
inline std::uint8_t add_state(std::uint8_t column, std::uint8_t state) {
    return static_cast<std::uint8_t>(column | state | ((column & state) << 4));
}

void add_portable(std::uint8_t* profile, const unsigned char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) profile[i] = add_state(profile[i], kStates[p[i]]);
}

#if defined(__x86_64__)
// 32 columns a step. Folded to lower case (| 0x20), the states are the bytes
// 0x61, 0x63, 0x67 (a, c, g) and 0x74, 0x75 (t, u): their low halves index a
// table for the high half 6 and one for the high half 7; no other byte folds
// onto them.
[[gnu::target("avx2")]] void add_avx2(std::uint8_t* profile, const unsigned char* p, std::size_t n) {
    constexpr char A = SiteProfile::kA, C = SiteProfile::kC, G = SiteProfile::kG, T = SiteProfile::kT;
    const __m256i row6 = _mm256_setr_epi8(0, A, 0, C, 0, 0, 0, G, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                          0, A, 0, C, 0, 0, 0, G, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i row7 = _mm256_setr_epi8(0, 0, 0, 0, T, T, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                          0, 0, 0, 0, T, T, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i fold = _mm256_set1_epi8(0x20);
    const __m256i six = _mm256_set1_epi8(6);
    const __m256i seven = _mm256_set1_epi8(7);
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i v = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)), fold);
        const __m256i low = _mm256_and_si256(v, nibble);
        const __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
        const __m256i states =
            _mm256_or_si256(_mm256_and_si256(_mm256_shuffle_epi8(row6, low), _mm256_cmpeq_epi8(high, six)),
                            _mm256_and_si256(_mm256_shuffle_epi8(row7, low), _mm256_cmpeq_epi8(high, seven)));
        auto* at = reinterpret_cast<__m256i*>(profile + i);
        const __m256i old = _mm256_loadu_si256(at);
        // The states met before have no bits above 3: shifting 16-bit lanes
        // by 4 moves nothing across bytes.
        const __m256i again = _mm256_slli_epi16(_mm256_and_si256(old, states), 4);
        _mm256_storeu_si256(at, _mm256_or_si256(_mm256_or_si256(old, states), again));
    }
    add_portable(profile + i, p + i, n - i);
}
#endif

SiteCounts count(const std::vector<std::uint8_t>& columns) {
    SiteCounts c;
    c.length = static_cast<std::int64_t>(columns.size());
    for (const std::uint8_t column : columns) {
        c.variable += std::popcount(static_cast<unsigned>(column & 0x0F)) >= 2;
        c.informative += std::popcount(static_cast<unsigned>(column >> 4)) >= 2;
    }
    return c;
}

}  // namespace

SiteProfile::SiteProfile(std::vector<std::uint8_t> columns)
    : counts_(count(columns)), columns_(std::make_shared<const std::vector<std::uint8_t>>(std::move(columns))) {}

SiteProfile SiteProfile::of(const SequenceColumn& column) {
    return of(column, ByteCounter::has_path(CountingPath::Avx2) ? CountingPath::Avx2 : CountingPath::Portable);
}

SiteProfile SiteProfile::of(const SequenceColumn& column, CountingPath path) {
    std::vector<std::string_view> sequences;
    sequences.reserve(column.size());
    for (std::size_t i = 0; i < column.size(); ++i) sequences.push_back(column.sequence(i));
    return of(sequences, path);
}

SiteProfile SiteProfile::of(const std::vector<std::string_view>& sequences, CountingPath path) {
    require(ByteCounter::has_path(path), "sites can only be counted by a path the processor has");
    std::size_t length = 0;
    bool first = true;
    for (const std::string_view s : sequences) {
        if (s.empty()) continue;
        if (!first && s.size() != length) return {};
        length = s.size();
        first = false;
    }
    std::vector<std::uint8_t> columns(length, 0);
    // Sequences are rows: each adds a block of columns at a time, so that the
    // block's states stay in the first-level cache while every row passes.
    constexpr std::size_t kBlock = 8192;
    for (std::size_t from = 0; from < length; from += kBlock) {
        const std::size_t n = std::min(kBlock, length - from);
        for (const std::string_view s : sequences) {
            if (s.empty()) continue;
            const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + from;
#if defined(__x86_64__)
            if (path == CountingPath::Avx2) {
                add_avx2(columns.data() + from, p, n);
                continue;
            }
#endif
            add_portable(columns.data() + from, p, n);
        }
    }
    return SiteProfile(std::move(columns));
}

SiteProfile SiteProfile::merged(const SiteProfile& other) const {
    if (!aligned() || !other.aligned() || columns_->size() != other.columns_->size()) return {};
    std::vector<std::uint8_t> columns(columns_->size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const unsigned a = (*columns_)[i], b = (*other.columns_)[i];
        // Met once on each side is met twice together.
        const unsigned twice = (a >> 4) | (b >> 4) | (a & b & 0x0F);
        columns[i] = static_cast<std::uint8_t>((a & 0x0F) | (b & 0x0F) | (twice << 4));
    }
    return SiteProfile(std::move(columns));
}

}  // namespace seqloom
