#pragma once
// The Export step: the options page (export_options.hpp), the guard that asks
// for the destination, the export on the step's worker with its progress,
// stages and live log, and the failure shown on the progress page. A finished
// export moves on to the last page at once.

#include <functional>
#include <memory>

#include <QString>

#include "gui/step_tri_state.hpp"
#include "pipeline/export_step.hpp"

class QWidget;

namespace seqloom {

class StepWaitBar;

// Done moves on to the next step as soon as it is entered.
class StepExportDone : public StepTriStateDone {
    Q_OBJECT

public:
    using StepTriStateDone::StepTriStateDone;

protected:
    void onEntry(QEvent* event) override;
};

class StepExportFail : public StepTriStateFail {
    Q_OBJECT

public:
    explicit StepExportFail(StepTriState* step);
};

class StepExport : public StepTriState {
    Q_OBJECT

public:
    explicit StepExport(StepStateMachine* machine);

    ExportStep& model() const { return *model_; }
    StepWaitBar* waitPage() const;

    // Asks for the destination: (parent, caption, start path, filter) -> the
    // path chosen, empty when cancelled. Replaceable, so that the guard can
    // be driven without a platform dialog.
    std::function<QString(QWidget*, const QString&, const QString&, const QString&)> getSaveFileName;

    QVariant work() override;
    void onFail(std::exception_ptr exception, const QString& trace) override;
    bool filterNext(const NavigateEvent& event) override;
    bool filterCancel(const NavigateEvent& event) override;
    void clear() override;

signals:
    // The stage the export is in, from the worker.
    void stageChanged(const QString& text);

protected:
    StepSubState* makeEdit() override;
    StepSubState* makeWait() override;
    StepSubState* makeDone() override { return new StepExportDone(this); }
    StepSubState* makeFail() override { return new StepExportFail(this); }

private:
    void showStage(const QString& text);

    std::unique_ptr<ExportStep> model_;
};

}  // namespace seqloom
