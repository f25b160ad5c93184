/*
 * Takes in sequence files and lists them with their markers, through two states: idle, where the
 * list can be changed, and busy, while a worker thread scans. handleAdd() queues paths in the run
 * model and signals; entering busy starts the scan, and its end brings onDone() or onFail() back
 * to the page. onDone() must take the scanned batch over before it signals, because leaving busy
 * discards whatever is left of it. Re-entering idle recounts the totals and decides whether Next
 * is open, so removal also ends with a signal back to idle.
 */
#include "gui/steps/files.hpp"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLoggingCategory>
#include <QLabel>
#include <QMimeData>
#include <QShortcut>
#include <QStackedLayout>
#include <QUrl>
#include <QVBoxLayout>

#include "common/background_errors.hpp"
#include "gui/step_state_machine.hpp"
#include "gui/steps/page_parts.hpp"
#include "pipeline/run_model.hpp"

namespace seqloom {

namespace {

// "Loaded {path}" for every file taken in, on the program's standard error.
Q_LOGGING_CATEGORY(logFiles, "seqloom.files", QtInfoMsg)

const QStringList kFields = {"name", "format", "samples", "nucleotides", "missing", "uniform"};

QString text(const std::string& s) { return QString::fromStdString(s); }

// The values a file row shows.
class FileObject : public ItemObject {
public:
    // The parameter hides the member of the same name and is empty after the move, hence
    // this->file for the count. Members are initialised in the order they are declared, so samples
    // must stay below file.
    explicit FileObject(workflow::FilePtr file) : file(std::move(file)), samples(this->file->sample_count()) {}
    bool has(const QString& field) const override { return kFields.contains(field); }
    QVariant get(const QString& field) const override {
        if (field == "name") return text(file->name());
        // A file without a known format shows an empty cell.
        if (field == "format") return file->format ? text(*file->format) : QString();
        // The cast gives QVariant an integer type it knows on every platform, whatever size_t is
        // there.
        if (field == "samples") return QVariant::fromValue<qulonglong>(samples);
        if (field == "nucleotides") return QVariant::fromValue<qulonglong>(file->nucleotides());
        if (field == "missing") return file->missing();
        if (field == "uniform") return QString::fromUtf8(workflow::uniformity_text(file->uniform));
        return {};
    }
    // File rows are read-only: an edit is dropped.
    void set(const QString&, const QVariant&) override {}

    workflow::FilePtr file;
    std::size_t samples;  // counted when the row is made
};

// The values a marker row shows.
class CharsetObject : public MarkerValues {
public:
    using MarkerValues::MarkerValues;

protected:
    QVariant name() const override { return text(charset->name); }
    QVariant second() const override { return QString(); }  // a marker has no format of its own
    QString secondField() const override { return QStringLiteral("format"); }
};

}  // namespace

DropFrame::DropFrame(QWidget* parent) : QFrame(parent) { setAcceptDrops(true); }

void DropFrame::dragEnterEvent(QDragEnterEvent* event) {
    // A drag that is not accepted here gets no drop event. Links that are not local files still
    // pass and are sorted out on the drop.
    if (!event->mimeData()->hasUrls()) return;
    // The link action tells the source that its files are not moved, so it has no reason to delete
    // them.
    event->setDropAction(Qt::LinkAction);
    event->accept();
}

// Two local files and a web link give one signal with two paths. A web link alone gives no signal
// at all: an empty list would make handleAdd() open the file dialog.
void DropFrame::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    event->setDropAction(Qt::LinkAction);
    event->accept();
    if (!paths.isEmpty()) emit dropped(paths);
}

StepFiles::StepFiles(StepStateMachine* machine) : StepState(machine) {
    title = QStringLiteral("Import Input Files");
    description = QStringLiteral("Import and inspect sequence files");
}

RunModel& StepFiles::model() const { return *machine()->run; }

// Builds the page and its connections; the states that show the overlay or disable the list are
// made in setup().
QWidget* StepFiles::draw() {
    QVBoxLayout* layout = nullptr;
    QWidget* page = stepPage(QStringLiteral("Add sequence files by drag-and-drop or by clicking \"Import\". "
                                            "Double-click them to inspect their contents."),
                             layout);

    tree = new TreeWidget;
    tree->setIndentation(12);
    setTreeHeader(tree, {"Name", "Format", "Samples", "Nucleotides", "Missing", "Uniform"},
                  {"Input filename or gene name", "Sequence file format", "Total number of sequences",
                   "Total number of nucleotide characters", "Proportion of missing data",
                   "Are all sequences of the same length?"},
                  2);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setExpandsOnDoubleClick(true);

    addButton = new QPushButton(QStringLiteral("&Import"));
    removeButton = new QPushButton(QStringLiteral("&Remove"));
    // Nothing is selected yet; updateRemoveButton() enables it once a file row is.
    removeButton->setEnabled(false);
    search = new ViewSearchWidget(tree);

    labels["files"] = listCounter(QStringLiteral("Files"), QStringLiteral("The total number of imported files."));
    labels["markers"] =
        listCounter(QStringLiteral("Markers"), QStringLiteral("The total number of markers contained in all files."));
    labels["samples"] =
        listCounter(QStringLiteral("Samples"), QStringLiteral("The number of unique samples across all genes."));
    labels["nucleotides"] = listCounter(QStringLiteral("Nucleotides"),
                                        QStringLiteral("The total number of nucleotide characters across all files."));
    frame = new DropFrame;
    fillListFrame(frame, {addButton, removeButton}, search, tree,
                  {labels["files"], labels["markers"], labels["samples"], labels["nucleotides"]});

    // The overlay lies over the frame while files are scanned.
    overlay = new QFrame;
    // The style is tied to this object name, since a plain rule would also reach the widgets
    // inside, the banner among them.
    overlay->setObjectName(QStringLiteral("overlay"));
    overlay->setStyleSheet(QStringLiteral("#overlay { background: rgba(255, 255, 255, 160); }"));
    auto* banner = new QFrame;
    banner->setObjectName(QStringLiteral("banner"));
    banner->setStyleSheet(QStringLiteral("#banner { background: palette(window); border: 1px solid palette(mid); "
                                         "border-radius: 4px; }"));
    auto* bannerLayout = new QVBoxLayout(banner);
    bannerLayout->setContentsMargins(24, 16, 24, 16);
    bannerLayout->setSpacing(12);
    auto* loading = new QLabel(QStringLiteral("Loading files, please wait..."));
    QFont bold = loading->font();
    bold.setBold(true);
    loading->setFont(bold);
    bannerLayout->addWidget(loading, 0, Qt::AlignHCenter);
    spinner = new SpinningCircle;
    bannerLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* overlayLayout = new QVBoxLayout(overlay);
    overlayLayout->addStretch(1);
    overlayLayout->addWidget(banner, 0, Qt::AlignHCenter);
    overlayLayout->addStretch(1);

    auto* area = new QWidget;
    auto* stacked = new QStackedLayout(area);
    // StackAll keeps both widgets visible at once. In the default mode the list would vanish while
    // the overlay is shown.
    stacked->setStackingMode(QStackedLayout::StackAll);
    stacked->addWidget(overlay);
    stacked->addWidget(frame);
    overlay->hide();
    layout->addWidget(area, 1);

    // The lambda drops the checked flag of clicked() and calls with an empty list, which leads to
    // the file dialog.
    connect(addButton, &QPushButton::clicked, this, [this] { handleAdd(); });
    connect(removeButton, &QPushButton::clicked, this, &StepFiles::handleRemove);
    // A widget shortcut acts when the tree itself has the focus, so Delete still edits text in the
    // search box.
    auto* remove = new QShortcut(QKeySequence::Delete, tree, nullptr, nullptr, Qt::WidgetShortcut);
    connect(remove, &QShortcut::activated, this, &StepFiles::handleRemove);
    connect(tree, &QTreeWidget::itemSelectionChanged, this, &StepFiles::updateRemoveButton);
    connect(frame, &DropFrame::dropped, this, [this](const QStringList& paths) { handleAdd(paths); });
    return page;
}

// Builds the two states, the worker and the ways between them. signalAdd has a transition from
// idle alone, so it cannot start a second scan during the first.
void StepFiles::setup() {
    StepState::setup();
    idle = new QState(this);
    busy = new QState(this);
    setInitialState(idle);
    idle->addTransition(this, &StepFiles::signalAdd, busy);
    // A transition from idle to itself leaves the state and enters it again, which runs
    // enterIdle() and so renews the counters and the Next button.
    idle->addTransition(this, &StepFiles::signalRefresh, idle);
    busy->addTransition(this, &StepFiles::signalDone, idle);

    // The scan runs on the worker; the files it found are taken in here. A
    // scan that was stopped loads nothing, whatever it found before it ended.
    worker = new WorkerThread(
        [this] {
            // This runs on the worker's thread and must not touch widgets. The result stays in the
            // model, so the returned value is empty.
            model().scan(worker_hooks(), true);
            return QVariant();
        },
        this);
    // With this step as the context object, the handler runs in the step's own thread and may
    // change the page.
    connect(worker, &WorkerThread::done, this, [this] {
        if (!worker->stopRequested()) onDone();
    });
    connect(worker, &WorkerThread::fail, this, [this](std::exception_ptr e, const QString&) {
        if (!worker->stopRequested()) onFail(e);
    });
    machine()->installWorker(worker);

    // Cancel leaves busy once the scan's thread has ended.
    auto* cancel = machine()->navigateTransition(NavigateAction::Cancel, machine()->cancelAfterStop(worker));
    cancel->setTargetState(idle);
    // Attached to busy, so this way of handling Cancel holds during a scan and not in idle.
    busy->addTransition(cancel);
    connect(idle, &QState::entered, this, &StepFiles::enterIdle);
    connect(busy, &QState::entered, this, &StepFiles::enterBusy);
    connect(busy, &QState::exited, this, &StepFiles::exitBusy);
}

void StepFiles::cog() { StepState::cog(); }

// Dropped paths skip the dialog. Cancelling the dialog returns before anything is queued or
// signalled, so the page stays idle.
void StepFiles::handleAdd(const QStringList& files) {
    QStringList paths = files;
    if (paths.isEmpty()) {
        QWidget* window = widget ? widget->window() : nullptr;
        const QString caption = (window ? window->windowTitle() : QString()) + QStringLiteral(" - Open File");
        paths = QFileDialog::getOpenFileNames(window, caption, QDir::currentPath(), QStringLiteral("All Files (*)"));
        if (paths.isEmpty()) return;
    }
    std::vector<std::filesystem::path> queue;
    for (const QString& p : paths) queue.emplace_back(p.toStdString());
    // The queue must be filled before the signal, which sets off the scan that reads it.
    model().files.queue(queue);
    emit signalAdd();
}

// Collects first and deletes afterwards. If a file and one of its markers are both selected,
// deleting the file's row inside the loop would destroy the marker's row while the list still
// points to it.
void StepFiles::handleRemove() {
    std::vector<std::filesystem::path> paths;
    QList<QTreeWidgetItem*> rows;
    for (QTreeWidgetItem* item : tree->selectedItems()) {
        if (item->parent()) continue;  // marker rows are not removed on their own
        // Top-level rows are made by addFileRow() and hold a FileObject, which the two unchecked
        // casts rely on.
        auto* row = static_cast<ModelItem*>(item);
        paths.push_back(std::static_pointer_cast<FileObject>(row->object())->file->path);
        rows << item;
    }
    // Even with nothing removed the later steps look again, as the user asked.
    model().files.remove_files(paths);
    // Deleting an item takes it out of the tree, together with the marker rows below it.
    qDeleteAll(rows);
    updateRemoveButton();
    emit signalRefresh();
}

// Empties model and list together, so that no row outlives the file it stands for in the model.
// setValue() without an argument puts the counters back to their blank state.
void StepFiles::clear() {
    model().files.clear();
    tree->clear();
    for (auto& [key, label] : labels) label->setValue();
    updateRemoveButton();
}

void StepFiles::enterIdle() {
    frame->setEnabled(true);
    overlay->hide();
    // Going on needs at least one loaded file. This is judged anew on every entry, so removing the
    // last file closes Next again.
    footer()->next->setEnabled(!model().files.data.files.empty());
    bar()->setStatus(StepProgressBar::Status::Active);
    refreshContents();
}

void StepFiles::enterBusy() {
    // The scan starts first: the page's changes below (the overlay's first
    // paint among them) take a few milliseconds it need not wait for.
    worker->start();
    // Disabling the frame disables its buttons and list as well and stops drops, so the files
    // cannot be changed from the page during the scan.
    frame->setEnabled(false);
    overlay->show();
    // Both widgets share the same area, so the overlay has to be brought to the front to cover the
    // list.
    overlay->raise();
    footer()->setMode(NavigationFooter::Mode::Wait);
    bar()->setStatus(StepProgressBar::Status::Ongoing);
    spinner->start();
}

void StepFiles::exitBusy() {
    spinner->stop();
    // The scan's thread has ended (busy is left on its end or after it); what
    // a cancelled scan found is dropped, and "Cancelling…" goes.
    model().files.discard_batch();
    showHeader();
    using Mode = NavigationFooter::Mode;
    // Gives the footer back the mode that suits the step's place: with no next step it is Final,
    // with neighbours on both sides Middle, and with a next step alone First.
    footer()->setMode(!nextState ? Mode::Final : prevState ? Mode::Middle : Mode::First);
}

// Brings a finished scan into the list, then reports the files that could not be read. Both can
// happen in one import: of three files with one bad, two get rows and the third is named in the
// message.
void StepFiles::onDone() {
    const std::vector<workflow::FilePtr> taken = model().take_in();
    QList<QTreeWidgetItem*> stale;
    for (const workflow::FilePtr& file : taken)
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            auto* row = static_cast<ModelItem*>(tree->topLevelItem(i));
            // A file imported again replaces its old row. Matches are gathered first and deleted
            // after the loops, since deleting at once would shift the indexes being walked.
            if (std::static_pointer_cast<FileObject>(row->object())->file->path == file->path) stale << row;
        }
    qDeleteAll(stale);
    for (const workflow::FilePtr& file : taken) {
        addFileRow(file);
        qCInfo(logFiles).noquote() << "Loaded" << QString::fromStdString(file->path.string());
    }
    // Sent before the message, so the overlay does not wait for the user to close it.
    emit signalDone();
    // The good files are in; every one that is not is listed with its reason.
    const std::vector<workflow::ImportFailure> failures = std::move(model().files.failures);
    // A vector that was moved from has no promised content; clearing it makes sure the next import
    // does not report these failures again.
    model().files.failures.clear();
    if (failures.empty()) return;
    QStringList lines;
    for (const workflow::ImportFailure& f : failures) {
        const QString message = QString::fromStdString(exception_message(f.error));
        const QString path = QString::fromStdString(f.path.string());
        // A single failure shows its message as it is. With two or more, "cannot read" becomes
        // "path: cannot read", unless the message names the path already.
        lines << (failures.size() == 1 || message.contains(path) ? message : path + QStringLiteral(": ") + message);
    }
    showCritical(widget, QStringLiteral("Import failed:"), lines.join(QLatin1Char('\n')));
}

// Nothing from a failed scan is loaded, while rows from earlier imports stay.
void StepFiles::onFail(std::exception_ptr error) {
    model().files.discard_batch();
    emit signalDone();
    showCritical(widget, QStringLiteral("Import failed:"), QString::fromStdString(exception_message(error)));
}

void StepFiles::addFileRow(const workflow::FilePtr& file) {
    // The cast picks the constructor that takes a tree, as a bare nullptr would fit more than one.
    // The row has no tree yet.
    auto* row = new ModelItem(static_cast<QTreeWidget*>(nullptr), std::make_shared<FileObject>(file), kFields);
    QFont bold = row->font(0);
    bold.setBold(true);
    row->setFont(0, bold);
    for (const auto& [name, charset] : file->charsets)
        new ModelItem(row, std::make_shared<CharsetObject>(charset), kFields);
    // Built off the tree, the row and its markers go in at once.
    tree->addTopLevelItem(row);
}

void StepFiles::refreshContents() {
    // Counted from what is loaded: 0 once the last file is removed.
    const workflow::FilesSummary s = model().files.summary();
    labels["files"]->setValue(QVariant::fromValue<qulonglong>(s.files));
    labels["markers"]->setValue(QVariant::fromValue<qulonglong>(s.markers));
    labels["samples"]->setValue(QVariant::fromValue<qulonglong>(s.samples));
    labels["nucleotides"]->setValue(QVariant::fromValue<qulonglong>(s.nucleotides));
    // Done after the counters on each entry to idle, so the columns fit rows just added or
    // removed.
    tree->resizeColumnsToContents();
}

// One selected file row is enough, even among marker rows: handleRemove() skips the markers by the
// same test.
void StepFiles::updateRemoveButton() {
    bool file = false;
    for (QTreeWidgetItem* item : tree->selectedItems()) file = file || !item->parent();
    removeButton->setEnabled(file);
}

}  // namespace seqloom
