/*
 * Finds sequences whose median distance to the others in a sample lies above an interquartile
 * cut-off. Lower-cased sequences yield an entropy per column; each trial then reshuffles the
 * sequences, cuts them into samples, and turns pair scores into medians and outlier counts, from
 * which the retained flags follow. A subsample size of 0, or one equal to the depth, gives a
 * single pass over all sequences, and the medians are stored in that mode alone.
 */
#pragma once
// The outlier analysis written out literally, step by step, with floating-point
// entropy sums per pair and per column: the reference that the fast analysis
// must agree with, and the baseline of its benchmark. Deliberately slow.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sequence_bouncer/bouncer_stats.hpp"

namespace seqloom::literal {

struct Settings {
    double gap_percent_cut = 2.0;
    double iqr_coefficient = 1.0;
    std::size_t subsample_size = 0;  // 0: all
    std::int64_t trials = 1;
    int stringency = 2;
    std::uint64_t seed = 0;
};

struct Result {
    std::vector<std::int64_t> total_trials;
    std::vector<std::int64_t> outlier_instances;
    std::vector<bool> retained;
    std::vector<double> median_scores;  // full mode, input order
    double upper_cutoff = 0;            // of the last sample
    double hmax = 0;
    std::size_t columns_kept = 0;
};

// Takes a copy, so sorting leaves the caller's row in its order. Needs at least one value; an even
// count averages the middle two, so 4, 1, 3, 2 gives 2.5.
inline double literal_median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// Interpolates linearly between neighbours and needs at least one value. For 1, 2, 3, 4 at 25 the
// position is 0.75, giving 1 + 0.75 = 1.75. Clamping hi keeps p = 100 inside the vector.
inline double literal_percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const double pos = p / 100.0 * static_cast<double>(v.size() - 1);
    const auto lo = static_cast<std::size_t>(std::floor(pos));
    const std::size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (pos - static_cast<double>(lo));
}

inline Result sequence_bouncer(std::vector<std::string> seqs, const Settings& s) {
    Result r;
    const std::size_t depth = seqs.size();
    for (auto& q : seqs)
        for (char& c : q) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t length = seqs.back().size();
    const std::size_t n = s.subsample_size == 0 ? depth : s.subsample_size;
    const bool full = n == depth;
    const std::int64_t trials = full ? 1 : s.trials;

    // Entropy and gap fraction per column.
    std::vector<double> entropy(length), gaps(length);
    for (std::size_t c = 0; c < length; ++c) {
        std::map<char, int> counts;
        for (const auto& q : seqs) ++counts[q[c]];
        double h = 0;
        for (const auto& [ch, k] : counts) {
            const double f = k / static_cast<double>(depth);
            h -= f * std::log2(f);
        }
        entropy[c] = h;
        gaps[c] = counts.count('-') ? counts['-'] / static_cast<double>(depth) : 0.0;
    }
    std::vector<std::size_t> kept;
    // The comparison is strict, so a column exactly on the cut stays: a gap fraction of 0.25
    // passes a cut of 25.
    for (std::size_t c = 0; c < length; ++c)
        if (!(gaps[c] > s.gap_percent_cut / 100.0)) kept.push_back(c);
    r.columns_kept = kept.size();
    double hmax = 0;
    for (std::size_t c : kept) hmax = std::max(hmax, entropy[c]);
    r.hmax = hmax;

    r.total_trials.assign(depth, 0);
    r.outlier_instances.assign(depth, 0);
    r.median_scores.assign(depth, 0);
    const std::vector<std::size_t> perm = bouncer::sampling_permutation(s.seed, depth);
    std::vector<std::size_t> order(depth);
    for (std::size_t i = 0; i < depth; ++i) order[i] = i;
    // Rounds up, so the last sample may be smaller: depth 10 with n = 4 gives samples of 4, 4 and
    // 2.
    const std::size_t samples = (depth + n - 1) / n;
    for (std::int64_t t = 0; t < trials; ++t) {
        std::vector<std::size_t> next(depth);
        // The permutation is fixed, but it is applied to the previous trial's order, which is how
        // successive trials come to differ.
        for (std::size_t i = 0; i < depth; ++i) next[i] = order[perm[i]];
        order = next;
        std::vector<std::size_t> candidates = order;
        for (std::size_t j = 0; j < samples; ++j) {
            const std::size_t m = std::min(n, candidates.size());
            std::vector<std::size_t> sample(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(m));
            candidates.erase(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(m));
            // Score every pair, column by column; scores are symmetric.
            std::vector<std::vector<double>> score(m, std::vector<double>(m, 0.0));
            for (std::size_t x = 0; x < m; ++x)
                for (std::size_t y = 0; y <= x; ++y) {
                    const std::string& a = seqs[sample[x]];
                    const std::string& b = seqs[sample[y]];
                    double sum = 0;
                    for (std::size_t c : kept) sum += a[c] == b[c] ? entropy[c] : entropy[c] - hmax;
                    score[x][y] = score[y][x] = sum;
                }
            // Normalise by each column's largest score.
            std::vector<std::vector<double>> norm(m, std::vector<double>(m));
            // The largest score in column y is y against itself, the plain sum of kept entropies,
            // because each mismatch lowers the sum by hmax. The normalised value is therefore hmax
            // times the number of kept columns where x and y differ, and 0 on the diagonal.
            for (std::size_t y = 0; y < m; ++y) {
                double top = score[0][y];
                for (std::size_t x = 1; x < m; ++x) top = std::max(top, score[x][y]);
                for (std::size_t x = 0; x < m; ++x) norm[x][y] = top - score[x][y];
            }
            std::vector<double> medians(m);
            for (std::size_t x = 0; x < m; ++x) {
                medians[x] = literal_median(norm[x]);
                ++r.total_trials[sample[x]];
            }
            const double q1 = literal_percentile(medians, 25);
            const double q3 = literal_percentile(medians, 75);
            const double cutoff = q3 + (q3 - q1) * s.iqr_coefficient;
            r.upper_cutoff = cutoff;
            for (std::size_t x = 0; x < m; ++x) {
                if (medians[x] > cutoff) ++r.outlier_instances[sample[x]];
                if (full) r.median_scores[sample[x]] = medians[x];
            }
        }
    }
    for (std::size_t i = 0; i < depth; ++i) {
        const double f = static_cast<double>(r.outlier_instances[i]) / static_cast<double>(r.total_trials[i]);
        // Stringency 1 rejects a sequence called in all its samples, 2 one called in more than
        // half, and other values one called even once.
        r.retained.push_back(s.stringency == 1 ? f != 1.0 : s.stringency == 2 ? f <= 0.5 : f == 0.0);
    }
    return r;
}

}  // namespace seqloom::literal
