/*
 * Asks for a target, runs the export and guards its cancellation. filterNext() settles and checks
 * the path and calls the model's start(), which has to precede work(). During the work, stage
 * names travel as a signal to showStage(), which shows them only in the wait state. A finished
 * export moves on to the next step by itself.
 */
#include "gui/steps/export.hpp"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>

#include "common/background_errors.hpp"
#include "common/widgets/tool_dialog.hpp"
#include "gui/step_state_machine.hpp"
#include "gui/steps/export_options.hpp"
#include "gui/steps/page_parts.hpp"
#include "gui/steps/wait.hpp"
#include "pipeline/export_options.hpp"
#include "pipeline/run_model.hpp"

namespace seqloom {

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }

// Runs a box through the main window, so that only one is open at a time.
int showBox(QWidget* page, QMessageBox* box) {
    // A null page, or a window that is not a ToolDialog, leads to the box's own exec().
    if (auto* dialog = qobject_cast<ToolDialog*>(page ? page->window() : nullptr)) return dialog->msgShow(box);
    return box->exec();
}

}  // namespace

void StepExportDone::onEntry(QEvent* event) {
    StepTriStateDone::onEntry(event);
    // Handled once this move is complete.
    machine()->navigate(NavigateAction::Next);
}

StepExportFail::StepExportFail(StepTriState* step) : StepTriStateFail(step) {
    description = QStringLiteral("Export failed");
}

StepExport::StepExport(StepStateMachine* machine)
    : StepTriState(machine), model_(std::make_unique<ExportStep>(*machine->run)) {
    title = QStringLiteral("Export Sequence Data");
    // filterNext() asks for the file through this member, so the chooser can be replaced without
    // touching the step.
    getSaveFileName = [](QWidget* parent, const QString& caption, const QString& start, const QString& filter) {
        return QFileDialog::getSaveFileName(parent, caption, start, filter);
    };
    connect(this, &StepExport::stageChanged, this, &StepExport::showStage);
}

StepSubState* StepExport::makeEdit() { return new StepExportEdit(this); }
StepSubState* StepExport::makeWait() { return new StepWaitBar(this); }

// The cast relies on makeWait(), which creates a StepWaitBar.
StepWaitBar* StepExport::waitPage() const { return static_cast<StepWaitBar*>(states.at("wait")); }

void StepExport::showStage(const QString& text) {
    // A stage reported just before a cancel may arrive after it.
    if (machine()->configuration().contains(states.at("wait"))) header()->showTask(std::nullopt, text);
}

QVariant StepExport::work() {
    RunHooks hooks = waitPage()->hooks();
    hooks.stage = [this](const std::string& stage) { emit stageChanged(text(stage)); };
    model_->work(hooks);
    return {};
}

bool StepExport::filterNext(const NavigateEvent&) {
    QWidget* window = widget->window();
    // Taken once, so that the suggested name and the started export share the same timestamp.
    const std::string timestamp = export_timestamp();
    const QString start = QDir::currentPath() + QLatin1Char('/') + text(model_->default_name(timestamp));
    const QString chosen = getSaveFileName(window, window->windowTitle() + QStringLiteral(" - Export"), start,
                                           text(model_->save_filter()));
    // An empty string means the file dialog was cancelled; nothing has been started.
    if (chosen.isEmpty()) return false;
    // The check and the export both use this derived path, not the text the dialog returned.
    const std::filesystem::path target = model_->destination(chosen.toStdString());
    try {
        model_->check(target);
    } catch (const Error& e) {
        showCritical(widget, QString::fromUtf8(e.what()));
        return false;
    }
    model_->start(target, timestamp);
    return true;
}

bool StepExport::filterCancel(const NavigateEvent&) {
    QWidget* window = widget->window();
    // The window is the box's parent and may delete it while it is open. The QPointer then becomes
    // null and deleteLater() is skipped.
    QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Question, window->windowTitle(),
                                                QStringLiteral("Cancel file export?"),
                                                QMessageBox::Yes | QMessageBox::No, window);
    box->setDefaultButton(QMessageBox::No);
    // The export may finish while the question is open: it waits for the
    // answer before it replaces anything.
    model_->hold_commit();
    const int answer = showBox(widget, box);
    if (box) box->deleteLater();
    // The model gets the answer for No as well, since hold_commit() has left it waiting. Any
    // result other than Yes lets the export go on.
    model_->answer_cancel(answer == QMessageBox::Yes);
    return answer == QMessageBox::Yes;
}

void StepExport::onFail(std::exception_ptr exception, const QString& trace) {
    waitPage()->reportFailure(exception, trace, QStringLiteral("Export failed"));
}

void StepExport::clear() {
    StepTriState::clear();
    model_->clear();
    StepWaitBar* wait = waitPage();
    wait->logger->clear();
    wait->progress->label->setText(QStringLiteral("No task"));
    wait->progress->bar->reset();
}

}  // namespace seqloom
