/*
 * Shows the progress and log of a step's work and turns its end into something the user can read.
 * draw() has to run first, since it creates the bar, the logger and the log stream that the other
 * methods use. During a run, the callbacks from hooks() carry progress through the owning step and
 * output into the log. A failure is written to the log and status line first, and its message box
 * follows from the event loop.
 */
#include "gui/steps/wait.hpp"

#include <QFontDatabase>
#include <QTimer>
#include <QVBoxLayout>

#include "common/worker_thread.hpp"
#include "core/error.hpp"
#include "gui/steps/page_parts.hpp"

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

// A named value wins over the positional one, and an absent one leaves its part of the page as it
// was. The maximum goes first because a progress bar ignores a value outside its range: 80 of 100
// would be lost on a bar still ending at 10.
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

// The hooks copy the log stream and logger pointer as they are now, so they must be made after
// draw(). Progress goes to the step instead of calling this page's update() directly.
RunHooks StepWaitBar::hooks() const {
    RunHooks hooks = worker_hooks();
    StepTriState* owner = step();
    hooks.progress = [owner](int value, int maximum, const std::string& label) {
        owner->update({value, maximum, QString::fromStdString(label)});
    };
    hooks.log = logio;
    hooks.reset_log = [log = logger] { log->reset(); };
    return hooks;
}

void StepWaitBar::reportFailure(std::exception_ptr error, const QString& trace, const QString& what) {
    const QString kind = QString::fromStdString(exception_type_name(error));
    logio->write("\n");
    logio->write(trace.toStdString());
    logio->write("\n");
    update({}, {{QStringLiteral("text"), what + QStringLiteral(": ") + kind}});
    // The zero timer fires after control returns to the event loop, and is dropped if this object
    // is destroyed first. Kind and message are captured as copies because the locals are gone by
    // then.
    QTimer::singleShot(0, this, [this, kind, message = QString::fromStdString(exception_message(error))] {
        showCritical(step()->widget, kind, message);
    });
}

void StepWaitBar::onEntry(QEvent* event) {
    progress->bar->setEnabled(true);
    logger->clear();
    StepTriStateWait::onEntry(event);
}

// Leaving for any action other than Fail keeps the bar as it stands. After a failure it is greyed
// out until onEntry() enables it again for the next run.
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
