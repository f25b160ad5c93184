#pragma once
// What the processor the program runs on offers, for code that has a faster
// path for some processors and picks it at run time.

namespace seqloom {

// True on x86-64 processors with AVX2.
inline bool cpu_has_avx2() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
#else
    return false;
#endif
}

}  // namespace seqloom
