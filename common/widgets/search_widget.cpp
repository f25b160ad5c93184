#include "common/widgets/search_widget.hpp"

#include <QTimer>

namespace seqloom {

SearchWidget::SearchWidget(QWidget* parent) : QLineEdit(parent) {
    setPlaceholderText(QStringLiteral("Search"));
    setStyleSheet(QStringLiteral("QLineEdit { padding: 4px; border: 1px solid palette(mid); border-radius: 0px; "
                                 "min-width: 160px; }"
                                 "QLineEdit:focus { border: 1px solid palette(highlight); }"));
    connect(this, &QLineEdit::returnPressed, this, [this] {
        if (action_) action_->trigger();
    });
}

void SearchWidget::setSearchAction(QAction* action) {
    if (action_) removeAction(action_);
    action_ = action;
    if (action_) addAction(action_, QLineEdit::TrailingPosition);
}

void SearchWidget::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // A click that gave the focus would place the cursor after us; select on the
    // next turn of the event loop so the whole text stays selected.
    QTimer::singleShot(0, this, &QLineEdit::selectAll);
}

}  // namespace seqloom
