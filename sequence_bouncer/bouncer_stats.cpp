/*
 * Supplies the analysis with order statistics, number text and a reproducible shuffle. The
 * functions keep no state between calls: the same arguments give the same result.
 */
#include "sequence_bouncer/bouncer_stats.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

#include "core/error.hpp"

namespace seqloom::bouncer {

double percentile_sorted(std::span<const double> sorted, double p) {
    require(!sorted.empty(), "percentile of no values");
    // The position counts from 0 and may fall between two values: for 1, 2, 3, 4 and p = 25 it is
    // 0.75, giving 1.75.
    const double pos = p / 100.0 * static_cast<double>(sorted.size() - 1);
    const auto lo = static_cast<std::size_t>(std::floor(pos));
    // At p = 100 the lower index is already the last one, so the upper is held there.
    const std::size_t hi = std::min(lo + 1, sorted.size() - 1);
    const double frac = pos - static_cast<double>(lo);
    return sorted[lo] + (sorted[hi] - sorted[lo]) * frac;
}

double median(std::vector<double> values) {
    require(!values.empty(), "median of no values");
    const std::size_t n = values.size();
    const auto mid = values.begin() + static_cast<std::ptrdiff_t>(n / 2);
    // Puts the upper middle value in place with nothing larger before it, so the lower middle is
    // the maximum of the front part. For 4, 1, 3, 2 these are 3 and 2, giving 2.5. The vector is a
    // copy, so the caller's order is kept.
    std::nth_element(values.begin(), mid, values.end());
    const double upper = *mid;
    if (n % 2 == 1) return upper;
    const double lower = *std::max_element(values.begin(), mid);
    return (lower + upper) / 2.0;
}

std::string format_number(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buf[64];
    // Without a precision, to_chars gives the shortest digits that read back exactly; the rest
    // only rearranges them.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string sci(buf, res.ptr);  // [-]d[.ddd]e[+-]xx
    const bool negative = sci[0] == '-';
    const std::size_t e = sci.find('e');
    std::string digits;
    for (std::size_t i = negative ? 1 : 0; i < e; ++i)
        if (sci[i] != '.') digits += sci[i];
    const int exponent = std::stoi(sci.substr(e + 1));
    std::string out = negative ? "-" : "";
    if (value == 0.0 || (exponent >= -4 && exponent < 16)) {
        if (exponent >= 0) {
            const auto int_len = static_cast<std::size_t>(exponent) + 1;
            // 1200 has digits 12 and exponent 3, so two zeros are added: 1200.0.
            if (digits.size() <= int_len) {
                out.append(digits).append(int_len - digits.size(), '0').append(".0");
            } else {
                // Digits 125 with exponent 1 give 12.5.
                out.append(digits, 0, int_len).append(1, '.').append(digits, int_len);
            }
        } else {
            // Digits 125 with exponent -3 give 0.00125.
            out.append("0.").append(static_cast<std::size_t>(-exponent - 1), '0').append(digits);
        }
        return out;
    }
    out.append(digits, 0, 1);
    if (digits.size() > 1) out.append(1, '.').append(digits, 1);
    const int mag = std::abs(exponent);
    out += exponent < 0 ? "e-" : "e+";
    if (mag < 10) out += '0';
    out += std::to_string(mag);
    return out;
}

std::int64_t whole_seconds(double seconds) { return static_cast<std::int64_t>(std::floor(seconds)); }

std::vector<std::size_t> sampling_permutation(std::uint64_t seed, std::size_t n) {
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::mt19937_64 rng(seed);
    // A uniform index in [0, bound] by rejection: the top of the range that
    // would favour small indices is drawn again.
    auto uniform = [&rng](std::uint64_t bound) {
        const std::uint64_t range = bound + 1;
        // A multiple of range, so each remainder is equally frequent below it. For range 10 the
        // top six 64-bit values are redrawn.
        const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() - std::numeric_limits<std::uint64_t>::max() % range;
        std::uint64_t r;
        do r = rng();
        while (r >= limit);
        return r % range;
    };
    // Fills slots from the end; a slot may keep its own entry. Fewer than two entries draw
    // nothing.
    for (std::size_t i = n; i > 1; --i) std::swap(order[i - 1], order[uniform(i - 1)]);
    return order;
}

}  // namespace seqloom::bouncer
