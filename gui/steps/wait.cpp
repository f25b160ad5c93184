#include "gui/steps/wait.hpp"

#include <QFontDatabase>
#include <QVBoxLayout>

namespace seqloom {

StepWaitBar::StepWaitBar(StepTriState* step) : StepTriStateWait(step) {
    description = QStringLiteral("Please wait...");
}

QWidget* StepWaitBar::draw() {
    auto* page = new QWidget;
    progress = new ProgressBar;
    logger = new TextEditLogger;
    logger->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    logger->document()->setDocumentMargin(10);
    logio = std::make_shared<TextEditLoggerIO>(logger);
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(16);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(progress);
    layout->addWidget(logger, 1);
    return page;
}

void StepWaitBar::update(const QVariantList& values, const QVariantMap& named) {
    auto given = [&](int index, const char* name) -> QVariant {
        if (named.contains(QLatin1String(name))) return named.value(QLatin1String(name));
        return index < values.size() ? values.at(index) : QVariant();
    };
    const QVariant value = given(0, "value");
    const QVariant maximum = given(1, "maximum");
    const QVariant text = given(2, "text");
    if (maximum.isValid()) progress->bar->setMaximum(maximum.toInt());
    if (value.isValid()) progress->bar->setValue(value.toInt());
    if (text.isValid()) progress->label->setText(text.toString());
}

void StepWaitBar::reset() { logger->reset(); }

void StepWaitBar::flush() { logger->flushPending(); }

void StepWaitBar::onEntry(QEvent* event) {
    progress->bar->setEnabled(true);
    logger->clear();
    StepTriStateWait::onEntry(event);
}

void StepWaitBar::onExit(QEvent* event) {
    if (NavigateEvent(event).action() == NavigateAction::Fail) {
        progress->bar->setEnabled(false);
        // A bar without a measure animates as busy: a failed run is not.
        if (progress->bar->minimum() == 0 && progress->bar->maximum() == 0) {
            progress->bar->setRange(0, 1);
            progress->bar->setValue(0);
        }
    }
    StepTriStateWait::onExit(event);
}

}  // namespace seqloom
