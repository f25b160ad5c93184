/*
 * Tests how the wizard's state machine walks through its steps, using a real header, bar, page
 * stack and footer. A plain step has one page and no work, while a computing step has inner edit,
 * wait, done and fail states and runs work() on a worker thread. Moves made by navigate() or a
 * footer button are complete when the call returns and are checked at once; what the worker causes
 * is polled with the WAIT macros.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QFontDatabase>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QTest>
#include <QVBoxLayout>

#include "common/text_stream.hpp"
#include "core/error.hpp"
#include "gui/step_state_machine.hpp"
#include "gui/step_tri_state.hpp"
#include "gui/steps/wait.hpp"
#include "../common/wait.hpp"

namespace seqloom {
namespace {

using Mode = NavigationFooter::Mode;
using Status = StepProgressBar::Status;
using A = NavigateAction;

class Plain : public StepState {
public:
    using StepState::StepState;
    int clears = 0;
    void clear() override { ++clears; }
};

// A computing step whose hooks answer as the test says and count their calls.
class Tri : public StepTriState {
public:
    using StepTriState::StepTriState;

    // Loop leaves the switch for the base work(), which runs until it is cancelled.
    enum class Work { Return, Throw, Loop };
    Work mode = Work::Return;
    // The defaults let the step show its page, run its work and accept the filters; a test flips
    // the answer it is about. all and wait skip parts of the step, the others permit a move.
    bool all = false, wait = false, next = true, skip = true, back = true, cancelOk = true;
    int dones = 0, fails = 0, cancels = 0;
    bool waitingWhenDone = false;
    QString trace;
    std::exception_ptr cancelled;

    QVariant work() override {
        switch (mode) {
            case Work::Return: return 42;
            case Work::Throw: throw ValueError("bad input");
            case Work::Loop: break;
        }
        return StepTriState::work();
    }
    void onDone(const QVariant&) override {
        ++dones;
        // Asks the machine which state is active at the moment of the hook, since by the time the
        // test looks the machine has left wait.
        waitingWhenDone = machine()->configuration().contains(states.at("wait"));
    }
    void onFail(std::exception_ptr, const QString& t) override {
        ++fails;
        trace = t;
    }
    void onCancel(std::exception_ptr e) override {
        ++cancels;
        cancelled = e;
    }
    bool skipAll() override { return all; }
    bool skipWait() override { return wait; }
    bool filterNext(const NavigateEvent&) override { return next; }
    bool filterSkip(const NavigateEvent&) override { return skip; }
    bool filterBack(const NavigateEvent&) override { return back; }
    bool filterCancel(const NavigateEvent&) override { return cancelOk; }
};

// The main window's frame without the window: header, bar, page stack, footer.
class Machine : public testing::Test {
protected:
    void SetUp() override { build(); }
    // A fresh frame and machine; the previous ones go with their window.
    void build() {
        // Pointers to the former header, footer, machine or steps must not be used after a
        // rebuild. The page record is emptied as well, so it speaks of the new frame only.
        shown.clear();
        window = std::make_unique<QWidget>();
        header = new Header;
        bar = new StepProgressBar;
        footer = new NavigationFooter;
        body = new QStackedLayout;
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(header);
        layout->addLayout(body);
        layout->addWidget(footer);
        machine = new StepStateMachine(window.get(), bar, header, footer, body);
        QObject::connect(body, &QStackedLayout::currentChanged, [this](int i) { shown.push_back(body->widget(i)); });
    }
    void start() {
        window->show();
        // start() only schedules the start, so the wait runs the event loop until the machine is
        // under way. Steps and transitions are added before this call.
        QSignalSpy started(machine, &QStateMachine::started);
        machine->start();
        ASSERT_TRUE(started.wait(5000));
    }
    // The configuration holds active inner states together with their parents, so for a computing
    // step this is true in whichever inner state it is.
    bool in(QAbstractState* state) const { return machine->configuration().contains(state); }
    QAbstractState* sub(Tri* step, const char* name) const { return step->states.at(name); }

    std::unique_ptr<QWidget> window;
    Header* header;
    StepProgressBar* bar;
    NavigationFooter* footer;
    QStackedLayout* body;
    StepStateMachine* machine;
    std::vector<QWidget*> shown;
};

TEST_F(Machine, PlainStepsMoveWithNextAndBackAndOnlyTheLastExits) {
    auto* a = machine->addStep<Plain>("a", QString("A"));
    auto* b = machine->addStep<Plain>("b");
    auto* c = machine->addStep<Plain>("c");
    EXPECT_EQ(machine->initialState(), a);
    // The machine's own final state comes before the steps in states(), so a position there is not
    // a step number. The bar does count from the first step: a is steps[0]. A step added without a
    // text shows its key.
    EXPECT_EQ(machine->states().front().first, "final");
    EXPECT_EQ(machine->state("b"), b);
    EXPECT_EQ(bar->steps[0].text, "A");
    EXPECT_EQ(bar->steps[1].text, "b");
    start();
    EXPECT_EQ(footer->mode(), Mode::First);
    EXPECT_EQ(body->currentWidget(), a->widget);

    // Actions without a target are consumed: nothing moves.
    machine->navigate(A::Back);
    machine->navigate(A::Exit);
    EXPECT_TRUE(in(a));
    footer->next->click();
    EXPECT_TRUE(in(b));
    EXPECT_EQ(footer->mode(), Mode::Middle);
    EXPECT_EQ(bar->active, 1);
    machine->navigate(A::Exit);
    EXPECT_TRUE(in(b));
    machine->navigate(A::Next);
    EXPECT_TRUE(in(c));
    EXPECT_EQ(footer->mode(), Mode::Final);
    machine->navigate(A::Next);
    EXPECT_TRUE(in(c));

    // Back into a middle step puts the focus on Back.
    footer->back->click();
    EXPECT_TRUE(in(b));
    EXPECT_EQ(window->focusWidget(), footer->back);
    machine->navigate(A::Next);

    // The machine finishes within the click, so the spy is made first and its count needs no wait.
    QSignalSpy finished(machine, &QStateMachine::finished);
    footer->exit->click();
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(Machine, NewClearsEveryStepBeforeEnteringItsTarget) {
    auto* a = machine->addStep<Plain>("a");
    auto* t = machine->addStep<Tri>("t");
    auto* c = machine->addStep<Plain>("c");
    auto* toStart = machine->navigateTransitionClear();
    toStart->setTargetState(a);
    c->addTransition(toStart);
    // Starting on c, the step that carries the New transition, spares the way there. The target a
    // is cleared too, although it has not been entered before.
    machine->setInitialState(c);
    start();
    machine->navigate(A::New);
    EXPECT_TRUE(in(a));
    EXPECT_EQ(a->clears, 1);
    EXPECT_EQ(c->clears, 1);
    (void)t;
}

TEST_F(Machine, StepThatSkipsAllIsPassedBothWaysWithoutItsPage) {
    auto* a = machine->addStep<Plain>("a");
    auto* s = machine->addStep<Tri>("s");
    auto* c = machine->addStep<Plain>("c");
    s->all = true;
    QSignalSpy workerStarted(s->worker, &QThread::started);
    start();
    machine->navigate(A::Next);
    EXPECT_TRUE(in(c));
    EXPECT_EQ(footer->mode(), Mode::Final);
    EXPECT_EQ(bar->active, 2);
    machine->navigate(A::Back);
    EXPECT_TRUE(in(a));
    EXPECT_EQ(footer->mode(), Mode::First);
    // The page must not appear even for a moment, which a look at the current page after the move
    // would miss.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), s->widget), 0);
    EXPECT_EQ(workerStarted.count(), 0);
}

TEST_F(Machine, NextInEditFollowsTheNextFilter) {
    struct Case {
        const char* name;
        bool skipWait, filterSkip, filterNext;
        const char* lands;  // "edit", "wait" or "after"
    };
    // The answer of skipWait picks the filter. When it is false, filterNext decides between wait
    // and edit; when it is true, filterSkip decides between the following step and edit. In the
    // third case filterNext would allow the move, and the step still stays in edit.
    const Case cases[] = {
        {"work", false, true, true, "wait"},
        {"next refused", false, true, false, "edit"},
        {"skip refused", true, false, true, "edit"},
        {"skip accepted", true, true, true, "after"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new machine for each case keeps the former position, footer mode and worker out of
        // this one.
        build();
        machine->addStep<Plain>("a");
        auto* t = machine->addStep<Tri>("t");
        auto* after = machine->addStep<Plain>("after");
        // Looping work keeps the first case in wait while it is examined.
        t->mode = Tri::Work::Loop;
        t->wait = c.skipWait;
        t->skip = c.filterSkip;
        t->next = c.filterNext;
        QSignalSpy workerStarted(t->worker, &QThread::started);
        start();
        machine->navigate(A::Next);
        ASSERT_TRUE(in(sub(t, "edit")));
        const Mode footerBefore = footer->mode();
        machine->navigate(A::Next);
        const std::string lands = c.lands;
        EXPECT_EQ(in(sub(t, "edit")), lands == "edit");
        EXPECT_EQ(in(sub(t, "wait")), lands == "wait");
        EXPECT_EQ(in(after), lands == "after");
        if (lands == "edit") {
            EXPECT_EQ(footer->mode(), footerBefore);
        }
        if (lands == "wait") {
            EXPECT_EQ(footer->mode(), Mode::Wait);
            EXPECT_TRUE(bar->animating());
            // The thread may have started before the wait begins, and wait() sees only new
            // signals, so the count is tried first.
            ASSERT_TRUE(workerStarted.count() == 1 || workerStarted.wait(5000));
            // Looping work does not end by itself and must be told to stop before the next build()
            // replaces the frame.
            machine->stopWork();
        } else {
            EXPECT_EQ(workerStarted.count(), 0);
        }
    }
}

TEST_F(Machine, WorkThatReturnsLandsInDoneAndBackReturnsToEdit) {
    machine->addStep<Plain>("a");
    auto* t = machine->addStep<Tri>("t");
    auto* after = machine->addStep<Plain>("after");
    start();
    machine->navigate(A::Next);
    machine->navigate(A::Next);
    WAIT_TRUE(in(sub(t, "done")));
    EXPECT_EQ(t->dones, 1);
    EXPECT_TRUE(t->waitingWhenDone);  // onDone runs before the move
    EXPECT_EQ(static_cast<StepTriStateDone*>(sub(t, "done"))->result, QVariant(42));
    EXPECT_EQ(footer->mode(), Mode::Middle);
    EXPECT_EQ(bar->steps[1].status, Status::Complete);
    EXPECT_FALSE(bar->animating());
    // Entering done and the end of waiting are separate events, so both are awaited before going
    // back.
    WAIT_TRUE(!machine->waiting);

    footer->back->click();
    EXPECT_TRUE(in(sub(t, "edit")));
    EXPECT_EQ(footer->mode(), Mode::Middle);
    EXPECT_EQ(window->focusWidget(), footer->back);
    EXPECT_EQ(bar->steps[1].status, Status::Active);

    machine->navigate(A::Next);
    WAIT_TRUE(in(sub(t, "done")));
    machine->navigate(A::Next);
    EXPECT_TRUE(in(after));
}

TEST_F(Machine, WorkThatFailsLandsInFailWithItsTrace) {
    machine->addStep<Plain>("a");
    auto* t = machine->addStep<Tri>("t");
    machine->addStep<Plain>("after");
    t->mode = Tri::Work::Throw;
    start();
    machine->navigate(A::Next);
    machine->navigate(A::Next);
    WAIT_TRUE(in(sub(t, "fail")));
    EXPECT_EQ(t->fails, 1);
    EXPECT_TRUE(t->trace.endsWith("ValueError: bad input") || t->trace.contains("ValueError: bad input"));
    EXPECT_TRUE(static_cast<StepTriStateFail*>(sub(t, "fail"))->exception);
    EXPECT_EQ(footer->mode(), Mode::Error);
    EXPECT_EQ(bar->steps[1].status, Status::Failed);
    machine->navigate(A::Next);  // Next leads nowhere from fail
    EXPECT_TRUE(in(sub(t, "fail")));
    machine->navigate(A::Back);
    EXPECT_TRUE(in(sub(t, "edit")));
}

TEST_F(Machine, CancelWhileWorkingAsksTheStep) {
    machine->addStep<Plain>("a");
    auto* t = machine->addStep<Tri>("t");
    t->mode = Tri::Work::Loop;
    t->cancelOk = false;
    start();
    machine->navigate(A::Next);
    machine->navigate(A::Next);
    WAIT_TRUE(machine->waiting);

    // Refused: the work goes on, the footer stays in Wait.
    EXPECT_FALSE(machine->cancel());
    EXPECT_TRUE(in(sub(t, "wait")));
    EXPECT_TRUE(t->worker->isRunning());
    EXPECT_EQ(footer->mode(), Mode::Wait);

    // Accepted: the work is asked to stop, and the page goes back to edit once
    // its thread has ended, never before.
    t->cancelOk = true;
    // Both observers are attached before the cancel. The check in the second runs at the moment of
    // entry; testing the thread only afterwards could not show the order.
    QSignalSpy entered(sub(t, "edit"), &QState::entered);
    QObject::connect(sub(t, "edit"), &QState::entered, t, [t] { EXPECT_FALSE(t->worker->isRunning()); });
    EXPECT_FALSE(machine->cancel());
    WAIT_TRUE(in(sub(t, "edit")));
    EXPECT_EQ(entered.count(), 1);
    EXPECT_FALSE(t->worker->isRunning());
    WAIT_EQ(t->cancels, 1);
    EXPECT_EQ(exception_type_name(t->cancelled), "CancelledError");
    WAIT_TRUE(!machine->waiting);

    // With nothing running, cancel() lets the window close and posts nothing.
    QSignalSpy posted(machine, &StepStateMachine::navigateSignal);
    EXPECT_TRUE(machine->cancel());
    EXPECT_EQ(posted.count(), 0);
}

TEST_F(Machine, TimeStampsOnlyGrow) {
    auto* a = machine->addStep<Plain>("a");
    auto* b = machine->addStep<Plain>("b");
    // -1 marks a step that was never stamped. timestamp_next() and timestamp_set() draw from one
    // counter of the machine: three calls give 0, 1 and 2, so b gets 3 and a gets 4, whatever the
    // order of the steps.
    EXPECT_EQ(a->timestamp_get(), -1);
    EXPECT_EQ(machine->timestamp_next(), 0);
    EXPECT_EQ(machine->timestamp_next(), 1);
    EXPECT_EQ(machine->timestamp_next(), 2);
    EXPECT_EQ(b->timestamp_set(), 3);
    EXPECT_EQ(a->timestamp_set(), 4);
    EXPECT_GT(a->timestamp_get(), b->timestamp_get());
}

// A null event and one of another type are both read as carrying no action.
TEST(NavigateEvent, OnlySignalEventsCarryAnAction) {
    QEvent plain(QEvent::None);
    EXPECT_FALSE(NavigateEvent(&plain).action());
    EXPECT_FALSE(NavigateEvent(nullptr).action());
}

// A step whose progress page is the real one, writing to its log.
class Logged : public Tri {
public:
    using Tri::Tri;
    StepWaitBar* page() const { return static_cast<StepWaitBar*>(states.at("wait")); }
    // Log and progress are sent from the worker thread and reach the page later, so the test polls
    // for them. The update comes before the throw, which leaves 5 of 10 on the page after a
    // failure.
    QVariant work() override {
        page()->logio->write("working\n");
        update({5, 10, QString("half")});
        if (mode == Work::Throw) throw ValueError("bad input");
        return {};
    }

protected:
    // Building this type here is what makes the cast in page() valid.
    StepSubState* makeWait() override { return new StepWaitBar(this); }
};

TEST_F(Machine, ProgressPageShowsTheLastRunAndGreysAfterAFailure) {
    machine->addStep<Plain>("a");
    auto* t = machine->addStep<Logged>("t");
    start();
    StepWaitBar* page = t->page();
    EXPECT_EQ(page->description, "Please wait...");
    EXPECT_EQ(page->progress->label->text(), "No task");
    EXPECT_EQ(page->logger->font().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());

    t->mode = Tri::Work::Throw;
    machine->navigate(A::Next);
    machine->navigate(A::Next);
    EXPECT_EQ(header->labelDescription()->text(), "Please wait...");
    WAIT_TRUE(in(sub(t, "fail")));
    WAIT_EQ(page->progress->label->text(), QString("half"));
    EXPECT_EQ(page->progress->bar->value(), 5);
    EXPECT_EQ(page->progress->bar->maximum(), 10);
    // The bar is greyed after a failure but keeps its last value.
    EXPECT_FALSE(page->progress->bar->isEnabled());
    EXPECT_EQ(body->currentWidget(), t->widget);
    WAIT_EQ(page->logger->toPlainText(), QString("working\n"));

    // A text alone leaves value and maximum.
    page->update({}, {{"text", "only text"}});
    EXPECT_EQ(page->progress->label->text(), "only text");
    EXPECT_EQ(page->progress->bar->value(), 5);

    t->mode = Tri::Work::Return;
    machine->navigate(A::Back);
    machine->navigate(A::Next);
    // A new run enables the bar again, and the log starts afresh: after two runs it holds the line
    // once, not twice.
    EXPECT_TRUE(page->progress->bar->isEnabled());
    WAIT_TRUE(in(sub(t, "done")));
    EXPECT_TRUE(page->progress->bar->isEnabled());
    WAIT_EQ(page->logger->toPlainText(), QString("working\n"));
}

}  // namespace
}  // namespace seqloom
