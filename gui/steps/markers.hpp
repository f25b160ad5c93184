#pragma once
// The Markers step: every loaded marker in one list, where the user renames
// markers or marks them for deletion. The decisions live on the markers of the
// run model; leaving the step collects them into the translation the export
// applies.

#include <map>

#include <QPushButton>

#include "common/widgets/info_label.hpp"
#include "common/widgets/tree_widget.hpp"
#include "common/widgets/view_search_widget.hpp"
#include "gui/step_state.hpp"
#include "library/workflow/concatenation.hpp"

namespace seqloom {

class RunModel;

// One marker's row: its look follows its pending action.
class MarkerItem : public ModelItem {
public:
    MarkerItem(QTreeWidget* tree, workflow::CharsetPtr charset);
    void setData(int column, int role, const QVariant& value) override;
    // Name cell, action cell and tags after a change of the marker.
    void refresh();
    const workflow::CharsetPtr& charset() const { return charset_; }

private:
    workflow::CharsetPtr charset_;
};

class StepMarkers : public StepState {
    Q_OBJECT

public:
    explicit StepMarkers(StepStateMachine* machine);

    QWidget* draw() override;
    void cog() override;
    void clear() override;

    RunModel& model() const;
    void handleRename();
    void handleDelete();
    void handleClear();

    TreeWidget* tree = nullptr;
    ViewSearchWidget* search = nullptr;
    std::map<QString, InfoLabel*> labels;  // "markers", "renamed", "deleted"

protected:
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;

private:
    void rebuild();
    void refreshCounters();
    bool filterNext(const NavigateEvent& event);
};

}  // namespace seqloom
