#pragma once
// What the processor the program runs on offers, for code that has a faster
// path for some processors and picks it at run time. Every such choice asks
// here, so that one answer holds for the whole program (and one place would
// change to add a processor feature or to turn one off).

namespace seqloom {

// True on x86-64 processors with AVX2.
inline bool cpu_has_avx2() {
#if defined(__x86_64__) || defined(__i386__)
    // Initialised here too: a first call may come before the run-time
    // library has set up what __builtin_cpu_supports reads.
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2");
    }();
    return yes;
#else
    return false;
#endif
}

}  // namespace seqloom
