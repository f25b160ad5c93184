#pragma once
// A vector piece shared by the byte counter and the site profile: which of 32
// bytes are members of a small set. Internal to the statistics library;
// x86-64 only, compiled for AVX2.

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

}  // namespace seqloom::byte_hits
#endif
