/*
 * Draws a row of steps, each with a text above an indicator, and joins neighbouring visible steps
 * with lines. Activation and status calls write a status into each step; painting turns that
 * status into a drawing object that knows its own text, indicator and radius. Positions are
 * recomputed at the start of every paint from cached text widths, so whatever reads them outside a
 * paint sees those of the last placement. The colours are shared by all bars and looked up
 * whenever a pen or brush is made. A timer runs only while the shown step is ongoing, and its
 * ticks repaint that one indicator.
 */
#include "gui/step_progress_bar.hpp"

#include <chrono>
#include <cmath>

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QPalette>

namespace seqloom {

namespace {

// One slot per Colour, indexed by the enumerator's value, so the array must grow with the enum. An
// empty function means the palette default applies. The slots live for the whole program and
// belong to no bar.
std::function<QColor()>& source(StepProgressBar::Colour which) {
    static std::function<QColor()> sources[3];
    return sources[static_cast<int>(which)];
}

// The colour is resolved when the pen is made, so nothing has to be rebuilt after a palette
// change. Width 0 gives a cosmetic pen, one device pixel wide at any scale.
QPen pen(StepProgressBar::Colour which, qreal width) {
    QPen p(StepProgressBar::colour(which), width);
    if (width == 0) p.setCosmetic(true);
    return p;
}

// The status kinds draw a step's text and indicator with the painter already at
// the drawing point. A kind without a drawing of its own takes its parent's.
class AbstractStatus {
public:
    virtual ~AbstractStatus() = default;
    // Distance from the indicator's centre to its edge. The connecting lines use it to stop short
    // of the indicator, so a kind that draws larger must override it.
    virtual qreal radius() const { return 10; }
    virtual void drawText(QPainter&, const StepProgressBar::Step&) const {}
    virtual void drawIndicator(QPainter&) const {}

protected:
    // The origin is the step's centre on the text baseline: a text 45 px wide starts at -22.5. The
    // width comes from the painter's current font, so a kind that changes the font must do so
    // before calling this.
    static void centredText(QPainter& painter, const QString& text) {
        const int width = painter.fontMetrics().horizontalAdvance(text);
        painter.drawText(QPointF(-width / 2.0, 0), text);
    }
};

// An open circle with plain text. The circle is drawn with the virtual radius(), so a derived kind
// gets another size by overriding that alone.
class Pending : public AbstractStatus {
public:
    qreal radius() const override { return 3; }
    void drawText(QPainter& painter, const StepProgressBar::Step& step) const override {
        painter.setPen(pen(StepProgressBar::Colour::base, 0));
        centredText(painter, step.text);
    }
    void drawIndicator(QPainter& painter) const override {
        painter.setPen(pen(StepProgressBar::Colour::weak, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(0, 0), radius(), radius());
    }
};

// Same drawing as its parent with a circle of radius 4 instead of 3; activateIndex() gives it to
// the first and last visible steps.
class Milestone : public Pending {
public:
    qreal radius() const override { return 4; }
};

// Keeps the parent's text and replaces the circle with a check mark. Radius 6 matches the mark's
// furthest point, (6, -6), so the lines keep clear of it.
class Complete : public Pending {
public:
    qreal radius() const override { return 6; }
    void drawIndicator(QPainter& painter) const override {
        painter.setPen(pen(StepProgressBar::Colour::bold, 2));
        const QPointF check[] = {{-4, 0}, {-2, 3}, {6, -6}};
        painter.drawPolyline(check, 3);
    }
};

// A filled disc inside a ring. With the defaults the disc ends at 3 and the 2 px ring covers 5 to
// 7, which leaves a visible gap between them.
class Active : public AbstractStatus {
public:
    qreal radius() const override { return 6; }
    virtual qreal inner() const { return 3; }
    void drawText(QPainter& painter, const StepProgressBar::Step& step) const override {
        painter.setPen(pen(StepProgressBar::Colour::bold, 2));
        // The font is changed on the painter itself; paintEvent() restores it afterwards,
        // otherwise the following steps would be bold and underlined too.
        QFont font = painter.font();
        font.setBold(true);
        font.setUnderline(true);
        painter.setFont(font);
        centredText(painter, step.text);
    }
    void drawIndicator(QPainter& painter) const override {
        painter.setPen(Qt::NoPen);
        painter.setBrush(StepProgressBar::colour(StepProgressBar::Colour::bold));
        painter.drawEllipse(QPointF(0, 0), inner(), inner());
        painter.setPen(pen(StepProgressBar::Colour::bold, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(0, 0), radius(), radius());
    }
};

// Inherits the highlighted text and replaces disc and ring with a cross whose arms reach inner(),
// from -4 to 4 on both axes.
class Failed : public Active {
public:
    qreal inner() const override { return 4; }
    void drawIndicator(QPainter& painter) const override {
        painter.setPen(pen(StepProgressBar::Colour::bold, 3));
        painter.drawLine(QPointF(-inner(), -inner()), QPointF(inner(), inner()));
        painter.drawLine(QPointF(-inner(), inner()), QPointF(inner(), -inner()));
    }
};

// A full weak circle with a bold 120 degree arc turning over it, once every two seconds. The
// square's half side, 6, equals the inherited radius().
class Ongoing : public Active {
public:
    static constexpr int span = 120;
    static constexpr std::int64_t period = 2'000'000'000;  // ns
    void drawIndicator(QPainter& painter) const override {
        const QRectF square(-6, -6, 12, 12);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(pen(StepProgressBar::Colour::weak, 2));
        painter.drawEllipse(square);
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        const std::int64_t t = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
        // The angle follows the clock, not a count of ticks, so late or dropped repaints do not
        // slow the turn. Half a second into a period gives -90 degrees; Qt counts positive angles
        // counter-clockwise, so the arc runs clockwise. drawArc() takes sixteenths of a degree:
        // -1440 for the start and 1920 for the span.
        const double start = -360.0 * double(t % period) / double(period);
        painter.setPen(pen(StepProgressBar::Colour::bold, 2));
        painter.drawArc(square, qRound(start * 16), span * 16);
    }
};

// The kinds hold no data, so one constant object of each serves every bar and step. A new Status
// needs a case here, or it is drawn as pending.
const AbstractStatus& kind(StepProgressBar::Status status) {
    static const Pending pending;
    static const Milestone milestone;
    static const Complete complete;
    static const Active active;
    static const Failed failed;
    static const Ongoing ongoing;
    switch (status) {
        case StepProgressBar::Status::Pending: return pending;
        case StepProgressBar::Status::Milestone: return milestone;
        case StepProgressBar::Status::Complete: return complete;
        case StepProgressBar::Status::Active: return active;
        case StepProgressBar::Status::Failed: return failed;
        case StepProgressBar::Status::Ongoing: return ongoing;
    }
    return pending;
}

constexpr int kLayoutRadius = 10;  // AbstractStatus's radius: room kept for every indicator

}  // namespace

// A replacement set for the colour wins; the palette is read only without one. The weak colour is
// the base one made 40 % brighter.
QColor StepProgressBar::colour(Colour which) {
    if (const auto& s = source(which)) return s();
    const QPalette palette = QApplication::palette();
    switch (which) {
        case Colour::bold: return palette.color(QPalette::Shadow);
        case Colour::base: return palette.color(QPalette::Dark);
        case Colour::weak: return palette.color(QPalette::Dark).lighter(140);
    }
    return {};
}

// Passing an empty function brings the palette default back for this colour. Bars show the change
// when they are next painted; no repaint is requested here.
void StepProgressBar::setColour(Colour which, std::function<QColor()> s) { source(which) = std::move(s); }

void StepProgressBar::setColour(Colour which, const QColor& fixed) {
    source(which) = [fixed] { return fixed; };
}

void StepProgressBar::resetColours() {
    for (Colour c : {Colour::bold, Colour::base, Colour::weak}) source(c) = nullptr;
}

StepProgressBar::StepProgressBar(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    // Opaque, so that the animation repaints this bar only and never what lies
    // beneath it.
    setBackgroundRole(QPalette::Light);
    setAutoFillBackground(true);
    timer_.setInterval(timerStep);
    connect(&timer_, &QTimer::timeout, this, &StepProgressBar::tick);
}

// Caches the width in the bar's regular font. The active step's bold text can be wider, which the
// layout does not account for and paintEvent() allows for when it tests what to redraw.
void StepProgressBar::measure(Step& step) const { step.width = fontMetrics().horizontalAdvance(step.text); }

// The cached widths belong to the old font, so they are measured again before the layout is told
// that the size hints changed.
void StepProgressBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        for (Step& step : steps) measure(step);
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

// A key stores the step's index at the time of adding, so steps must not be removed or reordered
// later. Adding a key again redirects it to the newer step; a step without a key can be activated
// by index only.
void StepProgressBar::addStep(std::optional<QString> key, const QString& text, int weight, bool visible) {
    Step step{text, weight, visible};
    measure(step);
    if (key) keys[*key] = static_cast<int>(steps.size());
    steps.push_back(step);
    updateGeometry();
}

// No key, or one that was never added, activates -1, the position before the first step.
void StepProgressBar::activateKey(const std::optional<QString>& key) {
    int index = -1;
    if (key) {
        if (auto it = keys.find(*key); it != keys.end()) index = it->second;
    }
    activateIndex(index);
}

// The index is clamped to -1 (before the first step) up to the number of steps (past the last).
// The order of the passes matters, as later ones overwrite earlier ones. With five visible steps
// and index 2, steps 3 and 4 become pending, 0 and 4 milestones, 0 and 1 complete, and setStatus()
// finally makes 2 active.
void StepProgressBar::activateIndex(int index) {
    const int count = static_cast<int>(steps.size());
    index = std::clamp(index, -1, count);
    for (int i = index + 1; i < count; ++i) steps[i].status = Status::Pending;
    const std::vector<int> visible = visibleSteps();
    if (!visible.empty()) {
        steps[visible.front()].status = Status::Milestone;
        steps[visible.back()].status = Status::Milestone;
    }
    for (int i = 0; i < index && i < count; ++i) steps[i].status = Status::Complete;
    active = index;
    // The spinner belongs to the step that was working; a new step starts still.
    timer_.stop();
    // Needs the new `active`, since setStatus() finds its step through it.
    setStatus(Status::Active);
    repaint();
}

// `active` may be one past the last step, so the search starts at the last step at most. It yields
// -1 before the first step or when only hidden steps lie up to there.
int StepProgressBar::getVisibleActiveStep() const {
    for (int i = std::min(active, static_cast<int>(steps.size()) - 1); i >= 0; --i)
        if (steps[i].visible) return i;
    return -1;
}

void StepProgressBar::setStatus(Status status) {
    const int count = static_cast<int>(steps.size());
    // A hidden last step leaves the bar looking finished: with four steps and the last one hidden,
    // activating index 3 keeps the check marks on 0 to 2 instead of highlighting 2 again.
    if (active == count - 1 && count > 0 && !steps[active].visible) return;
    if (active >= 0 && active < count) {
        // A hidden step shows its status on the nearest visible step before it.
        if (const int visible = getVisibleActiveStep(); visible >= 0) {
            steps[visible].status = status;
            if (status == Status::Ongoing)
                timer_.start(timerStep);
            else
                timer_.stop();
        }
    }
    // Drawn with the rest of the window's changes, not on its own at once:
    // a step's status changes while its page changes too.
    update();
}

// Returns indexes into `steps` in ascending order, so front and back are the two ends of the row.
std::vector<int> StepProgressBar::visibleSteps() const {
    std::vector<int> visible;
    for (int i = 0; i < static_cast<int>(steps.size()); ++i)
        if (steps[i].visible) visible.push_back(i);
    return visible;
}

// One padding before each text and one after the last: texts of 50, 60 and 70 px need 180 + 4 * 20
// = 260.
int StepProgressBar::minimumWidth() const {
    int width = 0;
    int count = 0;
    for (const Step& step : steps) {
        if (!step.visible) continue;
        width += step.width;
        ++count;
    }
    return width + textPadding * (count + 1);
}

// A text row and an indicator row with padding above, between and below: a 16 px font gives 16 +
// 20 + 12 = 48.
int StepProgressBar::minimumHeight() const { return fontMetrics().height() + 2 * kLayoutRadius + 3 * verticalPadding; }

// The baseline of the texts. Spare height is split evenly above and below: at height 60, with a
// minimum of 48 and an ascent of 13, it is 6 + 4 + 13 = 23.
int StepProgressBar::textY() const {
    const int spare = height() - minimumHeight();
    return static_cast<int>(std::floor(spare / 2.0 + verticalPadding + fontMetrics().ascent()));
}

// The axis of the indicators, counted from the bottom; the same numbers give 60 - 6 - 4 - 10 = 40.
int StepProgressBar::lineY() const {
    const int spare = height() - minimumHeight();
    return static_cast<int>(std::floor(height() - spare / 2.0 - verticalPadding - kLayoutRadius));
}

// Width beyond the minimum goes into the gap after each step by its weight, so the last visible
// step's weight is left out of the total. With texts of 50, 60 and 70 px, weights 1, 2, 1 and a
// width of 300, the spare 40 px are split 13.3 and 26.7, and the centres fall at 45, 133 and 245.
void StepProgressBar::placeSteps() {
    const std::vector<int> visible = visibleSteps();
    int totalWeight = 0;
    for (std::size_t k = 0; k + 1 < visible.size(); ++k) totalWeight += steps[visible[k]].weight;
    const double spare = width() - minimumWidth();
    double cursor = 0;
    for (int i : visible) {
        Step& step = steps[i];
        cursor += textPadding;
        cursor += step.width / 2.0;
        step.pos = static_cast<int>(std::floor(cursor));
        cursor += step.width / 2.0;
        // With fewer than two visible steps there is nothing to share out.
        if (totalWeight > 0) cursor += double(step.weight) / totalWeight * spare;
    }
}

// Needs the positions from placeSteps(). A line counts as complete when its right end lies left of
// the active step's centre. With centres 45, 133 and 245 and the middle step active, the first
// line ends at 133 - 6 - 6 = 121 and is complete; the second ends at 235 and is not. Past the last
// step the full width counts as progress. Fewer than two visible steps give an empty result.
std::vector<bool> StepProgressBar::completeLines() const {
    const std::vector<int> visible = visibleSteps();
    double progress = 0;
    if (active >= static_cast<int>(steps.size()))
        progress = width();
    else if (const int v = getVisibleActiveStep(); v >= 0)
        progress = steps[v].pos;
    std::vector<bool> lines;
    for (std::size_t k = 0; k + 1 < visible.size(); ++k) {
        const Step& b = steps[visible[k + 1]];
        const double x2 = b.pos - kind(b.status).radius() - indicatorPadding;
        lines.push_back(x2 < progress);
    }
    return lines;
}

void StepProgressBar::paintEvent(QPaintEvent* event) {
    // Comes first because texts, indicators, lines and tick() all read the positions set here.
    placeSteps();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::NoBrush);
    painter.setFont(font());
    const std::vector<int> visible = visibleSteps();
    const int ty = textY();
    const int ly = lineY();
    // The spinning indicator repaints only its own square many times a
    // second: texts outside what is repainted are not laid out again for it.
    const QFontMetrics metrics = fontMetrics();
    for (int i : visible) {
        // Twice the measured width leaves room for the bold active step.
        const QRect box(steps[i].pos - steps[i].width, ty - metrics.ascent() - 1, 2 * steps[i].width,
                        metrics.height() + 2);
        if (!event->rect().intersects(box)) continue;
        // Each step moves the origin and changes pen or font; save and restore keep that from
        // adding up across steps.
        painter.save();
        painter.translate(steps[i].pos, ty);
        kind(steps[i].status).drawText(painter, steps[i]);
        painter.restore();
    }
    for (int i : visible) {
        painter.save();
        painter.translate(steps[i].pos, ly);
        kind(steps[i].status).drawIndicator(painter);
        painter.restore();
    }
    const std::vector<bool> complete = completeLines();
    for (std::size_t k = 0; k + 1 < visible.size(); ++k) {
        const Step& a = steps[visible[k]];
        const Step& b = steps[visible[k + 1]];
        const double x1 = a.pos + kind(a.status).radius() + indicatorPadding;
        const double x2 = b.pos - kind(b.status).radius() - indicatorPadding;
        // A 1 px line is drawn on the pixel row below the axis instead of
        // blurred across two rows.
        painter.setPen(complete[k] ? pen(Colour::bold, 2) : pen(Colour::base, 1));
        const double y = complete[k] ? ly : ly + 0.5;
        painter.drawLine(QPointF(x1, y), QPointF(x2, y));
    }
}

void StepProgressBar::tick() {
    // Only the spinning indicator changes between ticks.
    const int v = getVisibleActiveStep();
    if (v < 0) return;
    // A margin of 2 px around the layout radius gives a 24 px square, which covers the arc with
    // its pen.
    const int r = kLayoutRadius + 2;
    update(QRect(steps[v].pos - r, lineY() - r, 2 * r, 2 * r));
}

}  // namespace seqloom
