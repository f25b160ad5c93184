/*
 * Builds the widgets the list pages and step pages have in common and hands them back to the
 * caller, which wires them up. A page comes from stepPage() with its layout open for more rows,
 * and fillListFrame() arranges a tree, its controls, search box and counters that were made
 * beforehand. MarkerValues supplies the cells of a marker's row by field name, asking the subclass
 * for the name and the second column. showCritical() and worker_hooks() serve the running work:
 * one reports an error without blocking, the other gives it a way to notice a cancel.
 */
#include "gui/steps/page_parts.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>

#include "common/widgets/tool_dialog.hpp"
#include "common/worker_thread.hpp"

namespace seqloom {

QWidget* stepPage(const QString& text, QVBoxLayout*& layout) {
    auto* page = new QWidget;
    layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    layout->addWidget(label);
    return page;
}

// Tips are set by index and may be fewer than the labels; the remaining columns then get none from
// here.
void setTreeHeader(TreeWidget* tree, const QStringList& labels, const QStringList& tips, int left_align) {
    tree->setHeaderLabels(labels);
    tree->setColumnCount(static_cast<int>(labels.size()), left_align);
    for (int c = 0; c < tips.size(); ++c) tree->headerItem()->setToolTip(c, tips[c]);
}

TreeWidget* markerListTree() {
    auto* tree = new TreeWidget;
    tree->setIndentation(0);
    setTreeHeader(tree, {"Name", "Action", "Samples", "Nucleotides", "Missing", "Uniform"},
                  {"Gene name", "Pending action", "Total number of sequences",
                   "Total number of nucleotide characters", "Proportion of missing data",
                   "Are all sequences of the same length?"},
                  2);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return tree;
}

InfoLabel* listCounter(const QString& label, const QString& tip, const QVariant& start) {
    auto* counter = new InfoLabel(label, start);
    counter->setToolTip(tip);
    return counter;
}

// The stretch pushes the search box to the right edge, and the tree's factor of 1 gives it the
// spare height. Installing the outer layout on the frame makes the frame the parent of the widgets
// in both rows.
void fillListFrame(QFrame* frame, const QList<QWidget*>& controls, ViewSearchWidget* search, TreeWidget* tree,
                   const QList<InfoLabel*>& counters) {
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    for (QWidget* control : controls) top->addWidget(control);
    top->addStretch(1);
    top->addWidget(search);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    for (InfoLabel* counter : counters) bottom->addWidget(counter);
    bottom->addStretch(1);

    frame->setFrameShape(QFrame::StyledPanel);
    auto* inner = new QVBoxLayout(frame);
    inner->setContentsMargins(8, 8, 8, 8);
    inner->addLayout(top);
    inner->addWidget(tree, 1);
    inner->addLayout(bottom);
}

// The parameter is already moved from when the samples are counted, so the count goes through the
// member. This relies on charset being declared before samples.
MarkerValues::MarkerValues(workflow::CharsetPtr charset)
    : charset(std::move(charset)), samples(this->charset->sample_count()) {}

bool MarkerValues::has(const QString& field) const {
    return field == "name" || field == secondField() || field == "samples" || field == "nucleotides" ||
           field == "missing" || field == "uniform";
}

// Keep the field names in step with has(). The sample count is the one stored at construction,
// while nucleotides, missing and uniform are read from the charset on each call. An unknown field
// gives an invalid QVariant.
QVariant MarkerValues::get(const QString& field) const {
    if (field == "name") return name();
    if (field == secondField()) return second();
    if (field == "samples") return QVariant::fromValue<qulonglong>(samples);
    if (field == "nucleotides") return QVariant::fromValue<qulonglong>(charset->nucleotides());
    if (field == "missing") return charset->missing();
    if (field == "uniform") return QString::fromUtf8(workflow::uniformity_text(charset->uniform));
    return {};
}

DrawnEdit::DrawnEdit(StepTriState* step, const QString& text, std::function<QWidget*()> draw)
    : StepTriStateEdit(step), draw_(std::move(draw)) {
    description = text;
}

// Without a page the box has no parent and an empty title. open() returns at once, so the box
// lives on the heap and deletes itself when closed.
void showCritical(QWidget* page, const QString& text, const QString& informative) {
    QWidget* window = page ? page->window() : nullptr;
    auto* box = new QMessageBox(QMessageBox::Critical, window ? window->windowTitle() : QString(), text,
                                QMessageBox::Ok, window);
    if (!informative.isEmpty()) box->setInformativeText(informative);
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (auto* dialog = qobject_cast<ToolDialog*>(window))
        dialog->msgShow(box);
    else
        box->open();
}

RunHooks worker_hooks() {
    RunHooks hooks;
    hooks.check = WorkerThread::checker();
    return hooks;
}

}  // namespace seqloom
