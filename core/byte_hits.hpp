#pragma once
// A vector piece shared by the loops that look for a small set of bytes (the
// byte counter, the site profile, the line reader's counting): which of 32
// bytes are members of the set. x86-64 only, compiled for AVX2.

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
