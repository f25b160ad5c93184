// Pushes 2,000 markers x 500 samples x ~1,000 characters, generated in memory,
// through the writers' base operator chain (check, translate missing and gap,
// upper case, sanitize gene and sample names, merge the key levels, pad to a
// uniform length) and compares its rate with a plain memcpy of the same bytes
// in the same run (the bar: the chain at >= 1/5 of the memcpy rate).
//
// The data need real work: even markers are FASTA-like (missing "Nn?" with N,
// n and ? in the sequences, gaps "-"), odd ones ALI-like (missing "?", gaps
// "*"), a quarter of every sequence is lower case, a tenth of the sequences
// are shorter and need padding, and the two-level sample keys (seqid,
// species) hold blanks that sanitizing replaces.
//
// Two copies of the same bytes serve as yardsticks: the plain memcpy of every
// sequence into one buffer as large as all of them (allocated and touched
// before timing), which the bar refers to, and, for reference, a memcpy of
// each marker into one reused marker-sized buffer that stays in cache.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/gene_stream.hpp"
#include "library/operators/operators.hpp"

using namespace seqloom;

namespace {

constexpr std::size_t kMarkers = 2000;
constexpr std::size_t kSamples = 500;
constexpr std::size_t kLength = 1000;

struct Data {
    std::vector<GenePtr> genes;
    std::size_t bytes = 0;
    std::size_t largest_marker = 0;
};

std::string species_name(std::size_t s) {
    static const char* genera[] = {"Rana", "Bufo", "Hyla", "Triturus", "Salamandra", "Pelophylax"};
    return std::string(genera[s % 6]) + " sp. " + std::to_string(s) + " (" + std::to_string(1900 + s % 120) + ")";
}

Data generate() {
    std::mt19937_64 rng(2024);
    std::vector<SampleKey> keys;
    for (std::size_t s = 0; s < kSamples; ++s)
        keys.push_back({KeyValue("SMP" + std::to_string(s)), KeyValue(species_name(s))});
    Data data;
    data.genes.reserve(kMarkers);
    for (std::size_t m = 0; m < kMarkers; ++m) {
        const bool ali = m % 2 == 1;
        const char gap = ali ? '*' : '-';
        std::vector<Cell> cells;
        cells.reserve(kSamples);
        std::size_t marker_bytes = 0;
        for (std::size_t s = 0; s < kSamples; ++s) {
            const std::size_t length = (rng() % 10 == 0) ? kLength - 1 - rng() % 60 : kLength;
            const std::size_t lower_from = rng() % (length - length / 4);
            cells.push_back(Cell::build(length, [&](char* p) {
                static constexpr char bases[] = "ACGT";
                std::uint64_t r = 0;
                for (std::size_t i = 0; i < length; ++i, r >>= 2) {
                    if (i % 32 == 0) r = rng();
                    p[i] = bases[r & 3];
                }
                // Leading and inner gaps, then missing symbols, then a lower-case stretch.
                const std::size_t lead = rng() % 12;
                std::memset(p, gap, lead);
                for (int k = 0; k < 3; ++k) {
                    const std::size_t at = rng() % (length - 8);
                    std::memset(p + at, gap, 1 + rng() % 6);
                }
                static constexpr char fasta_missing[] = "Nn?";
                for (std::size_t k = 0; k < length / 100; ++k)
                    p[rng() % length] = ali ? '?' : fasta_missing[rng() % 3];
                for (std::size_t i = lower_from; i < lower_from + length / 4; ++i)
                    if (p[i] >= 'A' && p[i] <= 'Z') p[i] = static_cast<char>(p[i] + 32);
            }));
            marker_bytes += length;
        }
        auto gene = make_gene(SequenceColumn("marker " + std::to_string(m) + (ali ? " (ali)" : ""),
                                             KeyLevels{std::string("seqid"), std::string("species")}, keys,
                                             std::move(cells)));
        gene->missing = ali ? "?" : "Nn?";
        gene->gap = std::string(1, gap);
        data.genes.push_back(std::move(gene));
        data.bytes += marker_bytes;
        data.largest_marker = std::max(data.largest_marker, marker_bytes);
    }
    return data;
}

const Data& data() {
    static const Data d = generate();
    return d;
}

// Best rates seen, in MB/s, for the closing comparison.
double g_memcpy_rate = 0;
double g_memcpy_cached_rate = 0;
double g_chain_rate = 0;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The writers' base chain with the FASTA writer's settings and upper case,
// then the gene writers' index merge and uniform padding.
GeneStream writer_chain(const std::vector<GenePtr>& genes) {
    return GeneStream::from_genes(genes)
        .pipe(std::make_shared<OpCheckValid>())
        .pipe(std::make_shared<OpTranslateMissing>("?"))
        .pipe(std::make_shared<OpTranslateGap>("-"))
        .pipe(std::make_shared<OpSequenceCase>(TextCase::Upper))
        .pipe(std::make_shared<OpSanitizeGeneNames>())
        .pipe(std::make_shared<OpSanitizeSpeciesNames>())
        .pipe(std::make_shared<OpIndexMerge>())
        .pipe(std::make_shared<OpMakeUniform>("-"));
}

void BM_Memcpy(benchmark::State& state) {
    const Data& d = data();
    std::vector<char> buffer(d.bytes, '\0');
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        char* out = buffer.data();
        for (const GenePtr& g : d.genes)
            for (const Cell& c : g->series->cells()) {
                std::memcpy(out, c.view().data(), c.size());
                out += c.size();
            }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
        g_memcpy_rate = std::max(g_memcpy_rate, static_cast<double>(d.bytes) / 1e6 / seconds_since(start));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.bytes));
}

void BM_MemcpyMarkerBuffer(benchmark::State& state) {
    const Data& d = data();
    std::vector<char> buffer(d.largest_marker);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const GenePtr& g : d.genes) {
            char* out = buffer.data();
            for (const Cell& c : g->series->cells()) {
                std::memcpy(out, c.view().data(), c.size());
                out += c.size();
            }
            benchmark::DoNotOptimize(buffer.data());
            benchmark::ClobberMemory();
        }
        g_memcpy_cached_rate =
            std::max(g_memcpy_cached_rate, static_cast<double>(d.bytes) / 1e6 / seconds_since(start));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.bytes));
}

void BM_WriterBaseChain(benchmark::State& state) {
    const Data& d = data();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        GeneStream stream = writer_chain(d.genes);
        std::size_t genes = 0;
        std::size_t out_bytes = 0;
        for (const GenePtr& g : stream) {
            ++genes;
            out_bytes += g->series->first().size();
        }
        benchmark::DoNotOptimize(out_bytes);
        g_chain_rate = std::max(g_chain_rate, static_cast<double>(d.bytes) / 1e6 / seconds_since(start));
        if (genes != kMarkers) state.SkipWithError("the chain lost markers");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.bytes));
}

}  // namespace

BENCHMARK(BM_Memcpy)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpyMarkerBuffer)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriterBaseChain)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::printf("generating %zu markers x %zu samples x ~%zu characters...\n", kMarkers, kSamples, kLength);
    std::printf("sequence bytes: %.1f MB\n", static_cast<double>(data().bytes) / 1e6);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_memcpy_rate > 0 && g_chain_rate > 0)
        std::printf("best rates: memcpy %.0f MB/s, operator chain %.0f MB/s: chain/memcpy = 1/%.2f (bar: 1/5)\n",
                    g_memcpy_rate, g_chain_rate, g_memcpy_rate / g_chain_rate);
    if (g_memcpy_cached_rate > 0 && g_chain_rate > 0)
        std::printf("reference: memcpy into a cached marker buffer %.0f MB/s: chain/that = 1/%.2f\n",
                    g_memcpy_cached_rate, g_memcpy_cached_rate / g_chain_rate);
    return 0;
}
