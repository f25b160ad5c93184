// The site profile of an aligned marker (the variable and
// parsimony-informative sites of the summaries), by each path the processor
// has, on a generated marker of 300 sequences of 100,000 columns (30 MB):
// mostly conserved columns with a few substitutions, gaps and N. Throughput
// is reported in bytes per second; compare figures of one run.
//
//   build/bin/bench_site_profile

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "library/statistics/site_profile.hpp"

using namespace seqloom;

namespace {

constexpr std::size_t kSequences = 300;
constexpr std::size_t kColumns = 100'000;

const std::vector<std::string>& marker() {
    static const std::vector<std::string> rows = [] {
        std::mt19937_64 rng(11);
        static constexpr char bases[] = "ACGT";
        std::string reference(kColumns, 'A');
        for (char& c : reference) c = bases[rng() & 3];
        std::vector<std::string> out(kSequences, reference);
        for (std::string& row : out)
            for (char& c : row) {
                const std::uint64_t r = rng() % 100;
                if (r < 3) c = bases[rng() & 3];
                else if (r == 3) c = '-';
                else if (r == 4) c = 'N';
            }
        return out;
    }();
    return rows;
}

void profile(benchmark::State& state, CountingPath path) {
    if (!ByteCounter::has_path(path)) {
        state.SkipWithError("this processor lacks the path");
        return;
    }
    const std::vector<std::string>& rows = marker();
    const std::vector<std::string_view> views(rows.begin(), rows.end());
    for (auto _ : state) {
        const SiteProfile p = SiteProfile::of(views, path);
        benchmark::DoNotOptimize(p.counts());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSequences * kColumns));
}

}  // namespace

BENCHMARK_CAPTURE(profile, portable, CountingPath::Portable)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(profile, avx2, CountingPath::Avx2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
