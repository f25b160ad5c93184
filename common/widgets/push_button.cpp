/*
 * Builds push buttons that share one palette-driven style sheet and can run a callback on a click.
 * The PushButton constructor applies the sheet and wires the callback; NavigationButton goes
 * through it without a callback and keeps the text it was given.
 */
#include "common/widgets/push_button.hpp"

namespace seqloom {

// The text is built on the first call, and the same object is returned afterwards.
const QString& PushButton::styleSheetText() {
    // Pseudo-state selectors add up in specificity, so the pressed and disabled
    // looks list the combinations that would otherwise win over them.
    static const QString text = QStringLiteral(
        "QPushButton {"
        "  border: 1px solid palette(mid);"
        "  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 palette(light), stop:1 palette(window));"
        "  color: palette(text);"
        "  padding: 5px 15px;"
        "  min-width: 80px;"
        "  outline: none;"
        "}"
        "QPushButton:hover {"
        "  border: 1px solid qlineargradient(x1:-1, y1:0, x2:0, y2:2, stop:0 palette(midlight), stop:1 palette(mid));"
        "  background: palette(light);"
        "}"
        "QPushButton:focus:hover {"
        "  border: 1px solid palette(highlight);"
        "  background: palette(light);"
        "}"
        "QPushButton:focus:!hover {"
        "  border: 1px solid palette(highlight);"
        "  background: qlineargradient(x1:0, y1:0, x2:0, y2:10, stop:0 palette(light), stop:1 palette(highlight));"
        "}"
        "QPushButton:pressed, QPushButton:hover:pressed, QPushButton:focus:pressed,"
        "QPushButton:focus:hover:pressed, QPushButton:focus:!hover:pressed {"
        "  border: 1px solid palette(highlight);"
        "  background: palette(midlight);"
        "}"
        "QPushButton:disabled, QPushButton:disabled:hover, QPushButton:disabled:focus {"
        "  border: 1px solid qlineargradient(x1:0, y1:-1, x2:0, y2:2, stop:0 palette(midlight), stop:1 palette(dark));"
        "  background: palette(midlight);"
        "  color: palette(dark);"
        "}");
    return text;
}

PushButton::PushButton(const QString& text, std::function<void()> onClick, QWidget* parent)
    : QPushButton(text, parent) {
    setStyleSheet(styleSheetText());
    // An empty function is not connected, because calling one throws std::bad_function_call. The
    // callback moves into the lambda, and with this as the context the connection ends with the
    // button.
    if (onClick) connect(this, &QPushButton::clicked, this, [f = std::move(onClick)] { f(); });
}

// The empty callback leaves clicked() for the caller to connect. Later setText(text) calls leave
// defaultText_ unchanged.
NavigationButton::NavigationButton(const QString& text, QWidget* parent)
    : PushButton(text, {}, parent), defaultText_(text) {}

}  // namespace seqloom
