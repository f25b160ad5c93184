#pragma once
// The program's buttons: one style for all of them, drawn from the palette.

#include <functional>

#include <QPushButton>
#include <QString>

namespace seqloom {

class PushButton : public QPushButton {
    Q_OBJECT

public:
    explicit PushButton(const QString& text = {}, std::function<void()> onClick = {}, QWidget* parent = nullptr);

    // The style sheet every PushButton carries.
    static const QString& styleSheetText();
};

// A footer button that remembers the text it was made with: setText() without a
// text puts that text back.
class NavigationButton : public PushButton {
    Q_OBJECT

public:
    explicit NavigationButton(const QString& text, QWidget* parent = nullptr);

    using PushButton::setText;
    void setText() { QPushButton::setText(defaultText_); }
    const QString& defaultText() const { return defaultText_; }

private:
    QString defaultText_;
};

}  // namespace seqloom
