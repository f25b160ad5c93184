#pragma once
// Small numeric helpers of the outlier analysis.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace seqloom::bouncer {

// The p-th percentile (0..100) of values sorted ascending, by linear
// interpolation between the two nearest ranks; the values must not be empty.
double percentile_sorted(std::span<const double> sorted, double p);

// The median of values that need not be sorted: the middle value, or the mean
// of the two middle ones; the values must not be empty.
double median(std::vector<double> values);

// A number as the analysis prints it in its tables and messages: the shortest
// text that reads back as the same double, in fixed notation with at least one
// decimal for 1e-4 <= |x| < 1e16 and for 0, else in scientific notation with a
// signed exponent of at least two digits (0.0, 2.5, 1e-05, 1e+16).
std::string format_number(double value);

// Seconds as whole seconds, rounded down.
std::int64_t whole_seconds(double seconds);

// The order in which sampling visits the sequences: a permutation of 0..n-1
// drawn from `seed` by a Fisher-Yates shuffle driven by std::mt19937_64, with
// indices taken by rejection sampling so that the result is the same on every
// platform and standard library.
std::vector<std::size_t> sampling_permutation(std::uint64_t seed, std::size_t n);

}  // namespace seqloom::bouncer
