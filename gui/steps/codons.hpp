#pragma once
// The Codons step: the kept markers in one list, where the user marks coding
// markers for subsetting by codon position and sets their genetic code,
// reading frame and codon-set names. The choices live in the run model
// (workflow::CodonChoices); Next collects them into `metas` at once and moves
// on to the export without a wait page.

#include <cstddef>
#include <map>

#include <QFrame>
#include <QPointer>
#include <QPushButton>

#include "common/widgets/info_label.hpp"
#include "common/widgets/tree_widget.hpp"
#include "common/widgets/view_search_widget.hpp"
#include "gui/step_tri_state.hpp"
#include "common/worker_thread.hpp"
#include "library/workflow/codon_choices.hpp"
#include "pipeline/run_model.hpp"

namespace seqloom {

class RunModel;
class OptionsDialog;

// One kept marker's row, bound to its row of the model. The model's rows stay
// in place until the list is rebuilt, and the page rebuilds its items with it.
class CodonItem : public ModelItem {
public:
    enum Column { Name, Action, Code, Frame, Naming };

    CodonItem(QTreeWidget* tree, workflow::CodonChoices& choices, std::size_t index);

    workflow::CodonRow& row() const { return choices_.rows[index_]; }

    // The option cells carry their current choice (genetic-code number, frame
    // value, naming text) under Qt::UserRole for the in-place editor.
    QVariant data(int column, int role) const override;
    // An edit of an option cell stores the choice: the code or frame value, or
    // the naming text.
    void setData(int column, int role, const QVariant& value) override;

    // Cells, bold name and the `split` tag after a change of the row.
    void refresh();

private:
    workflow::CodonChoices& choices_;
    std::size_t index_;
};

class StepCodons : public StepTriState {
    Q_OBJECT

public:
    explicit StepCodons(StepStateMachine* machine);

    void clear() override;
    // Next computes `metas` here and passes on to the export.
    bool skipWait() override;

    RunModel& model() const;
    // The page of the edit substate.
    QWidget* drawEdit();

    void handleSubset();
    void handleClear();
    // Works out the reading frames of the selected marked rows on a worker,
    // from their sequences as read under their genetic codes, and fills them
    // in; the markers it cannot settle are listed with the reason, their
    // frames left as they were. Nothing without such a row.
    void handleDetect();
    // Opens the options dialog for the selected rows; nothing without a selection.
    void handleEdit();
    // Double-click or Return on a cell.
    void handleActivate(QTreeWidgetItem* item, int column);

    TreeWidget* tree = nullptr;
    ViewSearchWidget* search = nullptr;
    std::map<QString, InfoLabel*> labels;  // "markers", "selected"
    QPushButton* detectButton = nullptr;
    // Runs the frame detection; `detected` is emitted when it has ended.
    WorkerThread* detector = nullptr;
    // The open options dialog, if any.
    QPointer<OptionsDialog> dialog;

signals:
    // The frame detection has ended (filled in, or failed with a message box).
    void detected();

protected:
    StepSubState* makeEdit() override;
    void onEntry(QEvent* event) override;

private:
    void onDetected();
    void rebuild();
    void refreshCounters();
    QList<CodonItem*> selectedRows() const;

    QFrame* frame_ = nullptr;
    // The markers asked for and what the worker found for them.
    std::vector<std::pair<std::string, GeneticCode>> detectAsked_;
    std::vector<RunModel::FrameDetection> detectFound_;
};

}  // namespace seqloom
