// Read throughput of the FASTA, PHYLIP and ALI readers against `cat FILE >
// /dev/null` on the same data in the same run, and each reader's peak memory
// against the file size.
//
// Usage: bench_read [--mb N] [--check]
//   --mb N    size of each generated file in MB (default 200)
//   --check   exit with status 1 when a reader is slower than a third of cat
//             or peaks at twice the file size or more
//
// Every file is generated under a fresh folder in /tmp, removed at the end.
// Each measurement runs in a forked child, so that its peak resident size is
// its own (wait4's ru_maxrss), and is timed from fork to exit: the reader's
// time includes detection, validation and giving its memory back.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <iostream>
#include <string>
#include <vector>

#include "core/large_buffer.hpp"
#include "library/formats/readers.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kSequenceLength = 10000;
constexpr std::size_t kWrap = 60;
constexpr int kRounds = 3;

struct Run {
    double seconds = 0;
    long peak_kb = 0;
    bool ok = false;
};

// Runs `work` in a child process; wall time from fork to exit and its peak RSS.
Run measure(const std::function<bool()>& work) {
    std::fflush(nullptr);  // or the child would print the parent's buffer again
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(2);
    }
    if (pid == 0) {
        bool ok = false;
        try {
            ok = work();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench_read: %s\n", e.what());
        }
        std::fflush(nullptr);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Run run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peak_kb = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

Run best_of(const std::function<bool()>& work) {
    Run best;
    for (int i = 0; i < kRounds; ++i) {
        const Run run = measure(work);
        if (!run.ok) return run;
        if (i == 0 || run.seconds < best.seconds) best.seconds = run.seconds;
        best.peak_kb = std::max(best.peak_kb, run.peak_kb);
        best.ok = true;
    }
    return best;
}

bool run_cat(const fs::path& file) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = "/bin/cat", path = file.string();
    char* argv[] = {program.data(), path.data(), nullptr};
    pid_t pid = 0;
    const int err = posix_spawn(&pid, "/bin/cat", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The least any reader that keeps the sequences must do: one copy of the file
// into fresh memory, taken as the readers take theirs.
bool run_copy(const fs::path& file) {
    const std::size_t size = fs::file_size(file);
    const std::shared_ptr<char[]> buffer = seqloom::large_buffer(size);
    std::FILE* in = std::fopen(file.c_str(), "rb");
    const bool ok = in && std::fread(buffer.get(), 1, size, in) == size;
    if (in) std::fclose(in);
    return ok;
}

bool run_reader(const fs::path& file, std::size_t expected_samples) {
    seqloom::GeneStream stream = seqloom::read_from_path(file);
    std::size_t samples = 0;
    for (const seqloom::GenePtr& gene : stream) samples += gene->series->size();
    return samples == expected_samples;
}

// Random bases from a xorshift generator, the same for every format.
class Bases {
public:
    std::string next(std::size_t length) {
        static constexpr char kBases[] = "ACGT";
        std::string s(length, 'A');
        for (auto& c : s) {
            state_ ^= state_ << 13;
            state_ ^= state_ >> 7;
            state_ ^= state_ << 17;
            c = kBases[state_ & 3];
        }
        return s;
    }

private:
    std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

// Writes the three files with the same samples; returns the sample count.
std::size_t generate(const fs::path& dir, std::size_t bytes) {
    const std::size_t samples = std::max<std::size_t>(1, bytes / (kSequenceLength + kSequenceLength / kWrap + 16));
    std::FILE* fasta = std::fopen((dir / "bench.fas").c_str(), "wb");
    std::FILE* phylip = std::fopen((dir / "bench.phy").c_str(), "wb");
    std::FILE* ali = std::fopen((dir / "bench.ali").c_str(), "wb");
    if (!fasta || !phylip || !ali) {
        std::perror("bench_read: cannot write the data");
        std::exit(2);
    }
    std::fprintf(phylip, "%zu %zu\n", samples, kSequenceLength);
    std::fprintf(ali, "#Number of positions: %zu\n#Number of OTUs: %zu\n#\n", kSequenceLength, samples);
    Bases bases;
    for (std::size_t i = 0; i < samples; ++i) {
        const std::string seq = bases.next(kSequenceLength);
        std::fprintf(fasta, ">sample_%zu\n", i);
        for (std::size_t at = 0; at < seq.size(); at += kWrap) {
            std::fwrite(seq.data() + at, 1, std::min(kWrap, seq.size() - at), fasta);
            std::fputc('\n', fasta);
        }
        std::fprintf(phylip, "sample_%-8zu %s\n", i, seq.c_str());
        std::fprintf(ali, ">sample_%zu@tag\n%s\n", i, seq.c_str());
    }
    std::fclose(fasta);
    std::fclose(phylip);
    std::fclose(ali);
    return samples;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t mb = 200;
    bool check = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mb") == 0 && i + 1 < argc) {
            mb = std::strtoul(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--check") == 0) {
            check = true;
        } else {
            std::cerr << "Usage: bench_read [--mb N] [--check]\n";
            return 2;
        }
    }
    std::string pattern = "/tmp/seqloom_bench_read_XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 2;
    }
    const fs::path dir = pattern;
    const std::size_t samples = generate(dir, mb * 1000 * 1000);

    bool pass = true;
    std::printf("%-7s %9s %8s %8s %9s %8s %10s\n", "format", "size MB", "cat s", "copy s", "copy/cat", "read s",
                "read/cat");
    for (const char* name : {"bench.fas", "bench.phy", "bench.ali"}) {
        const fs::path file = dir / name;
        const double size_mb = static_cast<double>(fs::file_size(file)) / 1e6;
        // Warm the page cache for both contenders, then alternate them.
        run_cat(file);
        const Run cat = best_of([&] { return run_cat(file); });
        const Run copy = best_of([&] { return run_copy(file); });
        const Run read = best_of([&] { return run_reader(file, samples); });
        if (!cat.ok || !copy.ok || !read.ok) {
            std::fprintf(stderr, "bench_read: a run failed on %s\n", name);
            pass = false;
            continue;
        }
        const double throughput_ratio = cat.seconds / read.seconds;  // reader throughput / cat throughput
        const double memory_ratio = static_cast<double>(read.peak_kb) * 1024 / static_cast<double>(fs::file_size(file));
        std::printf("%-7s %9.1f %8.3f %8.3f %9.2f %8.3f %10.2f   peak memory %.2f x file size\n",
                    fs::path(name).extension().c_str() + 1, size_mb, cat.seconds, copy.seconds,
                    cat.seconds / copy.seconds, read.seconds, throughput_ratio, memory_ratio);
        if (throughput_ratio < 1.0 / 3 || memory_ratio >= 2) pass = false;
    }
    std::printf("target: read/cat >= 0.33 (a third of cat's throughput), peak < 2 x size: %s\n"
                "(copy: the file read into fresh memory, the least a reader that keeps the data does)\n",
                pass ? "met" : "NOT MET");
    std::error_code ec;
    fs::remove_all(dir, ec);
    return check && !pass ? 1 : 0;
}
