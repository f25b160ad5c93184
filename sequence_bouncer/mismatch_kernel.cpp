/*
 * Counts, for every pair of chosen rows, the bytes in which they differ, and stores the result as
 * a full symmetric table. Rows sit in an aligned, padded matrix so that vector kernels can read
 * whole blocks. One kernel, picked at first use and replaceable by name, compares four rows with a
 * fifth; the fill routine arranges the pairs into tiles around it and turns equal counts into
 * differences.
 */
#include "sequence_bouncer/mismatch_kernel.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SEQLOOM_X86 1
#endif

#include "core/cpu_features.hpp"

namespace seqloom::bouncer {

// Rounds the row length up to a whole number of kAlign: if that were 64, 100 columns would take
// 128 bytes. The kernels step through full blocks without a tail loop, so they depend on this
// padding.
CodeMatrix::CodeMatrix(std::size_t rows, std::size_t columns)
    : rows_(rows), columns_(columns), stride_((columns + kAlign - 1) / kAlign * kAlign) {
    // Stays a multiple of kAlign, as aligned_alloc expects, and is at least one unit even for an
    // empty matrix.
    const std::size_t size = std::max<std::size_t>(rows_ * stride_, kAlign);
    auto* p = static_cast<std::uint8_t*>(std::aligned_alloc(kAlign, size));
    if (!p) throw std::bad_alloc();
    // Padding starts out equal in all rows, so as long as it is left alone it counts as matching
    // and adds no difference.
    std::memset(p, 0, size);
    data_.reset(p);
}

// Memory from aligned_alloc has to go back through free, not delete.
void CodeMatrix::Free::operator()(std::uint8_t* p) const { std::free(p); }

namespace {

// Counts, for each of the four rows x[k], the bytes among the first n (a
// multiple of 64) in which it equals y.
using EqualCount4 = void (*)(const std::uint8_t* const* x, const std::uint8_t* y, std::size_t n,
                             std::uint64_t* out);

void equal4_generic(const std::uint8_t* const* x, const std::uint8_t* y, std::size_t n, std::uint64_t* out) {
    for (int k = 0; k < 4; ++k) {
        const std::uint8_t* a = x[k];
        std::uint64_t eq = 0;
        // Byte counters in blocks that cannot overflow let the compiler vectorise.
        for (std::size_t i = 0; i < n;) {
            // Each lane gains at most 1 per 64-byte step, so after 255 steps it holds at most 255
            // and is emptied into the sum.
            const std::size_t end = std::min(n, i + 255 * 64);
            std::uint8_t lanes[64] = {};
            for (; i < end; i += 64)
                for (std::size_t j = 0; j < 64; ++j) lanes[j] += static_cast<std::uint8_t>(a[i + j] == y[i + j]);
            for (std::uint8_t v : lanes) eq += v;
        }
        out[k] = eq;
    }
}

#ifdef SEQLOOM_X86

// Equal bytes compare to 0xFF (-1); subtracting that adds 1 to a byte counter,
// which is folded into 64-bit sums (psadbw) before it can reach 256.
void equal4_sse2(const std::uint8_t* const* x, const std::uint8_t* y, std::size_t n, std::uint64_t* out) {
    const __m128i zero = _mm_setzero_si128();
    __m128i t0 = zero, t1 = zero, t2 = zero, t3 = zero;
    for (std::size_t i = 0; i < n;) {
        // At most 255 steps of 16 bytes, 4080 in all, before the byte counters are folded.
        const std::size_t end = std::min(n, i + 255 * 16);
        __m128i a0 = zero, a1 = zero, a2 = zero, a3 = zero;
        for (; i < end; i += 16) {
            // An aligned load: the row address must be a multiple of 16, which the matrix's
            // alignment and stride have to provide.
            const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(y + i));
            a0 = _mm_sub_epi8(a0, _mm_cmpeq_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i*>(x[0] + i))));
            a1 = _mm_sub_epi8(a1, _mm_cmpeq_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i*>(x[1] + i))));
            a2 = _mm_sub_epi8(a2, _mm_cmpeq_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i*>(x[2] + i))));
            a3 = _mm_sub_epi8(a3, _mm_cmpeq_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i*>(x[3] + i))));
        }
        t0 = _mm_add_epi64(t0, _mm_sad_epu8(a0, zero));
        t1 = _mm_add_epi64(t1, _mm_sad_epu8(a1, zero));
        t2 = _mm_add_epi64(t2, _mm_sad_epu8(a2, zero));
        t3 = _mm_add_epi64(t3, _mm_sad_epu8(a3, zero));
    }
    // The sums sit in two 64-bit halves; this adds the upper to the lower.
    auto hsum = [](__m128i v) {
        return static_cast<std::uint64_t>(_mm_cvtsi128_si64(v)) +
               static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
    };
    out[0] = hsum(t0);
    out[1] = hsum(t1);
    out[2] = hsum(t2);
    out[3] = hsum(t3);
}

// Folds the upper 128 bits onto the lower, then adds the two remaining halves. The target
// attribute allows AVX2 here without requiring it for the whole file.
__attribute__((target("avx2"))) std::uint64_t hsum256(__m256i v) {
    const __m128i s = _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(s)) +
           static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(s, s)));
}

// bench_sequence_bouncer side_by_side/1000: the whole analysis 0.028 s of CPU
// with this kernel against 0.59 s by the literal comparison (21x), in one run.
__attribute__((target("avx2"))) void equal4_avx2(const std::uint8_t* const* x, const std::uint8_t* y,
                                                 std::size_t n, std::uint64_t* out) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i t0 = zero, t1 = zero, t2 = zero, t3 = zero;
    for (std::size_t i = 0; i < n;) {
        const std::size_t end = std::min(n, i + 255 * 32);
        __m256i a0 = zero, a1 = zero, a2 = zero, a3 = zero;
        for (; i < end; i += 32) {
            // Aligned like the SSE2 load, but to 32 bytes.
            const __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(y + i));
            a0 = _mm256_sub_epi8(a0, _mm256_cmpeq_epi8(v, _mm256_load_si256(reinterpret_cast<const __m256i*>(x[0] + i))));
            a1 = _mm256_sub_epi8(a1, _mm256_cmpeq_epi8(v, _mm256_load_si256(reinterpret_cast<const __m256i*>(x[1] + i))));
            a2 = _mm256_sub_epi8(a2, _mm256_cmpeq_epi8(v, _mm256_load_si256(reinterpret_cast<const __m256i*>(x[2] + i))));
            a3 = _mm256_sub_epi8(a3, _mm256_cmpeq_epi8(v, _mm256_load_si256(reinterpret_cast<const __m256i*>(x[3] + i))));
        }
        t0 = _mm256_add_epi64(t0, _mm256_sad_epu8(a0, zero));
        t1 = _mm256_add_epi64(t1, _mm256_sad_epu8(a1, zero));
        t2 = _mm256_add_epi64(t2, _mm256_sad_epu8(a2, zero));
        t3 = _mm256_add_epi64(t3, _mm256_sad_epu8(a3, zero));
    }
    out[0] = hsum256(t0);
    out[1] = hsum256(t1);
    out[2] = hsum256(t2);
    out[3] = hsum256(t3);
}

#endif

struct Kernel {
    EqualCount4 run;
    std::string_view name;
};

// Fastest first.
std::vector<Kernel> supported_kernels() {
    std::vector<Kernel> kernels;
#ifdef SEQLOOM_X86
    // Listed only when the processor reports AVX2, since running it elsewhere would be an illegal
    // instruction.
    if (cpu_has_avx2()) kernels.push_back({equal4_avx2, "avx2"});
    kernels.push_back({equal4_sse2, "sse2"});
#endif
    kernels.push_back({equal4_generic, "generic"});
    return kernels;
}

// Holds the process-wide choice, made on the first call. It is returned by reference so that
// use_mismatch_kernel can replace it.
Kernel& kernel() {
    static Kernel k = supported_kernels().front();
    return k;
}

template <typename Count>
void fill_matrix(const CodeMatrix& matrix, std::span<const std::size_t> rows, Count* out,
                 const std::function<void(std::size_t)>& before_row) {
    const std::size_t m = rows.size();
    if (m == 0) return;
    const std::size_t n = matrix.stride();
    // Copied once, so a fill that has begun keeps its kernel to the end.
    const EqualCount4 run = kernel().run;
    // Four rows at a time against earlier rows: each loaded byte of the earlier
    // row serves four comparisons, and the four rows stay in L1. Tiles of 64
    // rows against runs of earlier rows that fit in L2 keep both the earlier
    // rows and the mirrored stores close at hand.
    constexpr std::size_t kTileRows = 64;
    // Earlier rows per tile, from 512 KiB of row data but at least 64: a stride of 4096 gives 128,
    // one of 32768 would give 16 and is raised to 64. The stride is the divisor, so the matrix
    // needs at least one column.
    const std::size_t y_tile = std::max<std::size_t>(kTileRows, (std::size_t{512} << 10) / n);
    for (std::size_t xt = 0; xt < m; xt += kTileRows) {
        const std::size_t xt_end = std::min(m, xt + kTileRows);
        for (std::size_t i = xt; i < xt_end; ++i) {
            // Called in ascending order with the position in rows, not the matrix row, and before
            // the comparisons of that row's tile.
            if (before_row) before_row(i);
            out[i * m + i] = 0;
        }
        // Earlier rows run from 0 to the one before the tile's last, so pairs inside the tile are
        // covered too. With a single row nothing is compared and only the diagonal is set.
        for (std::size_t yt = 0; yt + 1 < xt_end; yt += y_tile) {
            const std::size_t yt_end = std::min(yt + y_tile, xt_end - 1);
            for (std::size_t xb = xt; xb < xt_end; xb += 4) {
                const std::size_t nb = std::min<std::size_t>(4, xt_end - xb);
                const std::uint8_t* x[4];
                // A short last block repeats its final row to fill the kernel's four slots: six
                // rows leave 4, 5, 5, 5. The loop over nb ignores the repeats.
                for (std::size_t k = 0; k < 4; ++k) x[k] = matrix.row(rows[xb + std::min(k, nb - 1)]);
                const std::size_t y_end = std::min(yt_end, xb + nb - 1);  // below the block's last row
                for (std::size_t y = yt; y < y_end; ++y) {
                    std::uint64_t eq[4];
                    run(x, matrix.row(rows[y]), n, eq);
                    for (std::size_t k = 0; k < nb; ++k) {
                        const std::size_t xi = xb + k;
                        // Inside a block some pairs are met twice or are a row with itself. For
                        // rows 4 to 7 and y = 5, only 6 and 7 are stored; 4 against 5 was stored
                        // at y = 4.
                        if (y >= xi) continue;
                        // n includes the padding, which cancels out when it matches. Count must be
                        // able to hold the largest difference: 65535 for the 16-bit table.
                        const auto diff = static_cast<Count>(n - eq[k]);
                        out[xi * m + y] = diff;
                        // Mirrors the value across the diagonal, so a reader can index the pair
                        // either way round.
                        out[y * m + xi] = diff;
                    }
                }
            }
        }
    }
}

}  // namespace

std::string_view mismatch_kernel_name() { return kernel().name; }

std::vector<std::string_view> available_mismatch_kernels() {
    std::vector<std::string_view> names;
    for (const Kernel& k : supported_kernels()) names.push_back(k.name);
    return names;
}

// Searches only kernels this processor can run. An unknown or unsupported name returns false and
// leaves the current choice in place.
bool use_mismatch_kernel(std::string_view name) {
    for (const Kernel& k : supported_kernels())
        if (k.name == name) {
            kernel() = k;
            return true;
        }
    return false;
}

// The caller provides room for rows.size() squared entries, laid out row by row; indices follow
// the order of rows.
void mismatch_matrix(const CodeMatrix& matrix, std::span<const std::size_t> rows, std::uint16_t* out,
                     const std::function<void(std::size_t)>& before_row) {
    fill_matrix(matrix, rows, out, before_row);
}

void mismatch_matrix(const CodeMatrix& matrix, std::span<const std::size_t> rows, std::uint32_t* out,
                     const std::function<void(std::size_t)>& before_row) {
    fill_matrix(matrix, rows, out, before_row);
}

}  // namespace seqloom::bouncer
