/*
 * Checks the step bar on its own: statuses and connecting lines, positions worked out from text
 * widths and weights, and an animation that stays within the bar. Activating a step by key or
 * index completes the ones before it, and setStatus then changes the current one. The row() helper
 * turns the result into a short string for comparison. Hidden steps are left out of that string
 * but still count in the active index.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QTest>
#include <QVBoxLayout>

#include "gui/step_progress_bar.hpp"
#include "../common/wait.hpp"

namespace seqloom {
namespace {

using Status = StepProgressBar::Status;

// The wizard's steps: About, the second align step and Done are hidden.
void addWizardSteps(StepProgressBar& bar) {
    // The arguments are key, text, weight and visibility. Three of the eight steps are hidden, so
    // the bar shows five steps with four lines between them.
    bar.addStep("about", "About", 1, false);
    bar.addStep("input", "Files");
    bar.addStep("filter", "Markers");
    bar.addStep("align_options", "Align");
    bar.addStep("align_sets", "", 1, false);
    bar.addStep("codons", "Codons");
    bar.addStep("export", "Export");
    bar.addStep("done", "Done", 1, false);
}

// One letter per visible step: M milestone, P pending, A active, C complete,
// F failed, O ongoing; and one per line: - plain, = complete.
std::string row(const StepProgressBar& bar) {
    // The letter is looked up by the numeric value of the status, so "PMCAFO" must follow the
    // order of the enumerators, not that of the legend above. Reordering Status means reordering
    // this string.
    std::string out;
    for (const auto& step : bar.steps) {
        if (!step.visible) continue;
        out += "PMCAFO"[static_cast<int>(step.status)];
    }
    out += ' ';
    for (bool complete : bar.completeLines()) out += complete ? '=' : '-';
    return out;
}

TEST(StepProgressBar, StatusesAndLinesFollowTheCurrentStep) {
    StepProgressBar bar;
    addWizardSteps(bar);
    bar.resize(600, 60);
    // A hidden step lends its place to the visible step before it: align_sets gives the same row
    // as align_options. About has none before it, so nothing is active, and at Done the whole row
    // is complete.
    const std::pair<const char*, const char*> cases[] = {
        {"about", "MPPPM ----"},  {"input", "APPPM ----"},         {"filter", "CAPPM =---"},
        {"align_options", "CCAPM ==--"}, {"align_sets", "CCAPM ==--"}, {"codons", "CCCAM ===-"},
        {"export", "CCCCA ===="}, {"done", "CCCCC ===="},
    };
    for (const auto& [key, expected] : cases) {
        bar.activateKey(QString(key));
        bar.placeSteps();
        EXPECT_EQ(row(bar), expected) << key;
    }
    // Going back undoes the check marks after the new current step.
    bar.activateKey(QString("filter"));
    bar.placeSteps();
    EXPECT_EQ(row(bar), "CAPPM =---");
}

TEST(StepProgressBar, StatusOfTheCurrentStepAndItsEdges) {
    StepProgressBar bar;
    addWizardSteps(bar);
    bar.resize(600, 60);

    bar.activateKey(QString("align_sets"));  // hidden: Align stands for it
    bar.setStatus(Status::Failed);
    bar.placeSteps();
    EXPECT_EQ(row(bar), "CCFPM ==--");

    // On the hidden last step nothing changes any more.
    bar.activateKey(QString("done"));
    bar.setStatus(Status::Failed);
    bar.placeSteps();
    EXPECT_EQ(row(bar), "CCCCC ====");

    // Out of range is clamped: past the end everything is complete, before
    // the start nothing is.
    bar.activateIndex(100);
    // Eight steps have indices 0 to 7, so 100 is cut to 8, one past the end, and -5 below becomes
    // -1, the value for no active step.
    EXPECT_EQ(bar.active, 8);
    bar.placeSteps();
    EXPECT_EQ(row(bar), "CCCCC ====");
    bar.activateIndex(-5);
    EXPECT_EQ(bar.active, -1);
    bar.placeSteps();
    EXPECT_EQ(row(bar), "MPPPM ----");
    bar.activateKey(std::nullopt);
    EXPECT_EQ(bar.active, -1);
}

TEST(StepProgressBar, SpinsOnlyWhileOngoing) {
    StepProgressBar bar;
    addWizardSteps(bar);
    bar.activateKey(QString("filter"));
    bar.setStatus(Status::Ongoing);
    EXPECT_TRUE(bar.animating());
    bar.setStatus(Status::Complete);
    EXPECT_FALSE(bar.animating());
    bar.setStatus(Status::Ongoing);
    bar.activateKey(QString("align_options"));  // a new step starts still
    EXPECT_FALSE(bar.animating());
    bar.setStatus(Status::Ongoing);
    bar.activateKey(QString("done"));
    EXPECT_FALSE(bar.animating());
}

TEST(StepProgressBar, SizeFollowsTextsAndFont) {
    StepProgressBar bar;
    addWizardSteps(bar);
    int texts = 0;
    for (const auto& step : bar.steps)
        if (step.visible) texts += bar.fontMetrics().horizontalAdvance(step.text);
    // Five visible steps need six paddings, one at each end and four between neighbours. Hidden
    // steps add neither text nor padding.
    EXPECT_EQ(bar.minimumWidth(), texts + StepProgressBar::textPadding * 6);
    EXPECT_EQ(bar.minimumHeight(), bar.fontMetrics().height() + 32);
    EXPECT_EQ(bar.sizeHint(), QSize(bar.minimumWidth(), bar.minimumHeight()));

    const int before = bar.minimumWidth();
    QFont big = bar.font();
    big.setPixelSize(40);
    bar.setFont(big);
    EXPECT_GT(bar.minimumWidth(), before);
    EXPECT_EQ(bar.steps[1].width, QFontMetrics(big).horizontalAdvance("Files"));
}

TEST(StepProgressBar, SpareWidthIsSharedByWeightAfterEachStepButTheLast) {
    StepProgressBar bar;
    bar.addStep("a", "step", 1);
    bar.addStep("b", "step", 3);
    bar.addStep("c", "step", 5);  // the last step's weight takes no share
    // With 400 spare pixels and weights 1 and 3 before the last step, one share is 400 / 4 = 100.
    // The second step moves right by 100 and the third by 100 + 300 = 400. pos is the centre of
    // the text, hence the half widths below.
    bar.resize(bar.minimumWidth() + 400, 60);
    bar.placeSteps();
    const int w = bar.steps[0].width;
    const int p = StepProgressBar::textPadding;
    EXPECT_EQ(bar.steps[0].pos, p + w / 2);
    EXPECT_EQ(bar.steps[1].pos, static_cast<int>(2 * p + 1.5 * w + 100));
    EXPECT_EQ(bar.steps[2].pos, static_cast<int>(3 * p + 2.5 * w + 400));

    // One visible step has nothing to share with.
    StepProgressBar single;
    single.addStep("a", "aaaa");
    single.resize(500, 60);
    single.placeSteps();
    EXPECT_EQ(single.steps[0].pos, p + single.steps[0].width / 2);
}

class PaintCounter : public QObject {
public:
    int paints = 0;
    // Returning false lets the watched widget handle the event as usual.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

TEST(StepProgressBar, AnimationRepaintsTheBarAlone) {
    QWidget window;
    auto* around = new QWidget;  // stands for the header the bar sits in
    auto* bar = new StepProgressBar(around);
    (new QVBoxLayout(around))->addWidget(bar);
    auto* sibling = new QWidget;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(around);
    layout->addWidget(sibling);
    addWizardSteps(*bar);
    bar->activateKey(QString("input"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Paints caused by showing the window are flushed here, before the counters are installed, so
    // that they are not counted against the neighbours.
    QApplication::processEvents();

    PaintCounter onBar, onAround, onWindow, onSibling;
    bar->installEventFilter(&onBar);
    around->installEventFilter(&onAround);
    window.installEventFilter(&onWindow);
    sibling->installEventFilter(&onSibling);
    bar->setStatus(Status::Ongoing);
    // Waiting for ten paints proves that the animation runs; without it the zero counts below
    // would hold for a still bar too.
    WAIT_TRUE(onBar.paints >= 10);
    EXPECT_EQ(onAround.paints, 0);
    EXPECT_EQ(onWindow.paints, 0);
    EXPECT_EQ(onSibling.paints, 0);
    bar->setStatus(Status::Complete);
}

}  // namespace
}  // namespace seqloom
