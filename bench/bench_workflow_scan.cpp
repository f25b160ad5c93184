// Cost of the Files step's scan (file_info_from_path: reading, measuring every
// marker and building its sample group) against reading the same folder with
// read_from_path alone, in one run; and the cost of the "Samples" counter (a
// union of every marker's group) once everything is loaded.
//
// Usage: bench_workflow_scan [MARKERS=2000] [SAMPLES=300] [ROUNDS=3] [read|scan|both]
//
// The data set is a folder of FASTA markers, each holding a random 60-95 % of
// the samples (heavily overlapping sample sets), lengths 200-800 with runs of
// gaps and N; generated under a fresh folder in /tmp and removed at the end.
// The best of ROUNDS alternating runs of each is reported, wall time and
// processor time (all threads) apart; "read" or "scan" runs one side alone
// (to profile it).

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "library/formats/readers.hpp"
#include "library/workflow/file_import.hpp"

namespace {

namespace fs = std::filesystem;
using namespace seqloom;

void generate(const fs::path& dir, long markers, long samples) {
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<long> length_of(200, 800);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    static const char bases[] = "ACGT";
    for (long m = 0; m < markers; ++m) {
        const long length = length_of(rng);
        const double share = 0.6 + 0.35 * unit(rng);
        std::ofstream out(dir / ("marker" + std::to_string(m) + ".fas"), std::ios::binary);
        std::string seq(static_cast<std::size_t>(length), 'A');
        for (long s = 0; s < samples; ++s) {
            if (unit(rng) > share) continue;
            for (auto& c : seq) c = bases[rng() & 3];
            const std::size_t run = rng() % 40;
            const std::size_t at = rng() % seq.size();
            for (std::size_t i = at; i < std::min(seq.size(), at + run); ++i)
                seq[i] = (rng() & 1) ? '-' : 'N';
            out << ">sample" << s << '\n' << seq << '\n';
        }
    }
}

// Processor time of the whole process (every thread) so far.
double processor_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

// Wall time of the work; its processor time (all threads) lowers `cpu_best`.
double seconds(const std::function<void()>& work, double* cpu_best = nullptr) {
    const double cpu_start = processor_seconds();
    const auto start = std::chrono::steady_clock::now();
    work();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (cpu_best) *cpu_best = std::min(*cpu_best, processor_seconds() - cpu_start);
    return wall;
}

}  // namespace

int main(int argc, char** argv) {
    const long markers = argc > 1 ? std::atol(argv[1]) : 2000;
    const long samples = argc > 2 ? std::atol(argv[2]) : 300;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    const std::string only = argc > 4 ? argv[4] : "both";
    const bool do_read = only != "scan", do_scan = only != "read";

    std::string pattern = (fs::temp_directory_path() / "seqloom_scan_bench_XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 2;
    }
    const fs::path dir = pattern;
    generate(dir, markers, samples);
    std::printf("data: %ld markers x %ld samples in %s\n", markers, samples, dir.c_str());

    double read_best = 1e30, scan_best = 1e30, count_best = 1e30, read_cpu = 1e30, scan_cpu = 1e30;
    std::size_t sample_count = 0, cells = 0;
    for (int r = 0; r < rounds; ++r) {
        if (do_read) read_best = std::min(read_best, seconds([&] {
                                 std::size_t n = 0;
                                 for (const GenePtr& gene : read_from_path(dir))
                                     n += gene->series->size();
                                 if (n == 0) std::abort();
                             }, &read_cpu));
        auto counter = std::make_shared<workflow::TimestampCounter>();
        workflow::FileImport import(counter);
        if (!do_scan) continue;
        scan_best = std::min(scan_best, seconds([&] {
                                 import.queue({dir});
                                 import.scan_batch();
                                 import.take_in();
                             }, &scan_cpu));
        // The "Samples" counter over every marker's group, the worst case of
        // a union: one group per marker rather than one per file.
        count_best = std::min(count_best, seconds([&] {
                                  workflow::DataGroup all(import.data.samples);
                                  std::vector<const workflow::DataGroup*> groups;
                                  for (const auto& [name, charset] : import.data.charsets())
                                      groups.push_back(charset->samples.get());
                                  all.merge(groups);
                                  sample_count = all.length();
                                  cells = import.data.samples->index_count();
                              }));
    }
    fs::remove_all(dir);

    if (do_read) std::printf("read_from_path alone      %8.3f s   processor %.3f s\n", read_best, read_cpu);
    if (do_scan) std::printf("file_info_from_path scan  %8.3f s   processor %.3f s\n", scan_best, scan_cpu);
    if (do_read && do_scan)
        std::printf("scan against read: %.2fx the time, %.2fx the processor time\n", scan_best / read_best,
                    scan_cpu / read_cpu);
    if (do_scan) std::printf("union of %ld marker groups %7.4f s   (%zu unique samples in %zu cells)\n", markers,
                             count_best, sample_count, cells);
    return 0;
}
