/*
 * Stacks a selectable status label over a progress bar without text, both left public for the
 * owner to update.
 */
#include "gui/progress_bar.hpp"

#include <QVBoxLayout>

namespace seqloom {

ProgressBar::ProgressBar(QWidget* parent)
    : QWidget(parent), label(new QLabel(QStringLiteral("No task"))), bar(new QProgressBar) {
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bar->setTextVisible(false);
    // A continuous fill, red while running and grey once the work failed.
    bar->setStyleSheet(QStringLiteral(
        "QProgressBar { background: palette(light); border: 1px solid palette(mid); border-radius: 0px; "
        "text-align: center; }"
        "QProgressBar::chunk:enabled { background: palette(highlight); width: 1px; }"
        "QProgressBar::chunk:disabled { background: palette(mid); width: 1px; }"));
    // Label and bar were created without a parent; adding them to a layout installed on this
    // widget makes them its children, so they are deleted with it.
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(6);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
    layout->addWidget(bar);
}

}  // namespace seqloom
