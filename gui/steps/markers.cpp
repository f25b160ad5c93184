/*
 * Lists the markers of the loaded files and lets the user mark them for renaming or deletion.
 * Nothing is carried out here: the handlers record the pending action on the shared charset, and
 * refresh() then reads it back into the row's text, font and tags. The tree counts the tags, and
 * the labels below it are read from those counts. On entry the model decides whether the rows must
 * be built anew, and on leaving by Next a guard asks it whether the step may end.
 */
#include "gui/steps/markers.hpp"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QShortcut>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "gui/step_state_machine.hpp"
#include "gui/steps/page_parts.hpp"
#include "library/workflow/marker_decisions.hpp"
#include "pipeline/run_model.hpp"

namespace seqloom {

namespace {

// Sets the order of the columns. The name must stay first, as editing and the font changes address
// column 0.
const QStringList kFields = {"name", "action", "samples", "nucleotides", "missing", "uniform"};

// The values of a marker's row; the name is the one field that edits write.
class MarkerObject : public MarkerValues {
public:
    using MarkerValues::MarkerValues;
    // The Markers step's own rule: an empty text or the shown name changes nothing.
    void set(const QString& field, const QVariant& value) override {
        if (field == "name") workflow::rename_marker(*charset, value.toString().toStdString());
    }

protected:
    QVariant name() const override { return QString::fromStdString(charset->display_name()); }
    QVariant second() const override {
        // Worked out from the charset at each reading, so the cell has no copy of the action that
        // could go stale.
        return QString::fromUtf8(workflow::action_text(workflow::pending_action(*charset)));
    }
    QString secondField() const override { return QStringLiteral("action"); }
};

}  // namespace

// The base class is initialised first and copies the pointer; only then is it moved into charset_.
// Row values and item thus share one charset.
MarkerItem::MarkerItem(QTreeWidget* tree, workflow::CharsetPtr charset)
    : ModelItem(tree, std::make_shared<MarkerObject>(charset), kFields), charset_(std::move(charset)) {
    setFlags(flags() | Qt::ItemIsEditable);
    // Both tags are registered here, before refresh() first sets them.
    tag_new(QStringLiteral("deleted"));
    tag_new(QStringLiteral("renamed"));
}

void MarkerItem::setData(int column, int role, const QVariant& value) {
    ModelItem::setData(column, role, value);
    // Only an edit leads to a refresh. refresh() calls setFont(), which itself comes back through
    // setData() with the font role, and without this test the two would call each other endlessly.
    if (role == Qt::EditRole) refresh();
}

void MarkerItem::refresh() {
    const workflow::PendingAction action = workflow::pending_action(*charset_);
    // Tags first: the tree tells of the changed cells below, and whoever counts
    // then must find the tags already set.
    tag_set(QStringLiteral("deleted"), action == workflow::PendingAction::Delete);
    tag_set(QStringLiteral("renamed"), action == workflow::PendingAction::Rename);
    updateField(QStringLiteral("name"));
    updateField(QStringLiteral("action"));
    QFont font = this->font(0);
    // A renamed marker is bold, a deleted one bold and struck out, and one with its action cleared
    // is plain again.
    font.setBold(action != workflow::PendingAction::None);
    font.setStrikeOut(action == workflow::PendingAction::Delete);
    setFont(0, font);
}

StepMarkers::StepMarkers(StepStateMachine* machine) : StepState(machine) {
    title = QStringLiteral("Filter Markers");
    description = QStringLiteral("Rename or delete markers");
}

RunModel& StepMarkers::model() const { return *machine()->run; }

QWidget* StepMarkers::draw() {
    QVBoxLayout* layout = nullptr;
    QWidget* page = stepPage(QStringLiteral("Select multiple markers by click-and-drag, or by clicking while holding "
                                            "Ctrl/Shift. Click column headers to sort by column."),
                             layout);

    tree = markerListTree();

    auto* rename = new QPushButton(QStringLiteral("Rename"));
    auto* remove = new QPushButton(QStringLiteral("Delete"));
    auto* clear = new QPushButton(QStringLiteral("Clear"));
    search = new ViewSearchWidget(tree);
    labels["markers"] = listCounter(QStringLiteral("Markers"), QStringLiteral("Total number of markers."));
    labels["renamed"] = listCounter(QStringLiteral("Renamed"), QStringLiteral("Markers pending renaming."), 0);
    labels["deleted"] = listCounter(QStringLiteral("Deleted"), QStringLiteral("Markers pending deletion."), 0);
    auto* frame = new QFrame;
    fillListFrame(frame, {rename, remove, clear}, search, tree, {labels["markers"], labels["renamed"], labels["deleted"]});
    layout->addWidget(frame, 1);

    connect(rename, &QPushButton::clicked, this, &StepMarkers::handleRename);
    connect(remove, &QPushButton::clicked, this, &StepMarkers::handleDelete);
    connect(clear, &QPushButton::clicked, this, &StepMarkers::handleClear);
    // These keys act while the tree has the focus, so they do not interfere with typing in the
    // search box.
    auto shortcut = [this](const QKeySequence& keys, void (StepMarkers::*slot)()) {
        auto* s = new QShortcut(keys, tree, nullptr, nullptr, Qt::WidgetShortcut);
        connect(s, &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence(Qt::Key_F2), &StepMarkers::handleRename);
    shortcut(QKeySequence::Delete, &StepMarkers::handleDelete);
    // Undo clears the pending action of the selected rows; it does not step back through earlier
    // edits.
    shortcut(QKeySequence::Undo, &StepMarkers::handleClear);
    // Activating any cell edits the row's name.
    connect(tree, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { tree->editItem(item, 0); });
    // An edited name changes a row's tags: the counters follow.
    connect(tree, &TreeWidget::signalTagUpdate, this, &StepMarkers::refreshCounters);
    connect(tree, &QTreeWidget::itemChanged, this, &StepMarkers::refreshCounters);
    return page;
}

// The base class goes first, because at() throws if there is no "next" transition to put the
// filter on.
void StepMarkers::cog() {
    StepState::cog();
    // Next is guarded: some marker must stay.
    transitions.at("next")->setFilter([this](const NavigateEvent& e) { return filterNext(e); });
}

// Returning false holds the user on this step after the message.
bool StepMarkers::filterNext(const NavigateEvent&) {
    if (model().markers.next_allowed()) return true;
    showCritical(widget, QString::fromUtf8(workflow::kAllMarkersDeleted));
    return false;
}

void StepMarkers::onEntry(QEvent* event) {
    StepState::onEntry(event);
    // When enter() reports no change, the rows stay, and with them the selection and scroll
    // position.
    if (model().markers.enter(model().files)) rebuild();
}

void StepMarkers::onExit(QEvent* event) {
    model().markers.leave();
    StepState::onExit(event);
}

// Replaces all rows with the model's current markers. As the tree's signals are blocked meanwhile,
// the counters do not follow by themselves and are renewed at the end.
void StepMarkers::rebuild() {
    tree->clear();  // its tag counters with it
    const QSignalBlocker quiet(tree);  // one count at the end, not one per row
    const bool sorting = tree->isSortingEnabled();
    // With sorting on, each new row would be moved to its place at once. Switching it back on
    // sorts the finished list a single time.
    tree->setSortingEnabled(false);
    for (const workflow::CharsetPtr& charset : model().markers.markers) {
        auto* row = new MarkerItem(nullptr, charset);
        tree->addTopLevelItem(row);
        row->refresh();  // a marker still loaded keeps its pending action
    }
    tree->setSortingEnabled(sorting);
    tree->resizeColumnsToContents();
    labels["markers"]->setValue(QVariant::fromValue<qulonglong>(model().markers.count()));
    refreshCounters();
}

void StepMarkers::refreshCounters() {
    labels["renamed"]->setValue(tree->tag_get(QStringLiteral("renamed")));
    labels["deleted"]->setValue(tree->tag_get(QStringLiteral("deleted")));
}

void StepMarkers::handleRename() {
    // F2 and the button edit the current row, not the whole selection; with no current row nothing
    // happens.
    if (QTreeWidgetItem* item = tree->currentItem()) tree->editItem(item, 0);
}

// Marks the selected markers and leaves their rows in the list, so that handleClear() can still
// take the deletion back.
void StepMarkers::handleDelete() {
    MarkerItem* last = nullptr;
    for (QTreeWidgetItem* item : tree->selectedItems()) {
        last = static_cast<MarkerItem*>(item);
        workflow::delete_marker(*last->charset());
        last->refresh();
    }
    // With an empty selection last is null and there is nothing to scroll to.
    if (last) tree->scrollToItem(last);
    refreshCounters();
}

// Drops a pending rename as well as a pending deletion; refresh() then shows the row without its
// mark.
void StepMarkers::handleClear() {
    MarkerItem* last = nullptr;
    for (QTreeWidgetItem* item : tree->selectedItems()) {
        last = static_cast<MarkerItem*>(item);
        workflow::clear_marker(*last->charset());
        last->refresh();
    }
    if (last) tree->scrollToItem(last);
    refreshCounters();
}

void StepMarkers::clear() {
    model().markers.clear();
    tree->clear();
    labels["markers"]->setValue();
    // The emptied tree has no tagged rows left, so both counters are read anew from it.
    refreshCounters();
}

}  // namespace seqloom
