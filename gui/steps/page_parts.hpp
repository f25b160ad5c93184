#pragma once
// Pieces the step pages share: the page with its explanatory label, a tree's
// header with its tooltips, the framed list block with its buttons, search
// box and counters, the edit page a step draws itself, and a message box
// shown through the main window.

#include <functional>

#include <QFrame>
#include <QList>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

#include "common/widgets/info_label.hpp"
#include "common/widgets/tree_widget.hpp"
#include "common/widgets/view_search_widget.hpp"
#include "gui/step_tri_state.hpp"
#include "library/workflow/concatenation.hpp"
#include "pipeline/run_hooks.hpp"

namespace seqloom {

// A page whose first row is `text`, word-wrapped; `layout` is where the rest goes.
QWidget* stepPage(const QString& text, QVBoxLayout*& layout);
// Columns, their headers and tooltips; the first `left_align` align left.
void setTreeHeader(TreeWidget* tree, const QStringList& labels, const QStringList& tips, int left_align);
// The list of the Markers and Align pages: one row per marker with its name,
// pending action, samples, nucleotides, missing share and uniformity; rows
// are selected in ranges and edited only through the page's own triggers.
TreeWidget* markerListTree();
// A counter shown below a list.
InfoLabel* listCounter(const QString& label, const QString& tip, const QVariant& start = QStringLiteral("-"));
// Fills a list page's frame: the controls, a stretch and the search box in a
// row above the tree, and the counters in a row below it.
void fillListFrame(QFrame* frame, const QList<QWidget*>& controls, ViewSearchWidget* search, TreeWidget* tree,
                   const QList<InfoLabel*>& counters);

// The values of a marker's row (Files, Markers and Align pages): "samples"
// (counted when the row is made), "nucleotides", "missing" and "uniform";
// a page adds its own "name" and second column.
class MarkerValues : public ItemObject {
public:
    explicit MarkerValues(workflow::CharsetPtr charset);
    bool has(const QString& field) const override;
    QVariant get(const QString& field) const override;
    void set(const QString&, const QVariant&) override {}

    workflow::CharsetPtr charset;
    std::size_t samples;

protected:
    // The page's own fields: the name as the page shows it and the second column.
    virtual QVariant name() const = 0;
    virtual QVariant second() const = 0;
    virtual QString secondField() const = 0;
};

// The edit substate of a step that draws its page itself.
class DrawnEdit : public StepTriStateEdit {
    Q_OBJECT

public:
    DrawnEdit(StepTriState* step, const QString& description, std::function<QWidget*()> draw);
    QWidget* draw() override { return draw_(); }

private:
    std::function<QWidget*()> draw_;
};
// A critical message box titled like the window of `page`, shown through the
// main window so that only one is open at a time.
void showCritical(QWidget* page, const QString& text, const QString& informative = {});

// Hooks for work on a WorkerThread, made on that thread: their check is its
// cancel. A page adds what it shows (progress, log) to them.
RunHooks worker_hooks();

}  // namespace seqloom
