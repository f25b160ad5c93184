/*
 * Builds a row of five navigation buttons and switches it between page modes. Callers hook
 * functions to buttons by name, then pick a mode; the mode is looked up in a table of button
 * states, applied button by button, and remembered for mode(). Focus and default texts are set
 * last, so a text changed by a caller lasts until the next mode switch.
 */
#include "common/widgets/navigation_footer.hpp"

#include <QHBoxLayout>

#include "core/error.hpp"

namespace seqloom {

NavigationFooter::NavigationFooter(QWidget* parent)
    : QFrame(parent),
      back(new NavigationButton(QStringLiteral("< &Back"))),
      next(new NavigationButton(QStringLiteral("&Next >"))),
      exit(new NavigationButton(QStringLiteral("E&xit"))),
      cancel(new NavigationButton(QStringLiteral("&Cancel"))),
      new_(new NavigationButton(QStringLiteral("&New"))) {
    // Qt style sheets write the namespace separator :: as two dashes, and the leading dot limits
    // the rule to this exact class, leaving subclasses and child widgets alone.
    setStyleSheet(QStringLiteral(".seqloom--NavigationFooter { border: none; border-top: 1px solid palette(mid); }"));
    // The buttons were created without a parent; adding them to this layout makes the footer their
    // owner.
    auto* row = new QHBoxLayout(this);
    row->setSpacing(8);
    row->setContentsMargins(16, 16, 16, 16);
    row->addWidget(cancel);
    row->addWidget(new_);
    row->addStretch(1);
    row->addWidget(back);
    row->addWidget(next);
    row->addWidget(exit);
}

NavigationButton* NavigationFooter::button(const QString& name) const {
    if (name == u"back") return back;
    if (name == u"next") return next;
    if (name == u"exit") return exit;
    if (name == u"cancel") return cancel;
    if (name == u"new") return new_;
    return nullptr;
}

// Connections add up: a second call for the same name makes one click run both actions. An unknown
// name throws after the names sorted before it are already connected.
void NavigationFooter::setButtonActions(const std::map<QString, std::function<void()>>& actions) {
    for (const auto& [name, action] : actions) {
        NavigationButton* b = button(name);
        if (!b) throw ValueError("Unknown button: '" + name.toStdString() + "'");
        connect(b, &QPushButton::clicked, this, [action] { action(); });
    }
}

void NavigationFooter::setButtonMode(NavigationButton* button, ButtonMode state) {
    button->setVisible(state != ButtonMode::Hidden);
    button->setEnabled(state == ButtonMode::Enabled);
}

void NavigationFooter::setMode(Mode mode, bool backwards) {
    using B = ButtonMode;
    // The rows below fill this by position, so the order of its members must match theirs.
    struct Row {
        B back, next, exit, cancel, new_;
        NavigationButton* focus;
    };
    Row row{};
    switch (mode) {
        case Mode::First: row = {B::Disabled, B::Enabled, B::Hidden, B::Disabled, B::Hidden, next}; break;
        case Mode::Middle:
            row = {B::Enabled, B::Enabled, B::Hidden, B::Disabled, B::Hidden, backwards ? back : next};
            break;
        case Mode::Final: row = {B::Enabled, B::Hidden, B::Enabled, B::Hidden, B::Enabled, exit}; break;
        case Mode::Wait: row = {B::Disabled, B::Disabled, B::Hidden, B::Enabled, B::Hidden, cancel}; break;
        case Mode::Error: row = {B::Enabled, B::Disabled, B::Hidden, B::Disabled, B::Hidden, back}; break;
        case Mode::Frozen: row = {B::Disabled, B::Disabled, B::Hidden, B::Disabled, B::Hidden, nullptr}; break;
        // Thrown before a button is touched, so the footer keeps its old mode and look.
        default:
            throw ValueError("Mode " + std::to_string(static_cast<int>(mode)) + " has no matching method.");
    }
    setButtonMode(back, row.back);
    setButtonMode(next, row.next);
    setButtonMode(exit, row.exit);
    setButtonMode(cancel, row.cancel);
    setButtonMode(new_, row.new_);
    // Comes after the states are applied, because Qt gives no focus to a disabled widget.
    if (row.focus) row.focus->setFocus();
    mode_ = mode;
    for (NavigationButton* b : {back, next, exit, cancel, new_}) b->setText();
}

}  // namespace seqloom
