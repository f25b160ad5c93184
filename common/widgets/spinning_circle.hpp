#pragma once
// A small busy indicator: an arc turning once every two seconds over a circle,
// on the window's background colour.

#include <QTimer>
#include <QWidget>

namespace seqloom {

class SpinningCircle : public QWidget {
    Q_OBJECT

public:
    static constexpr int Radius = 8;
    static constexpr int PenWidth = 2;

    explicit SpinningCircle(QWidget* parent = nullptr);

    void start();
    void stop();
    bool isSpinning() const { return timer_.isActive(); }
    QSize sizeHint() const override { return {(Radius + PenWidth) * 2, (Radius + PenWidth) * 2}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer timer_;
};

}  // namespace seqloom
