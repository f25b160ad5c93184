// The two loops that count a small set of bytes in sequences: the statistics'
// ByteCounter (members and G/C, by each path the processor has) and the
// counting line reader of the parsers (LineReader::next_counting), on 64 MB of
// generated FASTA-like text (60-byte lines, runs of gaps and N). Throughput is
// reported in bytes per second; compare figures of one run.
//
//   build/bin/bench_byte_counting

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "library/formats/text_io.hpp"
#include "library/statistics/byte_counter.hpp"

using namespace seqloom;

namespace {

constexpr std::size_t kBytes = std::size_t{64} << 20;
constexpr std::size_t kLine = 60;

// Bases with runs of '-' and 'N' (the absent symbols the counters look for);
// with `lines`, a line end every kLine bytes.
const std::string& text(bool lines) {
    static const auto make = [](bool with_lines) {
        std::mt19937_64 rng(7);
        std::string out;
        out.reserve(kBytes + kBytes / kLine + 1);
        static constexpr char bases[] = "ACGTacgt";
        std::size_t column = 0;
        while (out.size() < kBytes) {
            const std::uint64_t r = rng();
            const std::size_t run = 1 + (r >> 8) % 12;
            const char c = (r & 31) == 0 ? '-' : (r & 31) == 1 ? 'N' : bases[(r >> 5) & 7];
            for (std::size_t k = 0; k < run && out.size() < kBytes; ++k) {
                out += (c == '-' || c == 'N') ? c : bases[rng() & 7];
                if (with_lines && ++column == kLine) {
                    out += '\n';
                    column = 0;
                }
            }
        }
        return out;
    };
    static const std::string plain = make(false), with_lines = make(true);
    return lines ? with_lines : plain;
}

// Counts per 1,000-byte piece, as the statistics count one sequence at a time.
void BM_ByteCounter(benchmark::State& state) {
    const auto path = static_cast<CountingPath>(state.range(0));
    const bool gc = state.range(1) != 0;
    if (!ByteCounter::has_path(path)) {
        state.SkipWithError("the processor has no such path");
        return;
    }
    const std::string& t = text(false);
    const ByteCounter counter("?N-n");
    for (auto _ : state) {
        std::int64_t total = 0;
        for (std::size_t i = 0; i + 1000 <= t.size(); i += 1000) {
            const std::string_view piece(t.data() + i, 1000);
            total += gc ? counter.count_with_gc(piece, path).second : counter.count(piece, path);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.size()));
}

void BM_CountingLineReader(benchmark::State& state) {
    const std::string& t = text(true);
    // Shared, so that no iteration copies the text.
    formats::SharedText shared{std::shared_ptr<char[]>(new char[t.size()]), t.size()};
    std::copy(t.begin(), t.end(), shared.data.get());
    const formats::CountedBytes counted("?N-n");
    for (auto _ : state) {
        formats::LineReader lines(shared, "bench");
        std::size_t total = 0, count = 0;
        while (lines.next_counting(counted, count)) total += count;
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.size()));
}

}  // namespace

BENCHMARK(BM_ByteCounter)
    ->ArgNames({"avx2", "gc"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountingLineReader)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
