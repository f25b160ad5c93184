/*
 * Builds the page where markers are marked for codon subsetting, and turns clicks, cell edits and
 * a background frame search into changes of the model's rows. An item keeps only a reference to
 * the choices and an index, so the handlers change the row first and then call refresh() on its
 * item. refresh() also updates the item's tag and emits the tree's tag signal, which leads to the
 * counter of selected markers. For the frame search, handleDetect() fills the input and disables
 * the page, the worker stores its result in a member, and onDetected() applies it.
 */
#include "gui/steps/codons.hpp"

#include <algorithm>

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPaintEvent>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include "common/background_errors.hpp"
#include "gui/step_state_machine.hpp"
#include "gui/steps/codon_options_dialog.hpp"
#include "gui/steps/page_parts.hpp"
#include "pipeline/run_model.hpp"

namespace seqloom {

namespace {

// Same order as CodonItem::Column and the header texts in drawEdit(): "name" is column 0 and
// "naming" column 4. A new field needs a place in all three and a branch in CodonObject::get().
const QStringList kFields = {"name", "action", "code", "frame", "naming"};

// The values a marker's row shows; nothing is written back through it (the
// option cells go through CodonItem::setData and the model's rules).
class CodonObject : public ItemObject {
public:
    // Keeps a reference and an index instead of a copy of the row, so each get() reads the row as
    // it is then. The choices must outlive the item.
    CodonObject(workflow::CodonChoices& choices, std::size_t index) : choices(choices), index(index) {}
    bool has(const QString& field) const override { return kFields.contains(field); }
    // An unmarked row shows "-" as its action and nothing in its option cells, whatever code,
    // frame and naming it still holds.
    QVariant get(const QString& field) const override {
        const workflow::CodonRow& row = choices.rows[index];
        const bool marked = row.split();
        if (field == "name") return QString::fromStdString(row.charset->display_name());
        if (field == "action") return marked ? QStringLiteral("Subset") : QStringLiteral("-");
        if (!marked) return QString(QLatin1String(""));  // the option cells stay empty
        if (field == "code") return QString::fromStdString(GeneticCode::from_id(row.code).name());
        if (field == "frame") return QString::fromStdString(label(row.frame));
        if (field == "naming") return QString::fromStdString(row.naming);
        return {};
    }
    void set(const QString&, const QVariant&) override {}

    workflow::CodonChoices& choices;
    std::size_t index;
};

// The in-place editor of an option cell: only its list is drawn. The list
// opens as soon as the editor shows; choosing an entry emits `chosen`, and a
// list closed any other way (Escape, a click elsewhere) emits `dismissed`.
class CellEditor : public QComboBox {
    Q_OBJECT

public:
    explicit CellEditor(QWidget* parent) : QComboBox(parent) {
        // The list's popup hides before the choice is reported, so a hide only
        // counts as dismissal when no choice followed it in the same turn.
        view()->parentWidget()->installEventFilter(this);
        // `activated` is also emitted when the user picks the entry that is already current, so
        // that choice closes the editor too; currentIndexChanged would stay silent there.
        connect(this, &QComboBox::activated, this, [this] { finish(true); });
    }

signals:
    void chosen();
    void dismissed();

protected:
    void paintEvent(QPaintEvent*) override {}
    void showEvent(QShowEvent* event) override {
        QComboBox::showEvent(event);
        if (!opened_) {
            opened_ = true;
            // The list opens in a later turn of the event loop, once the show event is dealt with.
            // `opened_` keeps a repeated show from opening it again.
            QTimer::singleShot(0, this, &QComboBox::showPopup);
        }
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide && watched == view()->parentWidget())
            QTimer::singleShot(0, this, [this] { finish(false); });
        // The hide is only observed; the event still goes on to the combo box.
        return QComboBox::eventFilter(watched, event);
    }

private:
    // Only the first call counts. When an entry is picked, the popup's hide queues finish(false),
    // then `activated` calls finish(true) and `chosen` is emitted; the queued call finds
    // `finished_` set and returns. After Escape only the queued call comes, so `dismissed` is
    // emitted.
    void finish(bool choice) {
        if (finished_) return;
        finished_ = true;
        if (choice)
            emit chosen();
        else
            emit dismissed();
    }
    bool opened_ = false;
    bool finished_ = false;
};

// The editors of the Genetic Code, Reading Frame and Naming cells.
class CellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Fills the list for the cell's column. Each entry carries as its data the value that
    // CodonItem::data() gives under Qt::UserRole for that column; the two must compare equal, or
    // setEditorData() cannot find the current choice.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        auto* editor = new CellEditor(parent);
        switch (index.column()) {
        case CodonItem::Code:
            for (const workflow::GeneticCodeEntry& entry : workflow::genetic_code_entries())
                editor->addItem(QString::fromStdString(entry.text), entry.id);
            break;
        case CodonItem::Frame:
            for (ReadingFrame f : workflow::reading_frame_entries())
                editor->addItem(QString::fromStdString(to_string(f)), to_int(f));
            break;
        // Stands for Naming: drawEdit() installs this delegate only on the Code, Frame and Naming
        // columns. The text serves as both label and data.
        default:
            for (std::string_view naming : {workflow::kNamingDefault, workflow::kNamingCustom}) {
                const QString text = QString::fromUtf8(naming.data(), static_cast<qsizetype>(naming.size()));
                editor->addItem(text, text);
            }
            break;
        }
        // The list fits its entries even where the column is narrow.
        editor->view()->setMinimumWidth(editor->view()->sizeHintForColumn(0) + 24);
        // The order matters: commitData makes the view call setModelData(), which reads the
        // editor, and closeEditor then lets the view dispose of it. The casts are needed because
        // createEditor() is const while these signals are not.
        connect(editor, &CellEditor::chosen, this, [this, editor] {
            emit const_cast<CellDelegate*>(this)->commitData(editor);
            emit const_cast<CellDelegate*>(this)->closeEditor(editor, QAbstractItemDelegate::NoHint);
        });
        // No commitData here, so a dismissed list leaves the row as it was.
        connect(editor, &CellEditor::dismissed, this, [this, editor] {
            emit const_cast<CellDelegate*>(this)->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
        });
        return editor;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* box = static_cast<CellEditor*>(editor);
        // findData() returns -1 for a value that is not in the list, and max() turns that into 0,
        // the first entry. Setting the index from code does not emit `activated`, so this is not
        // taken for a choice.
        box->setCurrentIndex(std::max(0, box->findData(index.data(Qt::UserRole))));
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        // The tree's model hands this on to CodonItem::setData() with Qt::EditRole, where the row
        // is changed.
        model->setData(index, static_cast<CellEditor*>(editor)->currentData(), Qt::EditRole);
    }
};

}  // namespace

// --- CodonItem --------------------------------------------------------------

CodonItem::CodonItem(QTreeWidget* tree, workflow::CodonChoices& choices, std::size_t index)
    : ModelItem(tree, std::make_shared<CodonObject>(choices, index), kFields), choices_(choices), index_(index) {
    // Without this flag editItem() in handleActivate() would open no editor.
    setFlags(flags() | Qt::ItemIsEditable);
    tag_new(QStringLiteral("split"));
}

// Qt::UserRole gives the raw value behind a cell, while the other roles show what CodonObject
// returns. For example, a Frame cell gives the integer of the frame here and its label as text.
QVariant CodonItem::data(int column, int role) const {
    if (role != Qt::UserRole) return ModelItem::data(column, role);
    const workflow::CodonRow& r = row();
    switch (column) {
    case Code:
        return r.code;
    case Frame:
        return to_int(r.frame);
    case Naming:
        return QString::fromStdString(r.naming);
    default:
        return {};
    }
}

// Only Qt::EditRole changes the model's row. Other roles must reach the base class: setFont() in
// refresh(), for instance, comes back through here with Qt::FontRole.
void CodonItem::setData(int column, int role, const QVariant& value) {
    if (role != Qt::EditRole) {
        ModelItem::setData(column, role, value);
        return;
    }
    workflow::CodonRow& r = row();
    // The options of a row that is not marked are not shown, so not edited.
    if (!r.split()) return;
    switch (column) {
    case Code:
        // The number goes through GeneticCode, so the row stores the id of the code that from_id()
        // returned, not the raw input.
        r.code = GeneticCode::from_id(value.toInt()).id();
        break;
    case Frame:
        r.frame = reading_frame_from_int(value.toInt());
        break;
    case Naming:
        workflow::set_naming(r, value.toString().toStdString());
        break;
    // Name and Action hold no editable value; nothing has changed, so there is no refresh.
    default:
        return;
    }
    refresh();
}

void CodonItem::refresh() {
    const bool marked = row().split();
    // The tag is set before the signal at the end, because the slot on that signal,
    // refreshCounters(), reads the tag's count from the tree. An item that is in no TreeWidget
    // emits nothing.
    tag_set(QStringLiteral("split"), marked);
    updateFields();
    QFont font = this->font(0);
    font.setBold(marked);
    setFont(0, font);
    if (auto* tree = qobject_cast<TreeWidget*>(treeWidget())) emit tree->signalTagUpdate();
}

// --- StepCodons -------------------------------------------------------------


StepCodons::StepCodons(StepStateMachine* machine) : StepTriState(machine) {
    title = QStringLiteral("Character Sets by Codon");
}

RunModel& StepCodons::model() const { return *machine()->run; }

StepSubState* StepCodons::makeEdit() {
    return new DrawnEdit(this, QStringLiteral("Select which genes to subset"), [this] { return drawEdit(); });
}

QWidget* StepCodons::drawEdit() {
    QVBoxLayout* layout = nullptr;
    QWidget* page =
        stepPage(QStringLiteral("Select markers for codon subsetting in the character set specifications of the "
                                "output file. Double-click an option field to edit it."),
                 layout);

    tree = new TreeWidget;
    tree->setIndentation(0);
    setTreeHeader(tree, {"Name", "Action", "Genetic Code", "Reading Frame", "Naming"},
                  {"Marker name", "Pending action", "Genetic code variant (translation table)", "Reading frame",
                   "Codon naming method"},
                  5);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Cells open their editors only through activation, by this page's rules.
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A view does not take ownership of a column delegate, so the tree is made its parent. The
    // Name and Action columns keep the default delegate.
    auto* delegate = new CellDelegate(tree);
    for (int column : {CodonItem::Code, CodonItem::Frame, CodonItem::Naming})
        tree->setItemDelegateForColumn(column, delegate);

    auto* subset = new QPushButton(QStringLiteral("Subset"));
    auto* edit = new QPushButton(QStringLiteral("Edit"));
    auto* clear = new QPushButton(QStringLiteral("Clear"));
    detectButton = new QPushButton(QStringLiteral("Detect frame"));
    detectButton->setToolTip(QStringLiteral("Work out the reading frame of the selected markers from their stop "
                                            "codons\nunder their genetic code (markers selected for subsetting "
                                            "only)."));
    search = new ViewSearchWidget(tree);
    // rebuild(), refreshCounters() and clear() look the counters up by these keys. operator[] on a
    // std::map would quietly create a null pointer for a misspelled one.
    labels["markers"] = listCounter(QStringLiteral("Markers"), QStringLiteral("Total number of markers."));
    labels["selected"] =
        listCounter(QStringLiteral("Selected"), QStringLiteral("Number of markers selected for subsetting."), 0);
    frame_ = new QFrame;
    fillListFrame(frame_, {subset, edit, clear, detectButton}, search, tree, {labels["markers"], labels["selected"]});
    layout->addWidget(frame_, 1);

    connect(subset, &QPushButton::clicked, this, &StepCodons::handleSubset);
    connect(edit, &QPushButton::clicked, this, &StepCodons::handleEdit);
    connect(clear, &QPushButton::clicked, this, &StepCodons::handleClear);
    connect(detectButton, &QPushButton::clicked, this, &StepCodons::handleDetect);

    // The search reads `detectAsked_` and writes `detectFound_` without a lock. This relies on the
    // order of calls: handleDetect() fills the first before start() and returns early while the
    // worker runs, and onDetected() reads the second only after `done`. The returned QVariant is
    // empty because the result travels in the member.
    detector = new WorkerThread(
        [this] {
            detectFound_ = model().detect_frames(detectAsked_, worker_hooks());
            return QVariant();
        },
        this);
    connect(detector, &WorkerThread::done, this, &StepCodons::onDetected);
    // A failed search applies nothing to the rows. The page is enabled before the message is
    // shown, and `detected` is emitted here as well, so whoever waits for the end also hears of a
    // failure.
    connect(detector, &WorkerThread::fail, this, [this](std::exception_ptr error, const QString&) {
        frame_->setEnabled(true);
        footer()->setEnabled(true);
        showCritical(widget, QStringLiteral("Frame detection failed:"), QString::fromStdString(exception_message(error)));
        emit detected();
    });
    // A cancelled search leaves the rows alone and shows no message; `detected` is not emitted in
    // this case.
    connect(detector, &WorkerThread::cancel, this, [this](std::exception_ptr) {
        frame_->setEnabled(true);
        footer()->setEnabled(true);
    });
    machine()->installWorker(detector);
    connect(tree, &QTreeWidget::itemActivated, this, &StepCodons::handleActivate);
    connect(tree, &TreeWidget::signalTagUpdate, this, &StepCodons::refreshCounters);
    return page;
}

void StepCodons::onEntry(QEvent* event) {
    StepTriState::onEntry(event);
    // The items are replaced only when enter() returns true; otherwise the existing ones stay, and
    // with them the selection.
    if (model().codons.enter(model().markers)) rebuild();
}

void StepCodons::rebuild() {
    tree->clear();  // its tag counters with it
    // Keeps the tree's own signals quiet while the items are added, so the counters are brought up
    // to date by hand at the end.
    const QSignalBlocker quiet(tree);
    QList<QTreeWidgetItem*> items;
    workflow::CodonChoices& choices = model().codons;
    items.reserve(static_cast<qsizetype>(choices.rows.size()));
    // Item i is bound to rows[i] for its whole life, so a change in the order or number of rows
    // calls for a rebuild. The items are made without a tree and added in one call.
    for (std::size_t i = 0; i < choices.rows.size(); ++i) items << new CodonItem(nullptr, choices, i);
    tree->addItems(items);
    tree->resizeColumnsToContents();
    labels["markers"]->setValue(QVariant::fromValue<qulonglong>(choices.count()));
    refreshCounters();
}

void StepCodons::refreshCounters() { labels["selected"]->setValue(tree->tag_get(QStringLiteral("split"))); }

QList<CodonItem*> StepCodons::selectedRows() const {
    QList<CodonItem*> rows;
    // The cast holds because rebuild() puts nothing but CodonItem objects into this tree.
    for (QTreeWidgetItem* item : tree->selectedItems()) rows << static_cast<CodonItem*>(item);
    return rows;
}

void StepCodons::handleSubset() {
    const QList<CodonItem*> rows = selectedRows();
    for (CodonItem* item : rows) {
        workflow::subset(item->row());
        item->refresh();
    }
    // back() on an empty list is undefined, hence the check when nothing was selected.
    if (!rows.isEmpty()) tree->scrollToItem(rows.back());
}

void StepCodons::handleClear() {
    const QList<CodonItem*> rows = selectedRows();
    for (CodonItem* item : rows) {
        workflow::clear(item->row());
        item->refresh();
    }
    if (!rows.isEmpty()) tree->scrollToItem(rows.back());
}

void StepCodons::handleEdit() {
    const QList<CodonItem*> items = selectedRows();
    // One dialog at a time: `dialog` is non-null from here until `finished` clears it.
    if (items.isEmpty() || dialog) return;
    std::vector<const workflow::CodonRow*> rows;
    for (CodonItem* item : items) rows.push_back(&item->row());
    auto* shown = new OptionsDialog(workflow::dialog_options(rows), widget);
    shown->setAttribute(Qt::WA_DeleteOnClose);
    dialog = shown;
    // A closed dialog is deleted later; another Edit may come before that.
    connect(shown, &QDialog::finished, this, [this] { dialog.clear(); });
    // The items stay while the dialog is open: it is modal, and the list is
    // only rebuilt on entering the step.
    connect(shown, &QDialog::accepted, this, [this, items, shown] {
        // The rows are looked up afresh through the items, since the pointers collected above are
        // const and served only to fill the dialog.
        std::vector<workflow::CodonRow*> rows;
        for (CodonItem* item : items) rows.push_back(&item->row());
        workflow::accept_options(rows, shown->options());
        for (CodonItem* item : items) item->refresh();
        tree->scrollToItem(items.back());
    });
    // open() returns at once, so the outcome is handled in the slots above, which hold their own
    // copy of the item list.
    shown->open();
}

void StepCodons::handleDetect() {
    // Must come before the clear() below: a running search still reads `detectAsked_`.
    if (detector->isRunning()) return;
    detectAsked_.clear();
    // Names and codes are copied, so the input does not depend on the rows. With five rows
    // selected and two of them marked, two entries are asked for.
    for (CodonItem* item : selectedRows())
        if (item->row().split())
            detectAsked_.emplace_back(item->row().charset->name, GeneticCode::from_id(item->row().code));
    // Returns before the page is disabled; with no search started, no slot would enable it again.
    if (detectAsked_.empty()) return;
    // Nothing on the page changes while the markers are read.
    frame_->setEnabled(false);
    footer()->setEnabled(false);
    detector->start();
}

void StepCodons::onDetected() {
    frame_->setEnabled(true);
    footer()->setEnabled(true);
    // The frames are set by the model, as the command line sets them; the
    // rows then show them.
    QStringList unsettled;
    for (const std::string& line : model().codons.apply_detected(detectFound_))
        unsettled << QString::fromStdString(line);
    // All items are refreshed, not just those asked for, because `detectAsked_` keeps names and
    // codes but no items.
    for (int i = 0; i < tree->topLevelItemCount(); ++i) static_cast<CodonItem*>(tree->topLevelItem(i))->refresh();
    if (!unsettled.isEmpty()) {
        auto* box = new QMessageBox(QMessageBox::Warning, widget->window()->windowTitle(),
                                    QStringLiteral("The reading frame of these markers could not be detected; "
                                                   "their frames are left as they were."),
                                    QMessageBox::Ok, widget->window());
        box->setInformativeText(unsettled.join(QLatin1Char('\n')));
        box->setAttribute(Qt::WA_DeleteOnClose);
        // Does not block, so `detected` is emitted while the box may still be open.
        box->open();
    }
    emit detected();
}

// An unmarked row is only marked, whichever cell was activated. On a marked row, Name and Action
// clear the mark and an option cell opens its editor. So a double-click on the Reading Frame cell
// of an unmarked row marks it, and it takes a second one to edit the frame.
void StepCodons::handleActivate(QTreeWidgetItem* item, int column) {
    auto* row = static_cast<CodonItem*>(item);
    if (!row->row().split()) {
        workflow::subset(row->row());
        row->refresh();
    } else if (column == CodonItem::Name || column == CodonItem::Action) {
        workflow::clear(row->row());
        row->refresh();
    } else {
        tree->editItem(item, column);
    }
}

bool StepCodons::skipWait() {
    model().codons.next();
    return true;
}

void StepCodons::clear() {
    StepTriState::clear();
    model().codons.clear();
    // The items refer to the choices just cleared, so they go in the same call. The counter is
    // refreshed last, when it reads the tag of an empty tree.
    tree->clear();
    labels["markers"]->setValue();
    refreshCounters();
}

}  // namespace seqloom

#include "codons.moc"
