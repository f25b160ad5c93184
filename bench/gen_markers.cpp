// Writes a realistic multi-marker data set for the export benchmark: a folder
// of FASTA markers, each with a share of the samples missing, varying lengths,
// gap runs and runs of N.
//
//   gen_markers DIR [MARKERS=2000] [SAMPLES=300] [SEED=1]

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR [MARKERS] [SAMPLES] [SEED]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const long markers = argc > 2 ? std::atol(argv[2]) : 2000;
    const long samples = argc > 3 ? std::atol(argv[3]) : 300;
    std::mt19937_64 rng(argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1);
    std::filesystem::create_directories(dir);
    std::uniform_int_distribution<long> length_of(300, 3000);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    static const char bases[] = "ACGT";
    std::string reference, sequence;
    for (long m = 0; m < markers; ++m) {
        const long length = length_of(rng);
        reference.resize(static_cast<std::size_t>(length));
        for (auto& c : reference) c = bases[rng() & 3];
        const double missing_share = 0.10 + 0.20 * unit(rng);
        const std::string name = "marker" + std::to_string(m);
        std::FILE* f = std::fopen((dir / (name + ".fas")).c_str(), "wb");
        if (!f) {
            std::perror("gen_markers");
            return 1;
        }
        for (long s = 0; s < samples; ++s) {
            if (unit(rng) < missing_share) continue;
            sequence = reference;
            // About 2 % point differences, a gap run and sometimes a run of N.
            for (long k = 0; k < length / 50; ++k) sequence[rng() % length] = bases[rng() & 3];
            const long gap_at = static_cast<long>(rng() % length), gap_len = static_cast<long>(rng() % 12);
            for (long k = gap_at; k < std::min(length, gap_at + gap_len); ++k) sequence[k] = '-';
            if (unit(rng) < 0.3) {
                const long n_at = static_cast<long>(rng() % length), n_len = static_cast<long>(rng() % 40);
                for (long k = n_at; k < std::min(length, n_at + n_len); ++k) sequence[k] = 'N';
            }
            std::fprintf(f, ">sample_%04ld\n%s\n", s, sequence.c_str());
        }
        std::fclose(f);
    }
    return 0;
}
