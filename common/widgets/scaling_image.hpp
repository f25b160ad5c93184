#pragma once
// A label that shows its pixmap at the label's own height, keeping the aspect
// ratio, so a logo follows the height of the band it sits in.

#include <QLabel>
#include <QPixmap>

namespace seqloom {

class ScalingImage : public QLabel {
    Q_OBJECT

public:
    explicit ScalingImage(QWidget* parent = nullptr);

    void setPixmap(const QPixmap& pixmap);
    QPixmap pixmap() const { return pixmap_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {1, 1}; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rescale();

    QPixmap pixmap_;
    double ratio_ = 1.0;
    // Until polished the label's height is not real yet, so it asks for nothing.
    bool polished_ = false;
};

}  // namespace seqloom
