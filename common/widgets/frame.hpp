#pragma once
// Boxes and lines that group the parts of a page.

#include <QFrame>

namespace seqloom {

// A panel a shade darker than the window.
class Frame : public QFrame {
    Q_OBJECT

public:
    explicit Frame(QWidget* parent = nullptr);
};

// A thin vertical line in the palette's Mid colour.
class VLineSeparator : public QFrame {
    Q_OBJECT

public:
    explicit VLineSeparator(int width = 2, QWidget* parent = nullptr);
};

}  // namespace seqloom
