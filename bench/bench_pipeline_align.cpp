// What the alignment step of the export pipeline costs per marker on top of
// MAFFT's own work. A folder of small markers is aligned by AlignmentCache (the
// markers read, written as FASTA, each aligned in a child process of its own
// whose output is streamed back, the result moved into the cache), and the same
// markers by starting MAFFT's engine programs directly (countlen, then the
// calls of the automatic strategy, in a fresh working directory). Rounds
// alternate which goes first. Reported: wall time and processor time (this
// program and every program it started) per marker, and the difference. A
// last part does the same with two-sequence markers, on which MAFFT has almost
// nothing to do, to show the fixed cost per marker.
//
//   bench_pipeline_align [--markers N=30] [--rounds R=2]

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <set>
#include <string>

#include "bench_support.hpp"
#include "common/child_mode.hpp"
#include "common/spawn.hpp"
#include "engines/mafft_vars.hpp"
#include "engines/multiple_sequence_alignment.hpp"
#include "mafft_direct.hpp"
#include "pipeline/alignment_cache.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace seqloom;

namespace {

struct Cost {
    double wall = 0;
    double cpu = 0;
};

template <class F>
void measure(Cost& cost, F&& work) {
    const double cpu = (bench::cpu_seconds(RUSAGE_SELF) + bench::cpu_seconds(RUSAGE_CHILDREN));
    const auto start = Clock::now();
    work();
    cost.wall += std::chrono::duration<double>(Clock::now() - start).count();
    cost.cpu += (bench::cpu_seconds(RUSAGE_SELF) + bench::cpu_seconds(RUSAGE_CHILDREN)) - cpu;
}

// MAFFT's programs alone, as the adapter calls them for the automatic strategy.
void direct(const fs::path& input, const fs::path& work) {
    fs::create_directory(work);
    bench::mafft_direct(input, work);
}

}  // namespace

int main(int argc, char** argv) {
    // Each marker's child is a new start of this program.
    if (auto status = child_main(argc, argv)) return *status;
    int markers = 30, rounds = 2;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--markers") == 0)
            markers = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[++i]));
    }
    TempDir scratch("bench_pipeline_align_");
    std::mt19937 random(2024);
    // A folder of markers "marker_{n}.fas", and their names.
    auto make_folder = [&](const std::string& folder_name, int count, const std::function<std::string()>& text) {
        const fs::path folder = scratch.path() / folder_name;
        fs::create_directory(folder);
        std::set<std::string> names;
        for (int i = 0; i < count; ++i) {
            const std::string name = "marker_" + std::to_string(1000 + i);
            std::ofstream(folder / (name + ".fas")) << text();
            names.insert(name);
        }
        return std::make_pair(folder, names);
    };
    // Both ways, `rounds` times, alternating which goes first.
    auto compare = [&](const fs::path& folder, const std::set<std::string>& names, int times) {
        Cost pipeline, engines;
        for (int r = 0; r < times; ++r) {
            auto through_pipeline = [&] {
                AlignmentCache cache;
                measure(pipeline, [&] { cache.align({folder}, names, "auto"); });
            };
            auto through_engines = [&] {
                const fs::path work = scratch.path() / "direct";
                fs::create_directory(work);
                measure(engines, [&] {
                    for (const auto& name : names) direct(folder / (name + ".fas"), work / name);
                });
                fs::remove_all(work);
            };
            if (r % 2 == 0) {
                through_pipeline();
                through_engines();
            } else {
                through_engines();
                through_pipeline();
            }
        }
        return std::make_pair(pipeline, engines);
    };
    auto report = [](const std::pair<Cost, Cost>& costs, double runs) {
        const auto& [pipeline, engines] = costs;
        std::cout << "  wall time per marker:      MAFFT " << engines.wall / runs * 1000 << " ms, pipeline "
                  << pipeline.wall / runs * 1000 << " ms, overhead " << (pipeline.wall - engines.wall) / runs * 1000
                  << " ms\n"
                  << "  processor time per marker: MAFFT " << engines.cpu / runs * 1000 << " ms, pipeline "
                  << pipeline.cpu / runs * 1000 << " ms, overhead " << (pipeline.cpu - engines.cpu) / runs * 1000
                  << " ms\n";
    };
    try {
        // Small markers: 10 to 20 samples of 200 to 500 bases.
        const auto [folder, names] = make_folder("markers", markers, [&] {
            return bench::small_marker_fasta(random, 10 + static_cast<int>(random() % 11),
                                             200 + static_cast<int>(random() % 301));
        });
        const auto costs = compare(folder, names, rounds);
        std::cout << markers << " markers x " << rounds << " rounds, aligned by the pipeline (a child per marker) "
                  << "and by MAFFT's programs directly\n";
        report(costs, static_cast<double>(markers) * rounds);
        const int tiny_count = 20;
        const auto [tiny, tiny_names] =
            make_folder("tiny", tiny_count, [] { return std::string(">a\nACGTACGTACGTAC\n>b\nACGTACGAACGTAC\n"); });
        const auto tiny_costs = compare(tiny, tiny_names, 2);
        std::cout << "fixed cost, " << tiny_count << " two-sequence markers x 2 rounds\n";
        report(tiny_costs, tiny_count * 2.0);
    } catch (const std::exception& e) {
        std::cerr << "bench_pipeline_align: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
