#include "common/widgets/scaling_image.hpp"

#include <QEvent>
#include <QResizeEvent>

namespace seqloom {

ScalingImage::ScalingImage(QWidget* parent) : QLabel(parent) {
    setMinimumSize(1, 1);
    // The height comes from the band the image sits in; the image never asks
    // for more, or its preferred size would feed back into that height.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
}

void ScalingImage::setPixmap(const QPixmap& pixmap) {
    pixmap_ = pixmap;
    ratio_ = pixmap.isNull() || pixmap.height() == 0 ? 1.0 : double(pixmap.width()) / pixmap.height();
    rescale();
    updateGeometry();
}

QSize ScalingImage::sizeHint() const {
    // A hidden label's height is a default, not the band's: asking for it would
    // widen the window before it is ever shown.
    if (!polished_ || !isVisible() || pixmap_.isNull()) return {1, 1};
    const QMargins m = contentsMargins();
    const int h = contentsRect().height();
    return {qRound(h * ratio_) + m.left() + m.right(), height()};
}

bool ScalingImage::event(QEvent* event) {
    if (event->type() == QEvent::Polish || event->type() == QEvent::Show) {
        polished_ = true;
        updateGeometry();
    }
    return QLabel::event(event);
}

void ScalingImage::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    rescale();
    // The preferred width follows the height.
    if (event->oldSize().height() != height()) updateGeometry();
}

void ScalingImage::rescale() {
    // The label's contents margins leave air around the image.
    const int h = contentsRect().height();
    if (pixmap_.isNull() || h <= 0) return;
    QLabel::setPixmap(pixmap_.scaled(qRound(h * ratio_), h, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

}  // namespace seqloom
