/*
 * Draws a scatter plot with cairo in units of points, the axes' upper left corner being the
 * origin, so labels lie at negative or overhanging coordinates. The same drawing routine runs
 * twice: once to measure the ink, once onto a PDF page sized from that measurement. The data range
 * fixes the scales, the scales fix the ticks, and the tick labels' size fixes where the axis
 * labels go. The page is written to a temporary file that takes the target's name after cairo
 * reports success.
 */
#include "sequence_bouncer/bouncer_plots.hpp"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "core/error.hpp"
#include "sequence_bouncer/bouncer_outputs.hpp"

namespace seqloom::bouncer {

namespace {

constexpr double kAxesWidth = 432;   // 6 inches
constexpr double kAxesHeight = 324;  // 4.5 inches
constexpr double kTickLength = 3.5;
constexpr double kTickFont = 10;
constexpr double kLabelFont = 12;
constexpr double kPad = 7.2;  // margin kept around the drawing when trimming
// Marker size 1 (an area of 1 pt²) drawn with a 1.5 pt edge in its own colour,
// which makes a dot of about 2.5 pt.
constexpr double kPointRadius = 1.25;
const char* const kFace = "Arial";  // fontconfig substitutes a metric-alike sans-serif face

// Lets a unique_ptr own the cairo object, so it is also released when an exception is thrown.
struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

struct Range {
    double lo, hi;
};

// The data range widened by 5 % on each side; a single value gets a small range
// around it.
Range padded(double lo, double hi) {
    // Equal ends would make the scale divide by zero. A lone value of 100 gets 95 to 105; a lone 0
    // gets -0.05 to 0.05, through the 0.05 floor.
    if (!(hi > lo)) {
        const double d = std::max(std::fabs(lo) * 0.05, 0.05);
        return {lo - d, hi + d};
    }
    const double m = (hi - lo) * 0.05;
    return {lo - m, hi + m};
}

struct Ticks {
    std::vector<double> values;
    int decimals = 0;
};

// Round tick values (1, 2, 2.5 or 5 times a power of ten) inside the range.
Ticks nice_ticks(Range r) {
    // Aims at about six steps. For -5 to 105 the raw step is 18.3 and mag is 10; 1, the first
    // multiplier, is too small and 2 fits, so ticks fall at 0, 20, 40, 60, 80 and 100.
    const double raw = (r.hi - r.lo) / 6;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    // Stays at 10 when even 5 is too small: a raw step of 7 becomes 10.
    double mult = 10;
    for (double m : {1.0, 2.0, 2.5, 5.0})
        if (raw <= m * mag) {
            mult = m;
            break;
        }
    const double step = mult * mag;
    Ticks t;
    // A step of 0.2 needs one decimal; 0.25 needs a second for its trailing 5. The tiny addend
    // stops a logarithm that lands just under a whole number from adding a decimal.
    t.decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9))) + (mult == 2.5 ? 1 : 0);
    // The slack at the upper end keeps a last tick that repeated addition has pushed slightly past
    // the range. Values next to zero are stored as plain 0, so that no label reads "-0".
    for (double v = std::ceil(r.lo / step) * step; v <= r.hi + step * 1e-9; v += step)
        t.values.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
    return t;
}

std::string tick_text(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

void set_font(cairo_t* cr, double size) {
    cairo_select_font_face(cr, kFace, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

// Draws text with its anchor point placed by fractions of its box (0 = left or
// top, 1 = right or bottom).
void draw_text(cairo_t* cr, const std::string& text, double x, double y, double fx, double fy) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    cairo_font_extents_t f;
    cairo_font_extents(cr, &f);
    const double height = f.ascent + f.descent;
    // Cairo positions text by its baseline, so the ascent is added to turn the box's top into a
    // baseline. With fx = 1 the text ends at x; with fy = 0.5 its box is centred on y.
    cairo_move_to(cr, x - e.x_advance * fx, y - height * fy + f.ascent);
    cairo_show_text(cr, text.c_str());
}

void set_rgb(cairo_t* cr, Rgb c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

void set_dashed(cairo_t* cr, double width) {
    // Dash lengths grow with the line: a width of 1.5 gives 5.55 drawn and 2.4 left out.
    const double dashes[] = {3.7 * width, 1.6 * width};
    cairo_set_dash(cr, dashes, 2, 0);
    cairo_set_line_width(cr, width);
}

void draw(cairo_t* cr, const ScatterPlot& plot) {
    const std::size_t n = plot.values.size();
    // Ranks start at 0, so 11 values span 0 to 10 and the axis runs from -0.5 to 10.5.
    const Range xr = n > 1 ? padded(0, static_cast<double>(n - 1)) : padded(0, 0);
    // With no values the axis falls back to 0 to 1, and min_element is not dereferenced on an
    // empty vector.
    double lo = n ? *std::min_element(plot.values.begin(), plot.values.end()) : 0;
    double hi = n ? *std::max_element(plot.values.begin(), plot.values.end()) : 1;
    // Widens the range to take in the reference line, which would otherwise be clipped away when
    // it lies beyond the values.
    if (plot.line) {
        lo = std::min(lo, plot.line->y);
        hi = std::max(hi, plot.line->y);
    }
    const Range yr = padded(lo, hi);
    auto px = [&](double x) { return (x - xr.lo) / (xr.hi - xr.lo) * kAxesWidth; };
    // Cairo's y grows downwards, so the value is subtracted from the height to put larger values
    // higher.
    auto py = [&](double y) { return kAxesHeight - (y - yr.lo) / (yr.hi - yr.lo) * kAxesHeight; };

    // White axes background.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 0, 0, kAxesWidth, kAxesHeight);
    cairo_fill(cr);

    // Points, clipped to the axes.
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, kAxesWidth, kAxesHeight);
    cairo_clip(cr);
    set_rgb(cr, plot.color);
    for (std::size_t i = 0; i < n; ++i) {
        // Without a new sub-path, cairo would join each dot to the one before it with a straight
        // segment.
        cairo_new_sub_path(cr);
        cairo_arc(cr, px(static_cast<double>(i)), py(plot.values[i]), kPointRadius, 0, 2 * M_PI);
    }
    cairo_fill(cr);
    if (plot.line) {
        set_rgb(cr, plot.line->color);
        set_dashed(cr, 1.5);
        cairo_move_to(cr, 0, py(plot.line->y));
        cairo_line_to(cr, kAxesWidth, py(plot.line->y));
        cairo_stroke(cr);
    }
    // Drops the clip and also the dash pattern, so the ticks outside the axes are visible and the
    // frame is solid.
    cairo_restore(cr);

    // Frame, ticks and tick labels.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 0.8);
    cairo_rectangle(cr, 0, 0, kAxesWidth, kAxesHeight);
    cairo_stroke(cr);
    set_font(cr, kTickFont);
    const Ticks xt = nice_ticks(xr);
    double x_tick_bottom = kAxesHeight + kTickLength;
    for (double v : xt.values) {
        const double x = px(v);
        cairo_move_to(cr, x, kAxesHeight);
        cairo_line_to(cr, x, kAxesHeight + kTickLength);
        cairo_stroke(cr);
        draw_text(cr, tick_text(v, xt.decimals), x, kAxesHeight + kTickLength + 3.5, 0.5, 0);
    }
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    // Now the lower edge of the tick labels, from which the x label is placed.
    x_tick_bottom += 3.5 + fe.ascent + fe.descent;
    const Ticks yt = nice_ticks(yr);
    double widest = 0;
    for (double v : yt.values) {
        const double y = py(v);
        cairo_move_to(cr, 0, y);
        cairo_line_to(cr, -kTickLength, y);
        cairo_stroke(cr);
        const std::string text = tick_text(v, yt.decimals);
        cairo_text_extents_t e;
        cairo_text_extents(cr, text.c_str(), &e);
        // The widest label decides how far left the y label must move to clear the numbers.
        widest = std::max(widest, e.x_advance);
        draw_text(cr, text, -kTickLength - 3.5, y, 1, 0.5);
    }

    // Axis labels.
    set_font(cr, kLabelFont);
    draw_text(cr, plot.x_label, kAxesWidth / 2, x_tick_bottom + 3.5, 0.5, 0);
    cairo_save(cr);
    // The origin moves left of the tick labels at mid-height. After the quarter turn the text
    // reads upwards, and anchoring its bottom edge makes it extend away from the axes.
    cairo_translate(cr, -kTickLength - 3.5 - widest - 3.5, kAxesHeight / 2);
    cairo_rotate(cr, -M_PI / 2);
    draw_text(cr, plot.y_label, 0, 0, 0.5, 1);
    cairo_restore(cr);

    // Legend: the reference line's sample and label, upper left inside the axes.
    if (plot.legend && plot.line) {
        set_font(cr, kTickFont);
        cairo_text_extents_t e;
        cairo_text_extents(cr, plot.line->label.c_str(), &e);
        cairo_font_extents(cr, &fe);
        const double sample = 20, gap = 8, inner = 5;
        const double bx = 7, by = 7;
        const double bw = inner + sample + gap + e.x_advance + inner;
        const double bh = inner + fe.ascent + fe.descent + inner;
        cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
        cairo_rectangle(cr, bx, by, bw, bh);
        // Keeps the rectangle's path, so the stroke below outlines the same box.
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
        cairo_set_line_width(cr, 0.8);
        cairo_stroke(cr);
        const double mid = by + bh / 2;
        set_rgb(cr, plot.line->color);
        set_dashed(cr, 1.5);
        cairo_move_to(cr, bx + inner, mid);
        cairo_line_to(cr, bx + inner + sample, mid);
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0);
        cairo_set_source_rgb(cr, 0, 0, 0);
        draw_text(cr, plot.line->label, bx + inner + sample + gap, mid, 0, 0.5);
    }
}

}  // namespace

void write_scatter_pdf(const std::filesystem::path& target, const ScatterPlot& plot) {
    // Draw once on an unbounded recording surface to measure what is drawn,
    // then again onto a page of exactly that size plus a small margin. (Painting
    // the recording itself into the PDF would leak memory in cairo 1.16.)
    double x0, y0, w, h;
    {
        Surface recording(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr));
        Context cr(cairo_create(recording.get()));
        draw(cr.get(), plot);
        // A cairo context keeps its first error, so one check after drawing covers the calls
        // before it.
        if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
            throw IOError("Cannot draw '" + target.string() + "': " + cairo_status_to_string(cairo_status(cr.get())));
        cr.reset();
        cairo_recording_surface_ink_extents(recording.get(), &x0, &y0, &w, &h);
    }

    AtomicOutput out(target);
    {
        Surface pdf(cairo_pdf_surface_create(out.temporary().c_str(), w + 2 * kPad, h + 2 * kPad));
        Context cr(cairo_create(pdf.get()));
        // Brings the ink's upper left corner to the margin: with x0 = -40 the shift is 47.2, and
        // the leftmost ink lands at 7.2.
        cairo_translate(cr.get(), kPad - x0, kPad - y0);
        draw(cr.get(), plot);
        cr.reset();
        // Finishing writes out the rest of the PDF, so the status is read after it. A throw below
        // makes the AtomicOutput remove the temporary file.
        cairo_surface_finish(pdf.get());
        if (cairo_surface_status(pdf.get()) != CAIRO_STATUS_SUCCESS)
            throw IOError("Cannot write '" + target.string() + "': " +
                          cairo_status_to_string(cairo_surface_status(pdf.get())));
    }
    out.commit();
}

}  // namespace seqloom::bouncer
