// The export pipeline against the plain writer, on a folder of markers made by
// gen_markers: the plain writer is export_inputs (the inputs chained into the
// scheme's writer); the pipeline is ExportRun with every tenth marker renamed,
// every twentieth a coding marker with its codon sets, and validation on with
// the wizard's defaults (summary tables, disjoint groups, pairs without
// overlap; its reports computed afterwards, as the Done step does). No
// alignment, no trees. A third run, the pipeline with the same decisions but
// without validation, tells the two apart. The three take turns for ROUNDS
// rounds; each run starts with no dirty pages left by the one before.
// Reported: median wall and processor time, and their ratios to the plain
// writer.
//
//   bench_pipeline_export [DIR [ROUNDS=3] [SCHEME=InterNexus]]
//
// Without DIR the data set (2,000 markers of 300 samples) is made with the
// gen_markers program beside this one, in a temporary folder.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/child_mode.hpp"
#include "common/spawn.hpp"
#include "library/diagnostics/diagnoser.hpp"
#include "library/writers/export.hpp"
#include "library/writers/file_scheme.hpp"
#include "pipeline/export_options.hpp"
#include "pipeline/export_run.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace seqloom;

namespace {

struct Cost {
    double wall = 0;
    double cpu = 0;
};

double cpu_now() {
    rusage self{};
    ::getrusage(RUSAGE_SELF, &self);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(self.ru_utime) + seconds(self.ru_stime);
}

template <class F>
Cost measure(F&& work) {
    ::sync();
    const double cpu = cpu_now();
    const auto start = Clock::now();
    work();
    return {std::chrono::duration<double>(Clock::now() - start).count(), cpu_now() - cpu};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The log of a run nobody watches.
class Discard : public TextStream {
public:
    void write(std::string_view) override {}
};

}  // namespace

int main(int argc, char** argv) {
    if (auto status = child_main(argc, argv)) return *status;
    std::optional<TempDir> generated;
    fs::path data;
    if (argc > 1) {
        data = argv[1];
    } else {
        generated.emplace("bench_pipeline_export_data_");
        data = generated->path() / "in";
        const fs::path gen = fs::read_symlink("/proc/self/exe").parent_path() / "gen_markers";
        if (run_program({gen, {data.string(), "2000", "300"}, {}, {}, {}, {}}) != 0) {
            std::cerr << "bench_pipeline_export: " << gen << " failed\n";
            return 1;
        }
    }
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const auto scheme = scheme_from_name(argc > 3 ? argv[3] : "InterNexus");
    if (!scheme) {
        std::cerr << "unknown scheme\n";
        return 2;
    }

    // gen_markers names its markers marker{n}.
    std::size_t markers = 0;
    for (const auto& e : fs::directory_iterator(data)) markers += e.is_regular_file() ? 1 : 0;
    ExportDecisions decisions;
    auto name = [](const char* prefix, std::size_t m) { return std::string(prefix).append(std::to_string(m)); };
    for (std::size_t m = 0; m < markers; m += 10) decisions.translation[name("marker", m)] = name("M", m);
    for (std::size_t m = 5; m < markers; m += 20)
        decisions.metas[name("marker", m)] = {GeneticCode::from_id(1), ReadingFrame::P2, gene_defaults().codon_names};

    TempDir out("bench_pipeline_export_", data.parent_path());
    const fs::path target = out.path() / ("out" + export_extension(output_container(*scheme, FileCompression::Uncompressed),
                                                                  format(*scheme)));
    auto clear = [&] {
        std::error_code ec;
        fs::remove_all(target, ec);
    };
    struct Times {
        std::vector<double> wall, cpu;
        void add(const Cost& c) {
            wall.push_back(c.wall);
            cpu.push_back(c.cpu);
        }
    };
    Times plain_times, pipeline_times, decisions_times;
    auto plain = [&] {
        auto writer = scheme_writer(*scheme, FileCompression::Uncompressed);
        plain_times.add(measure([&] { export_inputs({data}, *writer, target); }));
        clear();
    };
    auto pipeline = [&](bool validate) {
        auto writer = scheme_writer(*scheme, FileCompression::Uncompressed);
        const Cost c = measure([&] {
            std::optional<Diagnoser> diagnoser;
            if (validate) {
                diagnoser.emplace(DiagnoserParams{});
                diagnoser->scheme = *scheme;
                diagnoser->timestamp = export_timestamp();
                diagnoser->filename = target;
            }
            ExportRequest request;
            request.inputs = {data};
            request.decisions = decisions;
            request.total = markers;
            request.target = target;
            RunHooks hooks;
            hooks.log = std::make_shared<Discard>();
            ExportRun run;
            run.run(request, *writer, diagnoser ? &*diagnoser : nullptr, hooks);
            if (diagnoser) {
                // What the Done step asks for.
                (void)diagnoser->get_summary_report();
                (void)diagnoser->get_record_log();
            }
        });
        (validate ? pipeline_times : decisions_times).add(c);
        clear();
    };
    try {
        for (int r = 0; r < rounds; ++r) {
            // A different order each round, so that no run always follows the same one.
            switch (r % 3) {
            case 0:
                plain();
                pipeline(true);
                pipeline(false);
                break;
            case 1:
                pipeline(true);
                pipeline(false);
                plain();
                break;
            default:
                pipeline(false);
                plain();
                pipeline(true);
            }
        }
    } catch (const std::exception& e) {
        std::cerr << "bench_pipeline_export: " << e.what() << "\n";
        return 1;
    }
    const double pw = median(plain_times.wall), pc = median(plain_times.cpu);
    auto line = [&](const char* what, const Times& t, const std::string& note) {
        const double w = median(t.wall), c = median(t.cpu);
        std::cout << "  " << what << w << " s wall (" << w / pw << "x), " << c << " s processor (" << c / pc << "x)"
                  << note << "\n";
    };
    std::cout << markers << " markers, scheme " << member_name(*scheme) << ", median of " << rounds << " rounds\n"
              << "  plain writer:                   " << pw << " s wall, " << pc << " s processor\n";
    line("pipeline, decisions only:       ", decisions_times,
         " (" + std::to_string(decisions.translation.size()) + " renames, " + std::to_string(decisions.metas.size()) +
             " codon sets)");
    line("pipeline, decisions+validation: ", pipeline_times, "");
    return 0;
}
