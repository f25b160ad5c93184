/*
 * Drives the whole wizard window as a user would: showing it, navigating, closing it and pressing
 * Escape. The tests first wait for the state machine to start, because the page and footer follow
 * its active state. A close has three outcomes here: a question on an ordinary page, a cancel
 * request while a step computes, and no question once the last step is reached.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

#include "../common/widgets/modal.hpp"
#include "common/widgets/theme.hpp"
#include "gui/main_window.hpp"
#include "gui/step_tri_state.hpp"
#include "gui/steps/about.hpp"
#include "../common/wait.hpp"

namespace seqloom {
namespace {

// Arms a one-time answer for the next message box. Call it before the action that opens the box,
// because that action does not return until the box has been answered.
void onNextBox(std::function<void(QMessageBox*)> action) { testing_modal::onNextModal<QMessageBox>(action); }

// QStateMachine starts asynchronously, so the event loop has to run first. The early return
// matters: a machine that already runs does not emit started again, and the wait would time out
// after 5000 ms. A failed assertion here leaves only this helper, so the calling test goes on.
void waitStarted(Main& window) {
    if (window.machine->isRunning()) return;
    QSignalSpy started(window.machine, &QStateMachine::started);
    ASSERT_TRUE(started.wait(5000));
}

TEST(Main, OpensOnTheAboutPageInItsFrame) {
    Main window;
    window.show();
    waitStarted(window);
    EXPECT_EQ(window.windowTitle(), "Seqloom");
    EXPECT_EQ(window.size(), QSize(860, 600));
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), theme::red);
    EXPECT_FALSE(window.header->logoTool().isNull());
    EXPECT_FALSE(window.header->logoProject().isNull());
    EXPECT_FALSE(window.windowIcon().isNull());
    EXPECT_EQ(window.header->labelTool()->text(), "Seqloom");
    EXPECT_EQ(window.header->labelDescription()->text(), "Sequence alignment file manipulation");
    EXPECT_TRUE(window.header->labelTask()->isHidden());

    auto* about = qobject_cast<StepAbout*>(window.machine->state("about"));
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(window.machine->configuration().contains(about));
    EXPECT_EQ(window.body->currentWidget(), about->widget);
    // The About page shows both pages of text, read from the data folder.
    const auto labels = about->widget->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_TRUE(labels[0]->text().contains("MAFFT"));
    EXPECT_TRUE(labels[1]->text().contains("doi.org/10.1093/molbev/mst010"));
    // The bar lists the whole road; on About nothing is highlighted yet.
    EXPECT_EQ(window.bar->getVisibleActiveStep(), -1);
    EXPECT_EQ(window.bar->steps[1].text, "Files");
    EXPECT_EQ(window.bar->steps[1].status, StepProgressBar::Status::Milestone);
    EXPECT_EQ(window.bar->steps[6].status, StepProgressBar::Status::Milestone);
    // The bar sits in the header's free area.
    EXPECT_TRUE(window.header->widget()->isAncestorOf(window.bar));
}

TEST(Main, ClosingAsksAndNoKeepsTheWindow) {
    Main window;
    window.show();
    waitStarted(window);
    QString asked;
    onNextBox([&](QMessageBox* box) {
        asked = box->text();
        box->button(QMessageBox::No)->click();
    });
    window.close();
    EXPECT_EQ(asked, "Are you sure you want to quit?");
    EXPECT_TRUE(window.isVisible());

    onNextBox([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

TEST(Main, ExitEndsTheMachineAndClosesWithoutAsking) {
    // Exit is offered on the last step: here, About alone.
    Main window({}, {{"about", "About", 1, false, Main::add<StepAbout>}});
    window.show();
    waitStarted(window);
    ASSERT_FALSE(window.footer->exit->isHidden());
    // The spy has to exist before the click, because the machine finishes and the window closes
    // within it, with no wait in between.
    QSignalSpy finished(window.machine, &QStateMachine::finished);
    window.footer->exit->click();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(window.findChildren<QMessageBox*>().isEmpty());
}

// A computing step that runs until cancelled, or returns at once when told to.
class Working : public StepTriState {
public:
    using StepTriState::StepTriState;
    // Read by work() when a run begins, so it is set before the Next that starts the work.
    bool quick = false;
    int cancelAsked = 0;
    QVariant work() override { return quick ? QVariant(1) : StepTriState::work(); }
    bool filterCancel(const NavigateEvent&) override {
        ++cancelAsked;
        return true;
    }
};

TEST(Main, ClosingDuringWorkCancelsAndOnTheDonePageClosesAtOnce) {
    const std::vector<Main::StepEntry> steps{
        {"about", "About", 1, false, Main::add<StepAbout>},
        {"work", "Work", 1, true, Main::add<Working>},
        {"done", "Done", 1, false, Main::add<StepState>},
    };
    Main window({}, steps);
    window.show();
    waitStarted(window);
    auto* working = static_cast<Working*>(window.machine->state("work"));
    // The first Next leaves About for the edit state of the working step, the second starts its
    // work.
    window.machine->navigate(NavigateAction::Next);
    window.machine->navigate(NavigateAction::Next);
    WAIT_TRUE(window.machine->waiting);

    // While work runs a close is a cancel request to the step: no question.
    window.close();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(working->cancelAsked, 1);
    // The cancel is only a request, so the return to edit is waited for. The end of waiting is
    // awaited separately below, since a close made before it could be taken as another cancel
    // instead of asking.
    WAIT_TRUE(window.machine->configuration().contains(working->states.at("edit")));
    EXPECT_TRUE(window.findChildren<QMessageBox*>().isEmpty());
    WAIT_TRUE(!window.machine->waiting);

    // After the cancel, closing asks again.
    bool asked = false;
    onNextBox([&](QMessageBox* box) {
        asked = true;
        box->button(QMessageBox::No)->click();
    });
    window.close();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(window.isVisible());

    // On the Done page the window closes without a question.
    working->quick = true;
    window.machine->navigate(NavigateAction::Next);
    WAIT_TRUE(window.machine->configuration().contains(working->states.at("done")));
    // This leaves the done state inside the working step for the separate step whose key is also
    // done.
    window.machine->navigate(NavigateAction::Next);
    ASSERT_TRUE(window.machine->configuration().contains(window.machine->state("done")));
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(window.findChildren<QMessageBox*>().isEmpty());
}

}  // namespace
}  // namespace seqloom
