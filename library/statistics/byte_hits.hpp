#pragma once
// Vector pieces shared by the byte counter and the site profile: which of 32
// bytes are members of a small set, and which are G or C. Internal to the
// statistics library; x86-64 only, each piece compiled for AVX2.

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstddef>

namespace seqloom::byte_hits {

// -1 in the bytes of `v` that are one of the members.
template <std::size_t Members>
[[gnu::target("avx2")]] inline __m256i members(__m256i v, const __m256i (&set)[Members]) {
    __m256i hit = _mm256_cmpeq_epi8(v, set[0]);
    for (std::size_t k = 1; k < Members; ++k) hit = _mm256_or_si256(hit, _mm256_cmpeq_epi8(v, set[k]));
    return hit;
}

// -1 in the G/C bytes, either case, of bytes already folded to lower case
// (| 0x20): only 'G' and 'g', 'C' and 'c' fold to 'g' and 'c'. `g` and `c`
// hold those two letters in every byte.
[[gnu::target("avx2")]] inline __m256i gc_folded(__m256i folded, __m256i g, __m256i c) {
    return _mm256_or_si256(_mm256_cmpeq_epi8(folded, g), _mm256_cmpeq_epi8(folded, c));
}

}  // namespace seqloom::byte_hits
#endif
