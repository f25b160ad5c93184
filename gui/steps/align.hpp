#pragma once
// The Align steps: the options page, where the user picks a MAFFT strategy or
// skips alignment, and the hidden markers page that follows it, where markers
// are marked and the run model aligns the marked ones on the step's worker,
// one child process per marker, into its alignment cache.

#include <map>
#include <optional>
#include <string>

#include <QButtonGroup>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "common/widgets/info_label.hpp"
#include "common/widgets/tree_widget.hpp"
#include "common/widgets/view_search_widget.hpp"
#include "gui/step_tri_state.hpp"
#include "library/workflow/concatenation.hpp"

class QMessageBox;

namespace seqloom {

class RunModel;
class StepWaitBar;

class StepAlignOptions : public StepState {
    Q_OBJECT

public:
    explicit StepAlignOptions(StepStateMachine* machine);

    QWidget* draw() override;
    void clear() override;

    // The key of the checked strategy; absent for "Skip alignment".
    std::optional<std::string> get_strategy() const;
    // Checks the button of a strategy key (absent: "Skip alignment").
    void setStrategy(const std::optional<std::string>& key);

    RunModel& model() const;

    QButtonGroup* group = nullptr;
    // The buttons by strategy key; "" is "Skip alignment".
    std::map<std::string, QRadioButton*> buttons;
    // "Parallel jobs", bound to the run's AlignChoices::jobs.
    QSpinBox* jobs = nullptr;

protected:
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;
};

// A marker's row: its name (bold when marked) and whether it is to be aligned.
class AlignItem : public ModelItem {
public:
    AlignItem(QTreeWidget* tree, workflow::CharsetPtr charset);

    const workflow::CharsetPtr& charset() const { return charset_; }
    // Shows the marker's mark: the `aligned` tag, the action and the bold name.
    void refresh();

private:
    void showBold();

    workflow::CharsetPtr charset_;
};

class StepAlignSets : public StepTriState {
    Q_OBJECT

public:
    explicit StepAlignSets(StepStateMachine* machine);

    void setup() override;
    void clear() override;
    QVariant work() override;
    void onDone(const QVariant& result) override;
    void onFail(std::exception_ptr exception, const QString& trace) override;
    bool skipAll() override;
    bool skipWait() override;
    bool filterCancel(const NavigateEvent& event) override;

    RunModel& model() const;
    StepWaitBar* waitPage() const;

    // The markers page's controls.
    void handleAlignAll();
    void handleAlign();
    void handleClear();
    void handleToggle(QTreeWidgetItem* item);

    // Built by the edit substate.
    QWidget* drawMarkers();

    TreeWidget* tree = nullptr;
    ViewSearchWidget* search = nullptr;
    std::map<QString, InfoLabel*> labels;  // "markers", "selected"
    QPushButton* alignAllButton = nullptr;
    QPushButton* alignButton = nullptr;
    QPushButton* clearButton = nullptr;
    // The open "Cancel alignment?" question, if any.
    QPointer<QMessageBox> question;

protected:
    StepSubState* makeEdit() override;
    StepSubState* makeWait() override;
    StepSubState* makeDone() override;
    StepSubState* makeFail() override;
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;

private:
    void rebuild();
    void refreshCounters();
    void askCancel();

    bool cancelConfirmed_ = false;
};

}  // namespace seqloom
