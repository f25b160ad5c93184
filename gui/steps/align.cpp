/*
 * Lets the user choose a strategy and mark markers, then has the run model align the marked ones
 * on a worker thread. The options step writes its strategy into the run on exit; the marker step
 * reads it on entry and passes itself over when it is absent. Marks live in the charsets: a
 * handler changes the charset first, then the row's refresh() copies the mark to the tree's
 * `aligned` tag, which the "selected" counter reads. Cancelling takes two passes through
 * filterCancel(), joined by cancelConfirmed_ and a question that leaves the event loop running.
 */
#include "gui/steps/align.hpp"

#include <functional>

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "common/background_errors.hpp"
#include "common/resource_path.hpp"
#include "common/widgets/html_label.hpp"
#include "core/text_utils.hpp"
#include "gui/step_state_machine.hpp"
#include "gui/steps/page_parts.hpp"
#include "gui/steps/wait.hpp"
#include "pipeline/run_model.hpp"

namespace seqloom {

namespace {

// Names the fields of a row for ModelItem. "action" is the one AlignObject fills through second(),
// so the two spellings have to agree.
const QStringList kFields = {"name", "action", "samples", "nucleotides", "missing", "uniform"};
const QString kAligned = QStringLiteral("aligned");

QString text(const std::string& s) { return QString::fromStdString(s); }

// A label that selects its strategy's button when clicked.
class ClickLabel : public QLabel {
public:
    ClickLabel(const QString& text, std::function<void()> onClick) : QLabel(text), onClick_(std::move(onClick)) {}

protected:
    // Acts on release, and only inside the label, so a press that is dragged off the text before
    // letting go selects nothing.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onClick_();
        QLabel::mouseReleaseEvent(event);
    }

private:
    std::function<void()> onClick_;
};

struct Strategy {
    const char* key;
    const char* title;
    const char* note;
};
// The table order is the order on the page. The key is what the run stores as its strategy, so a
// changed key must also be changed where "auto" is written out below.
const Strategy kStrategyButtons[] = {
    {"auto", "Auto", "(depends on data size)"},
    {"fftns1", "FFT-NS-1", "(fast, progressive method, recommended for >2,000 sequences)"},
    {"ginsi", "G-INS-i", "(thorough, slow, recommended for <200 sequences)"},
};

// The values of a marker's row.
class AlignObject : public MarkerValues {
public:
    using MarkerValues::MarkerValues;

protected:
    QVariant name() const override { return text(charset->display_name()); }
    // Read from the charset at each call, not stored, so updating the field after a mark has
    // changed is enough to show the new state.
    QVariant second() const override { return charset->aligned ? QStringLiteral("Align") : QStringLiteral("-"); }
    QString secondField() const override { return QStringLiteral("action"); }
};

}  // namespace

// ---------------------------------------------------------------------------
// Options

StepAlignOptions::StepAlignOptions(StepStateMachine* machine) : StepState(machine) {
    title = QStringLiteral("Align Sequences");
    description = QStringLiteral("Select alignment strategy");
}

// Looks the run up anew at each call, so a replaced run is picked up without rewiring; a run must
// exist whenever this is called.
RunModel& StepAlignOptions::model() const { return *machine()->run; }

QWidget* StepAlignOptions::draw() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new HtmlLabel(resource_path(QStringLiteral("gui"), QStringLiteral("docs/mafft.html"))));
    layout->addSpacing(8);
    layout->addWidget(new QLabel(QStringLiteral("Available strategies:")));

    // The buttons sit in separate row layouts; the group is what ties them together, "Skip
    // alignment" included, so that checking one unchecks the others.
    group = new QButtonGroup(page);
    auto* choices = new QVBoxLayout;
    choices->setContentsMargins(16, 0, 0, 0);
    choices->setSpacing(6);
    for (const Strategy& s : kStrategyButtons) {
        auto* button = new QRadioButton(QString::fromUtf8(s.title));
        QFont font = button->font();
        font.setBold(true);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
        button->setFont(font);
        // Goes through click() rather than setChecked(), so a click on the note behaves like one
        // on the button itself, signals included.
        auto* note = new ClickLabel(QString::fromUtf8(s.note), [button] { button->click(); });
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(button);
        row->addWidget(note);
        row->addStretch(1);
        choices->addLayout(row);
        group->addButton(button);
        buttons[s.key] = button;
    }
    choices->addSpacing(12);
    auto* skip = new QRadioButton(QStringLiteral("Skip alignment"));
    group->addButton(skip);
    // The empty key stands for "no strategy": get_strategy() turns it into an absent value and
    // setStrategy() turns an absent value back into it.
    buttons[""] = skip;
    choices->addWidget(skip);
    layout->addLayout(choices);

    // How many engine children work at once; the results do not depend on it.
    layout->addSpacing(12);
    auto* parallel = new QHBoxLayout;
    parallel->setContentsMargins(0, 0, 0, 0);
    parallel->setSpacing(8);
    auto* jobsLabel = new QLabel(QStringLiteral("Parallel jobs:"));
    jobs = new QSpinBox;
    // The range has to come before the value, because a spin box clamps what it is given to its
    // current range, which by default ends at 99.
    jobs->setRange(1, static_cast<int>(workflow::max_jobs()));
    jobs->setValue(static_cast<int>(model().align.jobs));
    jobs->setToolTip(QStringLiteral("How many markers MAFFT aligns at once, each in a process of its own;\n"
                                    "the trees of the export are computed as many at once.\n"
                                    "The results are the same for any number. Default: the number\n"
                                    "of processor cores (%1).")
                         .arg(workflow::default_jobs()));
    jobsLabel->setToolTip(jobs->toolTip());
    jobsLabel->setBuddy(jobs);
    parallel->addWidget(jobsLabel);
    parallel->addWidget(jobs);
    parallel->addStretch(1);
    layout->addLayout(parallel);
    // Connected after the first setValue(), so filling in the page does not write to the run. From
    // here on each change is stored at once, unlike the strategy, which waits for onExit().
    connect(jobs, &QSpinBox::valueChanged, this,
            [this](int value) { model().align.jobs = static_cast<std::size_t>(value); });

    layout->addStretch(1);
    // Gives the group a checked button from the start; onEntry() then replaces it with the
    // strategy the run holds.
    buttons["auto"]->setChecked(true);
    return page;
}

// With "ginsi" checked this returns "ginsi"; with the "" button checked it returns nothing. It
// also returns nothing when no button is checked, which a caller cannot tell from a choice to
// skip.
std::optional<std::string> StepAlignOptions::get_strategy() const {
    for (const auto& [key, button] : buttons)
        if (button->isChecked()) return key.empty() ? std::nullopt : std::optional<std::string>(key);
    return std::nullopt;
}

// A key without a button leaves the current choice as it is. Before the page is drawn the map is
// empty, so the call does nothing.
void StepAlignOptions::setStrategy(const std::optional<std::string>& key) {
    const auto it = buttons.find(key.value_or(std::string()));
    if (it != buttons.end()) it->second->setChecked(true);
}

void StepAlignOptions::onEntry(QEvent* event) {
    StepState::onEntry(event);
    // The page shows what the run holds (a new run starts with "Auto").
    setStrategy(model().align.strategy);
    // If this changes the shown number, valueChanged writes it back to the run, so a count beyond
    // the spin box's range ends up clamped in both places.
    jobs->setValue(static_cast<int>(model().align.jobs));
}

// This is where a picked strategy reaches the run; until the page is left, only the buttons know
// of it.
void StepAlignOptions::onExit(QEvent* event) {
    model().align.choose(get_strategy());
    StepState::onExit(event);
}

// Resets the run as well as the page. The run is set first because the spin box takes its number
// from it, and the null check covers a page that has not been drawn yet.
void StepAlignOptions::clear() {
    model().align.choose(std::string("auto"));
    setStrategy(std::string("auto"));
    model().align.jobs = workflow::default_jobs();
    if (jobs) jobs->setValue(static_cast<int>(model().align.jobs));
}

// ---------------------------------------------------------------------------
// Markers

AlignItem::AlignItem(QTreeWidget* tree, workflow::CharsetPtr charset)
    : ModelItem(tree, std::make_shared<AlignObject>(charset), kFields), charset_(std::move(charset)) {
    // The base class is built before the member, so AlignObject has copied the charset pointer by
    // the time it is moved into charset_. Row and values therefore refer to the same charset.
    tag_new(kAligned);
    // The cells already show the mark; the tag is counted once in a tree.
    showBold();
}

void AlignItem::refresh() {
    // The tag first: whoever counts on the tree's signal finds it set.
    tag_set(kAligned, charset_->aligned);
    updateField(QStringLiteral("name"));
    updateField(QStringLiteral("action"));
    showBold();
}

// Starts from the cell's present font and changes only the weight, so other font settings survive.
// Column 0 is the name.
void AlignItem::showBold() {
    QFont font = this->font(0);
    font.setBold(charset_->aligned);
    setFont(0, font);
}

StepAlignSets::StepAlignSets(StepStateMachine* machine) : StepTriState(machine) {
    title = QStringLiteral("Align Sequences");
}

RunModel& StepAlignSets::model() const { return *machine()->run; }

// Relies on makeWait() returning a StepWaitBar, as the cast gives null for another kind, and on
// setup() having run, as at() throws when "wait" is not recorded.
StepWaitBar* StepAlignSets::waitPage() const { return qobject_cast<StepWaitBar*>(states.at("wait")); }

// The base call comes first because it puts the substates into `states`, where the "wait" entry is
// looked up next.
void StepAlignSets::setup() {
    StepTriState::setup();
    // A confirmation belongs to the run it was given for.
    connect(states.at("wait"), &QState::entered, this, [this] { cancelConfirmed_ = false; });
}

StepSubState* StepAlignSets::makeEdit() {
    return new DrawnEdit(this, QStringLiteral("Select which markers to align"), [this] { return drawMarkers(); });
}
StepSubState* StepAlignSets::makeWait() { return new StepWaitBar(this); }

StepSubState* StepAlignSets::makeDone() {
    auto* done = new StepTriStateDone(this);
    done->description = QStringLiteral("Alignment complete");
    return done;
}

StepSubState* StepAlignSets::makeFail() {
    auto* fail = new StepTriStateFail(this);
    fail->description = QStringLiteral("Alignment failed");
    return fail;
}

QWidget* StepAlignSets::drawMarkers() {
    QVBoxLayout* layout = nullptr;
    QWidget* page = stepPage(QStringLiteral("Select markers for alignment by double-clicking, or by highlighting "
                                            "them and then clicking \"Align\"."),
                             layout);

    // The tree is made before the search field and the frame, which both take it.
    tree = markerListTree();
    alignAllButton = new QPushButton(QStringLiteral("Align All"));
    alignButton = new QPushButton(QStringLiteral("Align "));
    clearButton = new QPushButton(QStringLiteral("Clear"));
    search = new ViewSearchWidget(tree);
    labels["markers"] = listCounter(QStringLiteral("Markers"), QStringLiteral("Total number of markers."));
    labels["selected"] =
        listCounter(QStringLiteral("Selected"), QStringLiteral("Number of markers pending alignment."), 0);
    auto* frame = new QFrame;
    fillListFrame(frame, {alignAllButton, alignButton, clearButton}, search, tree,
                  {labels["markers"], labels["selected"]});
    layout->addWidget(frame, 1);

    connect(alignAllButton, &QPushButton::clicked, this, &StepAlignSets::handleAlignAll);
    connect(alignButton, &QPushButton::clicked, this, &StepAlignSets::handleAlign);
    connect(clearButton, &QPushButton::clicked, this, &StepAlignSets::handleClear);
    // Activation follows the platform's convention, usually a double click or Enter, and flips the
    // single row it names whatever else is highlighted.
    connect(tree, &QTreeWidget::itemActivated, this, &StepAlignSets::handleToggle);
    connect(tree, &TreeWidget::signalTagUpdate, this, &StepAlignSets::refreshCounters);
    return page;
}

void StepAlignSets::onEntry(QEvent* event) {
    // Also when the step is passed over: what was aligned for other inputs or
    // another strategy goes.
    model().enter_align();
    StepTriState::onEntry(event);
    // A skipped alignment is tested first, so enter() is not called for it. The rows are rebuilt
    // only when enter() returns true; otherwise the tree keeps the rows it has.
    if (!model().align.skipped() && model().align.enter(model().markers)) rebuild();
}

void StepAlignSets::onExit(QEvent* event) {
    model().align.leave();
    StepTriState::onExit(event);
}

void StepAlignSets::rebuild() {
    tree->clear();  // its tag counters with it
    const QSignalBlocker quiet(tree);  // one count at the end, not one per row
    // Sorting is off while rows go in, so the tree does not reorder them during the insertion, and
    // is put back as it was afterwards.
    const bool sorting = tree->isSortingEnabled();
    tree->setSortingEnabled(false);
    // Rows are made off the tree, showing the marks their markers kept, and
    // go in at once; their marks are then counted.
    QList<QTreeWidgetItem*> rows;
    for (const workflow::CharsetPtr& charset : model().align.markers) rows << new AlignItem(nullptr, charset);
    tree->addItems(rows);
    for (QTreeWidgetItem* item : rows) {
        auto* row = static_cast<AlignItem*>(item);
        // The rows were made with a null tree, so their tags are set again now that they belong to
        // one; this is what brings the tree's count up to date.
        row->tag_set(kAligned, row->charset()->aligned);
    }
    tree->setSortingEnabled(sorting);
    tree->resizeColumnsToContents();
    // The tree's signals are still blocked here, so both counters have to be set by hand.
    labels["markers"]->setValue(QVariant::fromValue<qulonglong>(model().align.count()));
    refreshCounters();
}

// Counts tags in the tree, whereas skipWait() asks the model. The two agree as long as each change
// of a mark is followed by refresh() on its row.
void StepAlignSets::refreshCounters() { labels["selected"]->setValue(tree->tag_get(kAligned)); }

// Selecting the rows only highlights them. The marks are set in the model by mark_all(), and the
// loop then brings each row in line with its charset.
void StepAlignSets::handleAlignAll() {
    tree->selectAll();
    model().align.mark_all();
    for (auto walk = tree->iterate(); QTreeWidgetItem* item = walk.next();) static_cast<AlignItem*>(item)->refresh();
    refreshCounters();
}

// The charset is marked before the row is refreshed, because refresh() reads the mark from it.
// With nothing highlighted, no mark changes.
void StepAlignSets::handleAlign() {
    for (QTreeWidgetItem* item : tree->selectedItems()) {
        auto* row = static_cast<AlignItem*>(item);
        workflow::AlignChoices::mark(*row->charset());
        row->refresh();
    }
    refreshCounters();
}

void StepAlignSets::handleClear() {
    for (QTreeWidgetItem* item : tree->selectedItems()) {
        auto* row = static_cast<AlignItem*>(item);
        workflow::AlignChoices::unmark(*row->charset());
        row->refresh();
    }
    refreshCounters();
}

void StepAlignSets::handleToggle(QTreeWidgetItem* item) {
    if (!item) return;
    auto* row = static_cast<AlignItem*>(item);
    workflow::AlignChoices::toggle(*row->charset());
    row->refresh();
    refreshCounters();
}

bool StepAlignSets::skipAll() { return model().align.skipped(); }

// Nothing marked: Next goes straight on, without a wait page.
bool StepAlignSets::skipWait() { return model().align.selected() == 0; }

// Runs on the worker thread, so progress goes through the wait page's hooks. The count is wrapped
// as qulonglong, the type onDone() reads back.
QVariant StepAlignSets::work() { return QVariant::fromValue<qulonglong>(model().align_marked(waitPage()->hooks())); }

// A count of 0 gets the general sentence; a count of 3 goes through counted() to name the number
// of markers. A result that does not convert to a number also reads as 0.
void StepAlignSets::onDone(const QVariant& result) {
    const qulonglong n = result.toULongLong();
    const QString done = n == 0 ? QStringLiteral("Successfully aligned sequences.")
                                : QStringLiteral("Successfully aligned %1.")
                                      .arg(QString::fromStdString(counted(n, "marker")));
    update({}, {{QStringLiteral("text"), done}});
}

void StepAlignSets::onFail(std::exception_ptr exception, const QString& trace) {
    waitPage()->reportFailure(exception, trace, QStringLiteral("Sequence alignment failed"));
}

// The first Cancel finds the flag unset, opens the question and is refused. Yes sets the flag and
// sends Cancel again, which passes and uses the flag up, so a later Cancel asks anew.
bool StepAlignSets::filterCancel(const NavigateEvent&) {
    if (cancelConfirmed_) {
        cancelConfirmed_ = false;
        return true;
    }
    askCancel();
    return false;
}

// The question is asked without blocking the machine: the work goes on while
// it is open, and Yes posts Cancel again, which then passes.
void StepAlignSets::askCancel() {
    // A box answered a moment ago may still await its deletion.
    if (question && question->isVisible()) return;
    // Without a page widget the box gets no parent and an empty title.
    QWidget* window = widget ? widget->window() : nullptr;
    auto* box = new QMessageBox(QMessageBox::Question, window ? window->windowTitle() : QString(),
                                QStringLiteral("Cancel alignment?"), QMessageBox::Yes | QMessageBox::No, window);
    box->setDefaultButton(QMessageBox::No);
    // The box deletes itself when closed, and `question`, being a QPointer, then becomes null by
    // itself.
    box->setAttribute(Qt::WA_DeleteOnClose);
    question = box;
    StepSubState* wait = states.at("wait");
    // Also runs when the box is rejected because the wait substate was left; Yes was not clicked
    // then, so it returns at once.
    connect(box, &QMessageBox::finished, this, [this, box, wait] {
        // The work may have ended while the question was open: then there is
        // nothing left to cancel.
        if (box->standardButton(box->clickedButton()) != QMessageBox::Yes) return;
        if (!machine()->configuration().contains(wait)) return;
        // Must be set before navigate(), or the repeated Cancel would be refused and the question
        // asked again.
        cancelConfirmed_ = true;
        machine()->navigate(NavigateAction::Cancel);
    });
    // A question about work that has ended goes away with it.
    connect(
        wait, &QState::exited, box, [box] { if (box->isVisible()) box->reject(); }, Qt::SingleShotConnection);
    // open() returns at once, unlike exec(), so filterCancel() can give its answer while the box
    // is still up.
    box->open();
}

// The tree is emptied before the recount, so the "selected" counter is read after the tags have
// gone with their rows.
void StepAlignSets::clear() {
    StepTriState::clear();
    tree->clear();
    labels["markers"]->setValue();
    refreshCounters();
}

}  // namespace seqloom
