// The outlier analysis on generated alignments (1,000 and 4,000 sequences x
// 1,500 columns with realistic variation and a few planted outliers), side by
// side with the literal per-pair, per-column loop compiled with the same
// flags, and the peak memory of the export mode on 5,000 x 1,000.
//
// Bars: at most 1e-10 s per sequence pair and kept column for the whole
// analysis on one core; at least 10x faster than the literal loop; peak
// resident size under 250 MB in the export mode. Times are the thread's CPU
// time (wall-clock times are reported too).
//
//   nice -n 10 build/bin/bench_sequence_bouncer

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "sequence_bouncer/mismatch_kernel.hpp"
#include "sequence_bouncer/op_sequence_bouncer.hpp"
#include "sequence_bouncer/sequence_bouncer.hpp"
#include "tests/sequence_bouncer/alignment_generator.hpp"
#include "tests/sequence_bouncer/literal_reference.hpp"

using namespace seqloom;

namespace {

constexpr std::size_t kColumns = 1500;
constexpr std::size_t kOutliers = 6;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct FastRun {
    RetentionFlags flags;
    BouncerResult result;
    double seconds = 0;
    double cpu_seconds = 0;
};

FastRun run_fast(const testing::GeneratedAlignment& aln) {
    std::vector<SequenceRecord> recs;
    for (std::size_t i = 0; i < aln.sequences.size(); ++i) recs.push_back({aln.names[i], aln.sequences[i]});
    SequenceBouncerParams p;
    p.input = InputSequence::from_records("bench", std::move(recs));
    p.write_none = true;
    p.random_seed = 1;
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = bench::thread_cpu_seconds();
    // Logs nowhere: the benchmark measures the analysis, not the terminal.
    SequenceBouncer bouncer(std::move(p));
    FastRun r;
    r.flags = bouncer();
    r.cpu_seconds = bench::thread_cpu_seconds() - cpu_start;
    r.seconds = seconds_since(start);
    r.result = bouncer.result();
    return r;
}

// One iteration runs the analysis with every instruction set this machine
// offers, then the literal loop, on the same alignment.
void side_by_side(benchmark::State& state) {
    const auto depth = static_cast<std::size_t>(state.range(0));
    const auto aln = testing::generate_alignment({depth, kColumns, kOutliers, 2024});
    for (auto _ : state) {
        const auto default_kernel = std::string(bouncer::mismatch_kernel_name());
        FastRun fast;
        for (std::string_view kernel : bouncer::available_mismatch_kernels()) {
            bouncer::use_mismatch_kernel(kernel);
            FastRun r = run_fast(aln);
            state.counters[std::string(kernel) + "_cpu_s"] = r.cpu_seconds;
            if (kernel == default_kernel) fast = std::move(r);
        }
        bouncer::use_mismatch_kernel(default_kernel);

        const auto start = std::chrono::steady_clock::now();
        const double cpu_start = bench::thread_cpu_seconds();
        const literal::Result ref = literal::sequence_bouncer(aln.sequences, literal::Settings{});
        const double literal_cpu_s = bench::thread_cpu_seconds() - cpu_start;
        const double literal_s = seconds_since(start);

        const double pairs = static_cast<double>(depth) * static_cast<double>(depth + 1) / 2.0;
        const double per_pair_column = fast.cpu_seconds / (pairs * static_cast<double>(fast.result.columns_kept));
        // The literal loop sums floating-point entropies, so a median that equals
        // the cut-off exactly lands on either side of it by rounding; any other
        // difference would be a fault.
        std::size_t rejected = 0, disagree = 0, off_tie = 0, literal_lifted = 0;
        const double cutoff = fast.result.upper_cutoff;
        for (std::size_t i = 0; i < depth; ++i) {
            rejected += !fast.result.rows[i].selected_for_retention;
            if (fast.result.rows[i].selected_for_retention == ref.retained[i]) continue;
            ++disagree;
            off_tie += std::fabs(fast.result.median_scores[i] - cutoff) > 1e-9 * std::max(1.0, cutoff);
            literal_lifted += !ref.retained[i];
        }
        state.counters["fast_s"] = fast.seconds;
        state.counters["fast_cpu_s"] = fast.cpu_seconds;
        state.counters["literal_s"] = literal_s;
        state.counters["literal_cpu_s"] = literal_cpu_s;
        state.counters["speedup"] = literal_cpu_s / fast.cpu_seconds;
        state.counters["s_per_pair_col"] = per_pair_column;
        state.counters["kept_cols"] = static_cast<double>(fast.result.columns_kept);
        state.counters["rejected"] = static_cast<double>(rejected);
        state.counters["disagree_at_tie"] = static_cast<double>(disagree - off_tie);
        state.counters["disagree_off_tie"] = static_cast<double>(off_tie);
        state.counters["literal_rejects"] = static_cast<double>(literal_lifted);
        std::cerr << "depth " << depth << ": kernel " << default_kernel << ", CPU " << fast.cpu_seconds
                  << " s vs literal " << literal_cpu_s << " s (" << literal_cpu_s / fast.cpu_seconds << "x; wall "
                  << fast.seconds << " s vs " << literal_s << " s), " << per_pair_column
                  << " s per pair and kept column (bar 1e-10), " << rejected << " rejected; flags that differ from "
                  << "the literal loop: " << disagree - off_tie << " at exact ties with the cut-off, " << off_tie
                  << " elsewhere (" << literal_lifted << " of them rejected by the literal loop)\n";
    }
}

// The export mode: the outlier operator on one marker of 5,000 x 1,000,
// nothing written. Peak resident size of the whole process, after the
// generated marker is in memory.
void export_mode_memory(benchmark::State& state) {
    const auto aln = testing::generate_alignment({5000, 1000, kOutliers, 77});
    std::vector<std::pair<std::string, std::string>> pairs;
    for (std::size_t i = 0; i < aln.sequences.size(); ++i) pairs.emplace_back(aln.names[i], aln.sequences[i]);
    const GenePtr gene = make_gene(SequenceColumn::from_pairs("marker", pairs));
    pairs.clear();
    pairs.shrink_to_fit();
    for (auto _ : state) {
        std::ostringstream sink;  // the operator prints its log to standard output
        auto* previous = std::cout.rdbuf(sink.rdbuf());
        bench::reset_peak_rss();
        const double before = bench::peak_rss_bytes();
        const auto start = std::chrono::steady_clock::now();
        OpSequenceBouncer op;
        op.call(gene);
        const double seconds = seconds_since(start);
        const double peak = bench::peak_rss_bytes();
        std::cout.rdbuf(previous);
        const auto* outliers = std::get_if<std::vector<std::string>>(op.find("marker"));
        state.counters["peak_MB"] = peak / 1e6;
        state.counters["added_MB"] = (peak - before) / 1e6;
        state.counters["seconds"] = seconds;
        state.counters["outliers"] = outliers ? static_cast<double>(outliers->size()) : -1;
        std::cerr << "export mode 5000 x 1000: peak " << peak / 1e6 << " MB (bar 250), " << (peak - before) / 1e6
                  << " MB above the marker already in memory, " << seconds << " s\n";
    }
}

}  // namespace

BENCHMARK(side_by_side)->Arg(1000)->Arg(4000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(export_mode_memory)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_MAIN();
