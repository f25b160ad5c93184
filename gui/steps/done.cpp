/*
 * Fills the closing page with the result of the export. draw() builds the widgets with the
 * validation block hidden, and cog() adds the transition that starts over. On entry the outcome is
 * read from the export step's model and given to showOutcome(), so draw() must have run by then.
 * If the log needs attention, a warning box follows, and a link clicked in the reports or records
 * opens that record in a dialog.
 */
#include "gui/steps/done.hpp"

#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>

#include "common/resource_path.hpp"
#include "common/widgets/html_label.hpp"
#include "common/widgets/tool_dialog.hpp"
#include "gui/step_state_machine.hpp"
#include "gui/steps/export.hpp"
#include "pipeline/export_step.hpp"

namespace seqloom {

StepDone::StepDone(StepStateMachine* machine) : StepState(machine) {
    title = QStringLiteral("Results exported successfully");
    description = QStringLiteral("Concatenation complete");
}

QWidget* StepDone::draw() {
    auto* widget = new QWidget;

    // A progress bar with maximum and value both 1 is drawn full, so it serves as a sign of
    // completion.
    confirmation = new ProgressBar;
    confirmation->bar->setMaximum(1);
    confirmation->bar->setValue(1);
    confirmation->label->setTextFormat(Qt::RichText);
    confirmation->label->setTextInteractionFlags(Qt::TextSelectableByMouse);

    validation = new QWidget;
    auto* block = new QVBoxLayout(validation);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(0);
    block->addWidget(new QLabel(QStringLiteral("Below you may find the results of data validation:")));
    block->addSpacing(8);
    auto* views = new QVBoxLayout;
    views->setSpacing(16);
    views->setContentsMargins(16, 4, 16, 4);
    reports = new SummaryReportView;
    records = new RecordLogView;
    views->addWidget(reports);
    views->addWidget(records);
    block->addLayout(views);
    validation->hide();

    page = new HtmlLabel(resource_path(QStringLiteral("gui"), QStringLiteral("docs/done.html")));
    page->setTextInteractionFlags(Qt::LinksAccessibleByMouse);

    auto* layout = new QVBoxLayout(widget);
    layout->setSpacing(16);
    layout->setContentsMargins(0, 0, 0, 32);
    layout->addWidget(confirmation);
    layout->addWidget(validation);
    layout->addWidget(page);
    layout->addStretch(1);

    connect(reports, &SummaryReportView::link_clicked, this, &StepDone::openRecord);
    connect(records, &RecordLogView::link_clicked, this, &StepDone::openRecord);
    return widget;
}

void StepDone::cog() {
    StepState::cog();
    // New clears every step and starts again with the files.
    NavigateTransition* again = machine()->navigateTransitionClear();
    // If there is no "input" state, the transition is still added, but without a target.
    if (QAbstractState* input = machine()->state(QStringLiteral("input"))) again->setTargetState(input);
    addTransition(again);
    transitions["new"] = again;
}

void StepDone::onEntry(QEvent* event) {
    StepState::onEntry(event);
    auto* step = qobject_cast<StepExport*>(machine()->state(QStringLiteral("export")));
    // Without an export step or an outcome the page keeps what it showed before.
    if (!step || !step->model().outcome()) return;
    showOutcome(*step->model().outcome());
    // After this move, over the page already shown.
    if (needs_attention(step->model().outcome()->log)) QTimer::singleShot(0, this, &StepDone::warn);
}

void StepDone::showOutcome(const ExportOutcome& outcome) {
    // A path that ends in a separator has an empty filename(), so the name of its parent path is
    // used: "out/run/" gives "run", while "out/run.nex" gives "run.nex".
    const std::string last = outcome.target.filename().empty() ? outcome.target.parent_path().filename().string()
                                                               : outcome.target.filename().string();
    // The label shows rich text, so the name is escaped; a "<" in it would otherwise be read as
    // markup. Both values go into one arg() call, which replaces them in a single pass, so a "%1"
    // within the file name stays as it is.
    const QString confirmed = QStringLiteral("Successfully exported %1 to \"%2\"")
                                  .arg(QString::fromStdString(exported_counts_text(outcome.seqs, outcome.trees)),
                                       QString::fromStdString(last).toHtmlEscaped());
    confirmation->label->setText(QStringLiteral("<b>") + confirmed + QStringLiteral("</b>"));
    reports->setReport(outcome.report);
    records->setLog(outcome.log);
    records->setVisible(!outcome.log.empty());
    // The block appears for either part. With a report and an empty log it is visible while the
    // record list inside it is hidden.
    validation->setVisible(outcome.report.has_value() || !outcome.log.empty());
}

void StepDone::warn() {
    QWidget* window = widget->window();
    auto* box = new QMessageBox(QMessageBox::Warning, window->windowTitle(),
                                QStringLiteral("We detected some possible problems with the data set."),
                                QMessageBox::Ok, window);
    box->setInformativeText(QStringLiteral("Please click on the issued warnings for details."));
    // open() does not wait for an answer, so the box has to delete itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (auto* tool = qobject_cast<ToolDialog*>(window))
        tool->msgShow(box);
    else
        box->open();
}

void StepDone::openRecord(const Record& record) {
    dialog = new RecordDialog(record, widget->window());
    // Modality takes effect only when set before show(), which returns at once.
    dialog->setModal(true);
    dialog->show();
}

void StepDone::clear() {
    confirmation->label->setText(QStringLiteral("No task"));
    reports->setReport(std::nullopt);
    records->setLog(RecordLog{});
    // Hiding the block covers both views, so the record list needs no hiding of its own.
    validation->hide();
}

}  // namespace seqloom
