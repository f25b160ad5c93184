#include "library/statistics/site_profile.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

#include "core/byte_hits.hpp"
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
// The states of 32 bytes folded to lower case (| 0x20): then the states are
// the bytes 0x61, 0x63, 0x67 (a, c, g) and 0x74, 0x75 (t, u), and no other
// byte folds onto them. A byte's state is the entry of its low half in one
// table and that of its high half in another, ANDed: each table marks a state
// at the halves of its bytes, and only a state's own bytes meet in both.
struct StateTables {
    __m256i by_low, by_high, nibble;
};

[[gnu::target("avx2")]] inline StateTables state_tables() {
    constexpr char A = SiteProfile::kA, C = SiteProfile::kC, G = SiteProfile::kG, T = SiteProfile::kT;
    return {_mm256_setr_epi8(0, A, 0, C, T, T, 0, G, 0, 0, 0, 0, 0, 0, 0, 0,  //
                             0, A, 0, C, T, T, 0, G, 0, 0, 0, 0, 0, 0, 0, 0),
            _mm256_setr_epi8(0, 0, 0, 0, 0, 0, A | C | G, T, 0, 0, 0, 0, 0, 0, 0, 0,  //
                             0, 0, 0, 0, 0, 0, A | C | G, T, 0, 0, 0, 0, 0, 0, 0, 0),
            _mm256_set1_epi8(0x0F)};
}

[[gnu::target("avx2")]] inline __m256i states_of(__m256i folded, const StateTables& t) {
    const __m256i low = _mm256_and_si256(folded, t.nibble);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(folded, 4), t.nibble);
    return _mm256_and_si256(_mm256_shuffle_epi8(t.by_low, low), _mm256_shuffle_epi8(t.by_high, high));
}

// add_state for 32 columns at once.
[[gnu::target("avx2")]] inline void add_states(std::uint8_t* columns, __m256i states) {
    auto* at = reinterpret_cast<__m256i*>(columns);
    const __m256i old = _mm256_loadu_si256(at);
    // The states met before have no bits above 3: shifting 16-bit lanes by 4
    // moves nothing across bytes.
    const __m256i again = _mm256_slli_epi16(_mm256_and_si256(old, states), 4);
    _mm256_storeu_si256(at, _mm256_or_si256(_mm256_or_si256(old, states), again));
}

// -1 in the last `tail` (1 to 31) of 32 bytes: of a row's last 32 bytes,
// the ones that the whole steps before did not reach.
[[gnu::target("avx2")]] inline __m256i last_bytes(std::size_t tail) {
    static constexpr std::array<std::int8_t, 64> kEdge = [] {
        std::array<std::int8_t, 64> edge{};
        for (std::size_t i = 32; i < edge.size(); ++i) edge[i] = -1;
        return edge;
    }();
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kEdge.data() + tail));
}

// 32 columns a step. A row's last columns are one more step over its last
// 32 bytes, with no state for the ones already added (a state added twice
// would count as met twice): a marker's rows are short, and a byte loop over
// a 1,270-byte row's last 22 bytes took a third of the row's time.
// bench_site_profile (300 rows of 100,000 columns): 15.8 GB/s here against
// 1.6 GB/s by the portable loop, in one run.
[[gnu::target("avx2")]] void add_avx2(std::uint8_t* profile, const unsigned char* p, std::size_t n) {
    const StateTables tables = state_tables();
    const __m256i fold = _mm256_set1_epi8(0x20);
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i v = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)), fold);
        add_states(profile + i, states_of(v, tables));
    }
    if (i == n) return;
    if (n < 32) {
        add_portable(profile + i, p + i, n - i);
        return;
    }
    const __m256i v = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + n - 32)), fold);
    add_states(profile + n - 32, _mm256_and_si256(states_of(v, tables), last_bytes(n - i)));
}

// add_avx2 and ByteCounter's vector count in one pass, for rows that are no
// longer in the cache: the states of each 32 bytes as add_avx2 finds them,
// the set's members by a compare with each, G/C from the states.
template <std::size_t Members>
[[gnu::target("avx2")]] std::pair<std::int64_t, std::int64_t> add_counting_avx2(std::uint8_t* profile,
                                                                                const unsigned char* p,
                                                                                std::size_t n, const char* set) {
    const StateTables tables = state_tables();
    const __m256i fold = _mm256_set1_epi8(0x20);
    const __m256i gc_states = _mm256_set1_epi8(SiteProfile::kG | SiteProfile::kC), one = _mm256_set1_epi8(1);
    __m256i members[Members];
    for (std::size_t k = 0; k < Members; ++k) members[k] = _mm256_set1_epi8(set[k]);
    const __m256i zero = _mm256_setzero_si256();
    __m256i totals = zero, totals_gc = zero;
    const std::size_t whole = n / 32 * 32;
    for (std::size_t i = 0; i < whole;) {
        const std::size_t end = std::min(whole, i + 255 * 32);  // byte counters stay below 256
        __m256i block = zero, block_gc = zero;
        for (; i < end; i += 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
            block = _mm256_sub_epi8(block, byte_hits::members<Members>(v, members));
            const __m256i states = states_of(_mm256_or_si256(v, fold), tables);
            // G and C are the bytes whose states are G or C: 1 in those bytes.
            block_gc = _mm256_add_epi8(block_gc, _mm256_min_epu8(_mm256_and_si256(states, gc_states), one));
            add_states(profile + i, states);
        }
        totals = _mm256_add_epi64(totals, _mm256_sad_epu8(block, zero));
        totals_gc = _mm256_add_epi64(totals_gc, _mm256_sad_epu8(block_gc, zero));
    }
    alignas(32) std::int64_t lanes[2][4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[0]), totals);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[1]), totals_gc);
    std::int64_t count = lanes[0][0] + lanes[0][1] + lanes[0][2] + lanes[0][3];
    std::int64_t gc_count = lanes[1][0] + lanes[1][1] + lanes[1][2] + lanes[1][3];
    if (whole < n && n >= 32) {
        // The last 32 bytes once more, as add_avx2 ends a row, counting only
        // the bytes not reached yet.
        const __m256i fresh = last_bytes(n - whole);
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + n - 32));
        const __m256i states = _mm256_and_si256(states_of(_mm256_or_si256(v, fold), tables), fresh);
        const __m256i hits = _mm256_and_si256(byte_hits::members<Members>(v, members), fresh);
        const __m256i gc = _mm256_cmpgt_epi8(_mm256_and_si256(states, gc_states), zero);
        count += std::popcount(static_cast<std::uint32_t>(_mm256_movemask_epi8(hits)));
        gc_count += std::popcount(static_cast<std::uint32_t>(_mm256_movemask_epi8(gc)));
        add_states(profile + n - 32, states);
        return {count, gc_count};
    }
    add_portable(profile + whole, p + whole, n - whole);
    for (std::size_t i = whole; i < n; ++i) {
        bool hit = false;
        for (std::size_t k = 0; k < Members; ++k) hit |= p[i] == static_cast<unsigned char>(set[k]);
        count += hit;
        gc_count += (p[i] | 0x20) == 'g' || (p[i] | 0x20) == 'c';
    }
    return {count, gc_count};
}
#endif

// Per column value: bit 0 when it is variable, bit 1 when it is informative
// (a table: the processors we build for need not have a popcount instruction).
constexpr std::array<std::uint8_t, 256> kSiteKinds = [] {
    std::array<std::uint8_t, 256> t{};
    for (unsigned v = 0; v < 256; ++v)
        t[v] = static_cast<std::uint8_t>((std::popcount(v & 0x0Fu) >= 2 ? 1 : 0) | (std::popcount(v >> 4) >= 2 ? 2 : 0));
    return t;
}();

SiteCounts count(const std::vector<std::uint8_t>& columns) {
    SiteCounts c;
    c.length = static_cast<std::int64_t>(columns.size());
    for (const std::uint8_t column : columns) {
        const std::uint8_t kind = kSiteKinds[column];
        c.variable += kind & 1;
        c.informative += kind >> 1;
    }
    return c;
}

}  // namespace

SiteProfile::SiteProfile(std::vector<std::uint8_t> columns)
    : counts_(count(columns)), columns_(std::make_shared<const std::vector<std::uint8_t>>(std::move(columns))) {}

SiteProfile SiteProfile::of(const SequenceColumn& column) {
    SiteProfileBuilder builder;
    for (std::size_t i = 0; i < column.size(); ++i) builder.add(column.sequence(i));
    return builder.finish();
}

SiteProfile SiteProfile::of(const SequenceColumn& column, CountingPath path) {
    SiteProfileBuilder builder(path);
    for (std::size_t i = 0; i < column.size(); ++i) builder.add(column.sequence(i));
    return builder.finish();
}

SiteProfile SiteProfile::of(const std::vector<std::string_view>& sequences, CountingPath path) {
    SiteProfileBuilder builder(path);
    for (const std::string_view s : sequences) builder.add(s);
    return builder.finish();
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

SiteProfileBuilder::SiteProfileBuilder()
    : path_(ByteCounter::has_path(CountingPath::Avx2) ? CountingPath::Avx2 : CountingPath::Portable) {}

SiteProfileBuilder::SiteProfileBuilder(CountingPath path) : path_(path) {
    require(ByteCounter::has_path(path), "sites can only be counted by a path the processor has");
}

void SiteProfileBuilder::add(std::string_view sequence) {
    if (sequence.empty() || !aligned_) return;
    if (!started_) {
        columns_.assign(sequence.size(), 0);
        started_ = true;
    } else if (sequence.size() != columns_.size()) {
        aligned_ = false;
        return;
    }
    // A row at a time, while it is in the first-level cache from the
    // measures before; the states of a marker's columns mostly fit there too.
    const auto* p = reinterpret_cast<const unsigned char*>(sequence.data());
#if defined(__x86_64__)
    if (path_ == CountingPath::Avx2) {
        add_avx2(columns_.data(), p, sequence.size());
        return;
    }
#endif
    add_portable(columns_.data(), p, sequence.size());
}

std::pair<std::int64_t, std::int64_t> SiteProfileBuilder::add_counting(std::string_view sequence,
                                                                        const ByteCounter& counter) {
#if defined(__x86_64__)
    const std::string_view set = counter.members();
    if (path_ == CountingPath::Avx2 && !set.empty() && !sequence.empty() && aligned_ &&
        (!started_ || sequence.size() == columns_.size())) {
        if (!started_) {
            columns_.assign(sequence.size(), 0);
            started_ = true;
        }
        std::uint8_t* profile = columns_.data();
        const auto* p = reinterpret_cast<const unsigned char*>(sequence.data());
        const std::size_t n = sequence.size();
        switch (set.size()) {
            case 1: return add_counting_avx2<1>(profile, p, n, set.data());
            case 2: return add_counting_avx2<2>(profile, p, n, set.data());
            case 3: return add_counting_avx2<3>(profile, p, n, set.data());
            case 4: return add_counting_avx2<4>(profile, p, n, set.data());
            default: {
                // Five to eight members: the last one stands in for the empty slots.
                std::array<char, 8> eight;
                for (std::size_t k = 0; k < 8; ++k) eight[k] = set[std::min(k, set.size() - 1)];
                return add_counting_avx2<8>(profile, p, n, eight.data());
            }
        }
    }
#endif
    add(sequence);
    return counter.count_with_gc(sequence, path_);
}

SiteProfile SiteProfileBuilder::finish() {
    SiteProfile done = aligned_ ? SiteProfile(std::exchange(columns_, {})) : SiteProfile();
    clear();
    return done;
}

void SiteProfileBuilder::clear() {
    columns_.clear();
    started_ = false;
    aligned_ = true;
}

}  // namespace seqloom
