#pragma once
// The last page: what the export wrote and where, the validation's summary
// reports and records (each opens in a dialog), and a closing text. New
// clears every step and starts again on the Files page.

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include "gui/progress_bar.hpp"
#include "gui/step_state.hpp"
#include "gui/validation/record_dialog.hpp"
#include "gui/validation/record_log_view.hpp"
#include "gui/validation/summary_report_view.hpp"

namespace seqloom {

struct ExportOutcome;

class StepDone : public StepState {
    Q_OBJECT

public:
    explicit StepDone(StepStateMachine* machine);

    QWidget* draw() override;
    void cog() override;
    void clear() override;

    // Shows an export's outcome: the confirmation, and the validation block
    // when there is a report or a record.
    void showOutcome(const ExportOutcome& outcome);
    void openRecord(const Record& record);

    ProgressBar* confirmation = nullptr;
    QWidget* validation = nullptr;
    SummaryReportView* reports = nullptr;
    RecordLogView* records = nullptr;
    QLabel* page = nullptr;
    // The last record opened.
    QPointer<RecordDialog> dialog;

protected:
    void onEntry(QEvent* event) override;

private:
    void warn();
};

}  // namespace seqloom
