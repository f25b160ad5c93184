#pragma once
// Generated alignments with the variation of real marker data: a tree of a few
// clades, conserved and fast-evolving sites, gap-rich columns, partial
// sequences with terminal gaps, a sprinkle of ambiguity codes and of
// lower-case sequences, and a few planted outliers (heavily mutated or
// unrelated sequences). Deterministic for a given shape.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace seqloom::testing {

struct AlignmentShape {
    std::size_t depth = 100;
    std::size_t length = 300;
    std::size_t outliers = 3;
    std::uint64_t seed = 1;
};

struct GeneratedAlignment {
    std::vector<std::string> names;
    std::vector<std::string> sequences;
    std::vector<std::size_t> planted;  // indices of the planted outliers
};

inline GeneratedAlignment generate_alignment(const AlignmentShape& shape) {
    std::mt19937_64 rng(shape.seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    static constexpr char kBases[] = "ACGT";
    auto base = [&] { return kBases[rng() % 4]; };
    auto mutate = [&](std::string s, const std::vector<double>& rate, double scale) {
        for (std::size_t c = 0; c < s.size(); ++c)
            if (unit(rng) < rate[c] * scale) s[c] = base();
        return s;
    };

    const std::size_t L = shape.length;
    std::vector<double> rate(L);
    std::exponential_distribution<double> fast(1.0);
    for (auto& r : rate) r = unit(rng) < 0.55 ? 0.0 : std::min(1.0, fast(rng));
    std::string root(L, 'A');
    for (auto& c : root) c = base();
    std::vector<std::string> clades;
    for (int k = 0; k < 5; ++k) clades.push_back(mutate(root, rate, 0.08));
    // Columns that most sequences have as gaps (an insertion in a few).
    std::vector<bool> gap_rich(L, false);
    for (std::size_t c = 0; c < L; ++c) gap_rich[c] = unit(rng) < 0.03;

    GeneratedAlignment out;
    for (std::size_t i = 0; i < shape.depth; ++i) {
        std::string s = mutate(clades[rng() % clades.size()], rate, 0.03);
        for (std::size_t c = 0; c < L; ++c)
            if (gap_rich[c] && unit(rng) < 0.7) s[c] = '-';
        if (unit(rng) < 0.1) {  // a partial sequence
            const std::size_t head = rng() % (L / 20 + 1), tail = rng() % (L / 20 + 1);
            for (std::size_t c = 0; c < head; ++c) s[c] = '-';
            for (std::size_t c = L - tail; c < L; ++c) s[c] = '-';
        }
        if (unit(rng) < 0.05) s[rng() % L] = 'N';
        if (unit(rng) < 0.05)
            for (auto& c : s) c = static_cast<char>(c == 'N' ? 'n' : c >= 'A' && c <= 'Z' ? c + 32 : c);
        out.names.push_back("seq_" + std::to_string(i));
        out.sequences.push_back(std::move(s));
    }
    // Planted outliers: spread over the alignment, half unrelated, half heavily mutated.
    for (std::size_t k = 0; k < shape.outliers && shape.depth; ++k) {
        const std::size_t i = (k * 7919 + 13) % shape.depth;
        std::string& s = out.sequences[i];
        for (std::size_t c = 0; c < L; ++c)
            if (s[c] != '-' && (k % 2 == 0 || unit(rng) < 0.4)) s[c] = base();
        out.planted.push_back(i);
    }
    return out;
}

}  // namespace seqloom::testing
