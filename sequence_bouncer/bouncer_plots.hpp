#pragma once
// The analysis's PDF plots: values against their rank as small points, an
// optional dashed horizontal reference line with a legend entry, axis labels,
// and a page trimmed to what was drawn.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace seqloom::bouncer {

struct Rgb {
    double r = 0, g = 0, b = 0;
};

// Named colours of the plots.
inline constexpr Rgb kSlateGrey{112 / 255.0, 128 / 255.0, 144 / 255.0};
inline constexpr Rgb kDarkGreen{0, 100 / 255.0, 0};
inline constexpr Rgb kDeepSkyBlue{0, 191 / 255.0, 1};
inline constexpr Rgb kTeal{0, 128 / 255.0, 128 / 255.0};
inline constexpr Rgb kRed{1, 0, 0};

struct ReferenceLine {
    double y = 0;
    Rgb color;
    std::string label;
};

struct ScatterPlot {
    // Plotted in this order, the i-th value at x = i.
    std::vector<double> values;
    Rgb color;
    std::optional<ReferenceLine> line;
    std::string x_label;
    std::string y_label;
    // Shows the reference line's label in a legend box.
    bool legend = false;
};

// Writes the plot as a one-page PDF (through a temporary file); IOError naming
// the file when it cannot be written.
void write_scatter_pdf(const std::filesystem::path& target, const ScatterPlot& plot);

}  // namespace seqloom::bouncer
