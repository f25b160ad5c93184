// What running MAFFT through `seqloom-cli align` costs on top of MAFFT's own
// work: 50 small markers are aligned one after the other, once by starting the
// engine programs directly (countlen, then the calls the strategy asks for, in a
// fresh working directory), once by `seqloom-cli align` (which starts itself
// again as a child that runs the same calls and streams their progress back).
// Each marker is run both ways in turn, so that a change of load on the machine
// touches both alike. Reported: wall time, and the processor time of every
// program started (which a busy machine hardly disturbs). A last part runs a
// two-sequence input, on which the engines have almost nothing to do, to show
// the fixed cost per marker.
//
//   bench_align_overhead [--rounds N] [--check]
//
// With --check the program fails when the processor-time overhead is 10 % or more.

#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "common/spawn.hpp"
#include "engines/mafft_vars.hpp"
#include "engines/multiple_sequence_alignment.hpp"
#include "mafft_direct.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace seqloom;

namespace {

fs::path make_dir(const fs::path& parent, const char* prefix) {
    std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

void run_or_die(const ProgramCall& call) {
    if (run_program(call) != 0) throw std::runtime_error("failed: " + call.program.string());
}

struct Cost {
    double wall = 0;
    double cpu = 0;  // user and system time of the programs started
};

template <class F>
void measure(Cost& cost, F&& work) {
    const double cpu = bench::cpu_seconds(RUSAGE_CHILDREN);
    const auto start = Clock::now();
    work();
    cost.wall += std::chrono::duration<double>(Clock::now() - start).count();
    cost.cpu += bench::cpu_seconds(RUSAGE_CHILDREN) - cpu;
}

// The engine programs alone, as the adapter calls them for the automatic strategy.
void direct(const fs::path& input, const fs::path& scratch) {
    bench::mafft_direct(input, make_dir(scratch, "direct_"));
}

void through_cli(const fs::path& cli, const fs::path& input, const fs::path& scratch) {
    const auto null = std::make_shared<FileStream>("/dev/null", "w");
    const fs::path out = scratch / ("aligned_" + input.filename().string());
    run_or_die({cli, {"align", input.string(), out.string()}, {}, {}, null, null});
}

double percent(double cli, double direct) {
    return (cli - direct) / direct * 100.0;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 1;
    bool check = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--check") == 0)
            check = true;
    }
    const fs::path cli = SEQLOOM_CLI;
    const fs::path scratch = make_dir(fs::temp_directory_path(), "bench_align_");
    std::mt19937 random(2024);
    std::vector<fs::path> inputs;
    for (int i = 0; i < 50; ++i) {
        inputs.push_back(scratch / ("marker_" + std::to_string(i) + ".fa"));
        // A small marker, such as a barcode region: 10 to 30 samples of 300 to 900 bases.
        const int count = 10 + static_cast<int>(random() % 21), length = 300 + static_cast<int>(random() % 601);
        std::ofstream(inputs.back()) << bench::small_marker_fasta(random, count, length);
    }
    Cost engines, seqloom;
    try {
        for (int r = 0; r < rounds; ++r) {
            for (std::size_t i = 0; i < inputs.size(); ++i) {
                // Alternate which goes first, so neither always meets a warm cache.
                auto d = [&] { measure(engines, [&] { direct(inputs[i], scratch); }); };
                auto c = [&] { measure(seqloom, [&] { through_cli(cli, inputs[i], scratch); }); };
                if ((i + static_cast<std::size_t>(r)) % 2 == 0) {
                    d();
                    c();
                } else {
                    c();
                    d();
                }
            }
        }
    } catch (const std::exception& e) {
        std::cerr << "bench_align_overhead: " << e.what() << "\n";
        fs::remove_all(scratch);
        return 1;
    }
    Cost tiny_engines, tiny_seqloom;
    const fs::path tiny = scratch / "tiny.fa";
    std::ofstream(tiny) << ">a\nACGTACGTACGTAC\n>b\nACGTACGAACGTAC\n";
    try {
        for (int i = 0; i < 20; ++i) {
            measure(tiny_engines, [&] { direct(tiny, scratch); });
            measure(tiny_seqloom, [&] { through_cli(cli, tiny, scratch); });
        }
    } catch (const std::exception& e) {
        std::cerr << "bench_align_overhead: " << e.what() << "\n";
        fs::remove_all(scratch);
        return 1;
    }
    fs::remove_all(scratch);
    const double runs = 50.0 * rounds;
    const double overhead = percent(seqloom.cpu, engines.cpu);
    std::cout << "50 markers x " << rounds << " rounds, aligned by MAFFT's programs directly and by seqloom-cli align\n"
              << "  processor time: engines " << engines.cpu << " s, seqloom-cli " << seqloom.cpu << " s, overhead "
              << overhead << " % (" << (seqloom.cpu - engines.cpu) / runs * 1000 << " ms per marker)\n"
              << "  wall time:      engines " << engines.wall << " s, seqloom-cli " << seqloom.wall << " s, overhead "
              << percent(seqloom.wall, engines.wall) << " % (" << (seqloom.wall - engines.wall) / runs * 1000
              << " ms per marker)\n"
              << "  fixed cost, two-sequence input: " << (tiny_seqloom.cpu - tiny_engines.cpu) / 20 * 1000
              << " ms processor time, " << (tiny_seqloom.wall - tiny_engines.wall) / 20 * 1000
              << " ms wall time per marker\n";
    return check && overhead >= 10.0 ? 1 : 0;
}
