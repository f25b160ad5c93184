#include "common/widgets/frame.hpp"

namespace seqloom {

Frame::Frame(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::StyledPanel);
    // The class selector keeps the look to this box, not to the widgets inside it.
    setStyleSheet(QStringLiteral(".seqloom--Frame { background: rgba(0, 0, 0, 4); "
                                 "border: 1px solid rgba(0, 0, 0, 24); }"));
}

VLineSeparator::VLineSeparator(int width, QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::VLine);
    setFrameShadow(QFrame::Plain);
    setFixedWidth(width);
    // The margin is kept off the sides, which would leave a fixed-width line no room.
    setStyleSheet(QStringLiteral(".seqloom--VLineSeparator { background: palette(mid); border: none; "
                                 "margin-top: 4px; margin-bottom: 4px; }"));
}

}  // namespace seqloom
