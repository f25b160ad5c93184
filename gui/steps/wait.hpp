#pragma once
// The progress page of every computing step: a status line and bar above a live
// log of the work's console output. Done and fail keep showing it.

#include <exception>
#include <memory>

#include "common/widgets/text_edit_logger.hpp"
#include "gui/progress_bar.hpp"
#include "gui/step_tri_state.hpp"
#include "pipeline/run_hooks.hpp"

namespace seqloom {

class StepWaitBar : public StepTriStateWait {
    Q_OBJECT

public:
    explicit StepWaitBar(StepTriState* step);

    QWidget* draw() override;

    // Positional (value, maximum, text) or named "value", "maximum", "text";
    // each applied only when given: maximum, then value, then text.
    void update(const QVariantList& values, const QVariantMap& named) override;
    // Clears the log; callable from the worker thread.
    void reset();
    // Shows the log's pending text now.
    void flush() override;

    // Hooks for the step's work, made on its worker: progress goes to this
    // page's bar (through the step's update), the output to its log, and the
    // check is the worker's cancel.
    RunHooks hooks() const;
    // A failed work: its trace in the log, "{what}: {kind}" under the bar,
    // and the error in a box once the machine has moved to fail (so that
    // the page behind the box already tells how the work ended).
    void reportFailure(std::exception_ptr error, const QString& trace, const QString& what);

    ProgressBar* progress = nullptr;
    TextEditLogger* logger = nullptr;
    std::shared_ptr<TextEditLoggerIO> logio;

protected:
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;
};

}  // namespace seqloom
