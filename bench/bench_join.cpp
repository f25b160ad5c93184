// Joins 2,000 markers x 500 samples x 1,000 characters, generated in memory,
// into a GeneDataFrame, and reports the time and the peak memory against the
// raw sequence bytes (the bar: peak under 1.5x raw).
//
// Two shapes: every marker over the same samples in the same order (the order
// is kept, the linear path), and markers missing a tenth of their samples
// each (every join takes a sorted union).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "core/gene_data_frame.hpp"

using namespace seqloom;

namespace {

constexpr std::size_t kMarkers = 2000;
constexpr std::size_t kSamples = 500;
constexpr std::size_t kLength = 1000;

std::vector<GenePtr> generate(bool sparse) {
    std::mt19937_64 rng(42);
    std::vector<std::string> samples;
    for (std::size_t s = 0; s < kSamples; ++s) samples.push_back("sample_" + std::to_string(s));
    std::vector<GenePtr> genes;
    genes.reserve(kMarkers);
    for (std::size_t m = 0; m < kMarkers; ++m) {
        std::vector<SampleKey> keys;
        std::vector<Cell> cells;
        for (std::size_t s = 0; s < kSamples; ++s) {
            if (sparse && (rng() % 10 == 0)) continue;
            keys.push_back(make_key(samples[s]));
            cells.push_back(Cell::build(kLength, [&](char* p) {
                static constexpr char bases[] = "ACGT";
                for (std::size_t i = 0; i < kLength; i += 32) {
                    std::uint64_t r = rng();
                    for (std::size_t k = 0; k < 32 && i + k < kLength; ++k, r >>= 2) p[i + k] = bases[r & 3];
                }
            }));
        }
        genes.push_back(make_gene(SequenceColumn("marker_" + std::to_string(m), KeyLevels{std::string("seqid")},
                                                 std::move(keys), std::move(cells))));
    }
    return genes;
}

void join(benchmark::State& state, bool sparse) {
    for (auto _ : state) {
        state.PauseTiming();
        bench::reset_peak_rss();
        auto genes = generate(sparse);
        double raw = 0;
        for (const auto& g : genes)
            for (const auto& c : g->series->cells()) raw += static_cast<double>(c.size());
        state.ResumeTiming();

        GeneDataFrame frame = GeneDataFrame::from_stream(GeneStream::from_genes(genes), sparse ? "-" : "");
        benchmark::DoNotOptimize(frame);

        state.PauseTiming();
        const double peak = bench::peak_rss_bytes();
        state.counters["raw_MB"] = raw / 1e6;
        state.counters["peak_MB"] = peak / 1e6;
        state.counters["peak_over_raw"] = peak / raw;
        state.counters["rows"] = static_cast<double>(frame.dataframe().row_count());
        state.ResumeTiming();
    }
}

void BM_JoinSameSamples(benchmark::State& state) {
    join(state, false);
}
void BM_JoinMissingSamplesFilled(benchmark::State& state) {
    join(state, true);
}

}  // namespace

BENCHMARK(BM_JoinSameSamples)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JoinMissingSamplesFilled)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
