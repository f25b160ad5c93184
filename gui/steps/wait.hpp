#pragma once
// The progress page of every computing step: a status line and bar above a live
// log of the work's console output. Done and fail keep showing it.

#include <memory>

#include "common/widgets/text_edit_logger.hpp"
#include "gui/progress_bar.hpp"
#include "gui/step_tri_state.hpp"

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

    ProgressBar* progress = nullptr;
    TextEditLogger* logger = nullptr;
    std::shared_ptr<TextEditLoggerIO> logio;

protected:
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;
};

}  // namespace seqloom
