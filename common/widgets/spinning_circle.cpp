#include "common/widgets/spinning_circle.hpp"

#include <chrono>

#include <QPainter>

namespace seqloom {

SpinningCircle::SpinningCircle(QWidget* parent) : QWidget(parent) {
    // It paints its own background: a repaint every 10 ms then redraws these
    // 20 by 20 pixels alone, not every widget under them (it may lie on a
    // translucent overlay over a long list).
    setAttribute(Qt::WA_OpaquePaintEvent);
    timer_.setInterval(10);
    // Asked for rather than painted at once, so that it is drawn together
    // with the window's other animation (the step bar's) in one pass.
    connect(&timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void SpinningCircle::start() {
    timer_.start();
    repaint();
}

void SpinningCircle::stop() {
    timer_.stop();
    update();
}

void SpinningCircle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.translate(width() / 2.0, height() / 2.0);
    painter.setPen(QPen(palette().color(QPalette::Mid), PenWidth));
    const QRectF circle(-Radius, -Radius, 2 * Radius, 2 * Radius);
    painter.drawEllipse(circle);
    constexpr long long period = 2'000'000'000;  // ns per turn
    const long long now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    const double start = -360.0 * static_cast<double>(now % period) / static_cast<double>(period);
    painter.setPen(QPen(palette().color(QPalette::Shadow), PenWidth));
    painter.drawArc(circle, static_cast<int>(start * 16), 120 * 16);
}

}  // namespace seqloom
