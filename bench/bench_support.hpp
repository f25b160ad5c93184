#pragma once
// What the benchmarks measure with and generate their small data from: the
// median of runs, processor time (of a thread, the process or its finished
// children), the peak resident size, and small related markers.

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace seqloom::bench {

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Time this thread spent on a core: on a shared machine the wall clock also
// counts the time other programs had the core.
inline double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// User and system time of every thread of this process (RUSAGE_SELF) or of
// its finished children (RUSAGE_CHILDREN).
inline double cpu_seconds(int who) {
    rusage u{};
    getrusage(who, &u);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

// Resets the kernel's record of the peak resident size, so that each run
// measures its own peak.
inline void reset_peak_rss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Peak resident size since the last reset (VmHWM), in bytes.
inline double peak_rss_bytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) * 1024.0;
    return 0;
}

// A small unaligned marker as FASTA: `count` related samples ("sample_0",
// ...) of about `length` bases, each with a tenth of its sites changed and
// every other one with a short deletion.
inline std::string small_marker_fasta(std::mt19937& random, int count, int length) {
    const char* bases = "ACGT";
    std::string ancestor;
    for (int i = 0; i < length; ++i) ancestor += bases[random() % 4];
    std::string fasta;
    for (int s = 0; s < count; ++s) {
        std::string seq = ancestor;
        for (int m = 0; m < length / 10; ++m) seq[random() % seq.size()] = bases[random() % 4];
        const std::size_t at = random() % (seq.size() - 10);
        if (random() % 2) seq.erase(at, 1 + random() % 6);
        fasta += ">sample_" + std::to_string(s) + "\n" + seq + "\n";
    }
    return fasta;
}

}  // namespace seqloom::bench
