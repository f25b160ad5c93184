/*
 * Runs a step's work in a thread and leads the user through four substates: edit, wait, and then
 * done or fail. Entering wait starts the worker; its outcome is stored in the matching substate
 * and posted as a navigation action, which moves the machine on. Progress reported by the worker
 * is collected under a mutex and passed to the wait page at intervals. The page stack, the
 * substates, the worker and the transitions depend on each other, so setup creates them in exactly
 * that order.
 */
#include "gui/step_tri_state.hpp"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include "gui/step_state_machine.hpp"

namespace seqloom {

namespace {

// How often the work's progress is shown at most, in milliseconds.
constexpr qint64 kUpdateInterval = 50;

}  // namespace

// Takes the step's page stack as it is now, so the step must have run draw() before its substates
// are constructed.
StepTriStateEdit::StepTriStateEdit(StepTriState* step) : StepSubState(step->machine(), step, step->pageStack) {
    navMode = NavigationFooter::Mode::Middle;
    progStatus = StepProgressBar::Status::Active;
}

StepTriStateWait::StepTriStateWait(StepTriState* step)
    : StepSubState(step->machine(), step, step->pageStack), step_(step) {
    navMode = NavigationFooter::Mode::Wait;
    progStatus = StepProgressBar::Status::Ongoing;
}

// Ignores progress; a wait page that shows it overrides this.
void StepTriStateWait::update(const QVariantList&, const QVariantMap&) {}

// The worker is started on each entry, so coming back from edit runs the work again.
void StepTriStateWait::onEntry(QEvent* event) {
    step_->worker->start();
    StepSubState::onEntry(event);
}

void StepTriStateWait::onExit(QEvent* event) {
    // The work has ended: a Cancel leaves only once the stopped thread has
    // (StepStateMachine::cancelAfterStop).
    StepSubState::onExit(event);
}

StepTriStateDone::StepTriStateDone(StepTriState* step)
    : StepSubState(step->machine(), step, step->pageStack), step_(step) {
    navMode = NavigationFooter::Mode::Middle;
    progStatus = StepProgressBar::Status::Complete;
}

// Shares the wait page, so what the work left on it stays visible. The lookup throws if "wait" has
// not been added yet.
QWidget* StepTriStateDone::draw() { return step_->states.at("wait")->widget; }

StepTriStateFail::StepTriStateFail(StepTriState* step)
    : StepSubState(step->machine(), step, step->pageStack), step_(step) {
    navMode = NavigationFooter::Mode::Error;
    progStatus = StepProgressBar::Status::Failed;
}

QWidget* StepTriStateFail::draw() { return step_->states.at("wait")->widget; }

StepTriState::StepTriState(StepStateMachine* machine) : StepState(machine) {}

QWidget* StepTriState::draw() {
    auto* page = new QStackedWidget;
    page->setContentsMargins(0, 0, 0, 0);
    // A QStackedWidget lays out its pages with a QStackedLayout, which the substates need in order
    // to add and select pages.
    pageStack = qobject_cast<QStackedLayout*>(page->layout());
    return page;
}

// Calls the base of StepState, not StepState itself, whose setup would run cog() before the
// substates and the worker exist.
void StepTriState::setup() {
    StepSubState::setup();
    // The wait substate comes before done and fail, which show its page.
    setInitialState(addSubState("edit", makeEdit()));
    addSubState("wait", makeWait());
    addSubState("done", makeDone());
    addSubState("fail", makeFail());
    progStatus = StepProgressBar::Status::Active;
    prevState = nullptr;
    nextState = nullptr;
    // Before cog(): the Cancel move's filter watches the worker.
    worker = new WorkerThread([this] { return work(); }, this);
    cog();

    connect(worker, &WorkerThread::done, this, &StepTriState::handleDone);
    connect(worker, &WorkerThread::fail, this, &StepTriState::handleFail);
    connect(worker, &WorkerThread::cancel, this, [this](std::exception_ptr e) { onCancel(e); });
    if (auto* wait = qobject_cast<StepTriStateWait*>(states.at("wait")))
        connect(this, &StepTriState::updated, wait, &StepTriStateWait::update);
    machine()->installWorker(worker);
}

// The state is listed before its setup, so code run by setup can already find it by name.
StepSubState* StepTriState::addSubState(const QString& name, StepSubState* state) {
    states[name] = state;
    state->setup();
    return state;
}

// A null target is allowed: moves to neighbouring steps are built before the neighbours are known
// and aimed by setNextState() and setPrevState().
NavigateTransition* StepTriState::addSubTransition(const QString& name, NavigateAction action, QState* source,
                                                   QAbstractState* target, NavigateTransition::Filter filter) {
    auto* t = machine()->navigateTransition(action, std::move(filter));
    t->setTargetState(target);
    source->addTransition(t);
    transitions[name] = t;
    return t;
}

// Builds its own set in place of the plain step's, with no "next", "back" or "exit" entries. Back
// from done or fail returns to edit; only edit leads to the previous step.
void StepTriState::cog() {
    using A = NavigateAction;
    StepSubState* edit = states.at("edit");
    StepSubState* wait = states.at("wait");
    StepSubState* done = states.at("done");
    StepSubState* fail = states.at("fail");
    transitions.clear();
    addSubTransition("editNext", A::Next, edit, wait, [this](const NavigateEvent& e) { return nextFilter(e); });
    addSubTransition("editSkip", A::Skip, edit, nextState);
    addSubTransition("waitFail", A::Fail, wait, fail);
    addSubTransition("waitDone", A::Done, wait, done);
    addSubTransition("waitCancel", A::Cancel, wait, edit,
                     machine()->cancelAfterStop(worker, [this](const NavigateEvent& e) { return filterCancel(e); }));
    addSubTransition("failBack", A::Back, fail, edit);
    addSubTransition("doneBack", A::Back, done, edit);
    addSubTransition("doneNext", A::Next, done, nextState);
    addSubTransition("editBack", A::Back, edit, prevState, [this](const NavigateEvent& e) { return filterBack(e); });
}

// Both ways forward, finishing the work and skipping it, must lead to the same step. Requires that
// cog() has run, since at() throws on a missing name.
void StepTriState::setNextState(StepState* state) {
    nextState = state;
    transitions.at("doneNext")->setTargetState(state);
    transitions.at("editSkip")->setTargetState(state);
}

void StepTriState::setPrevState(StepState* state) {
    prevState = state;
    transitions.at("editBack")->setTargetState(state);
}

void StepTriState::clear() {
    for (const char* name : {"edit", "wait", "done", "fail"}) states.at(name)->clear();
}

// Decides what Next does in edit. To bypass the work it refuses this move and posts Skip, which is
// handled after the current event and goes straight to the next step. A step passed over entirely
// skips without asking; one that only omits its work asks filterSkip() first.
bool StepTriState::nextFilter(const NavigateEvent& event) {
    if (skipAll()) {
        machine()->navigate(NavigateAction::Skip);
        return false;
    }
    if (skipWait()) {
        if (filterSkip(event)) machine()->navigate(NavigateAction::Skip);
        return false;
    }
    return filterNext(event);
}

void StepTriState::onEntry(QEvent* event) {
    // A step that is passed over sends the move on in the direction of travel;
    // its edit substate is still entered and the next step's entry replaces its
    // header, footer and progress settings at once.
    if (skipAll()) {
        if (const auto action = NavigateEvent(event).action()) {
            // Repeats the move that led here: Back leaves through editBack, Next reaches
            // nextFilter(), which turns it into Skip. An entry without an action, such as the
            // start of the machine, falls through to a normal entry.
            machine()->navigate(*action);
            return;
        }
    }
    enterStep(event);
}

// Default work: an event loop whose exit code is the outcome. 0 gives an empty result, -1 throws
// CancelledError and 2 throws FailedError.
QVariant StepTriState::work() {
    QEventLoop loop;
    const int code = loop.exec();
    if (code < 0) throw CancelledError(code);
    if (code > 0) throw FailedError(code);
    return {};
}

// May be called from the worker or from the interface thread. In the interface thread, pending
// values are sent first so that older ones cannot overwrite these. Positional values past the
// third are ignored.
void StepTriState::update(const QVariantList& values, const QVariantMap& named) {
    // Given in order (value, maximum, text) or by name; the names win.
    static const char* const positional[] = {"value", "maximum", "text"};
    QVariantMap all;
    for (qsizetype i = 0; i < values.size() && i < 3; ++i) all.insert(QLatin1String(positional[i]), values.at(i));
    for (auto it = named.begin(); it != named.end(); ++it) all.insert(it.key(), it.value());
    if (QThread::currentThread() == thread()) {
        flushUpdates();
        emit updated({}, all);
        return;
    }
    std::lock_guard lock(updateMutex_);
    // Merged by name with the latest value winning: 1, 2 and 3 reported before a flush show as 3,
    // while a text set once in between is kept.
    for (auto it = all.begin(); it != all.end(); ++it) pendingUpdate_.insert(it.key(), it.value());
    if (flushQueued_) return;
    flushQueued_ = true;
    // The timer has to be started in this object's thread, hence the queued call. If the last
    // flush was 20 ms ago it waits 30 ms more; the first update waits 0.
    QMetaObject::invokeMethod(
        this,
        [this] {
            const qint64 since = sinceFlush_.isValid() ? sinceFlush_.elapsed() : kUpdateInterval;
            QTimer::singleShot(static_cast<int>(std::max<qint64>(0, kUpdateInterval - since)), this,
                               [this] { flushUpdates(); });
        },
        Qt::QueuedConnection);
}

// Taking the values and clearing the flag under one lock means a later update queues a new flush,
// so none is lost. The signal is sent after unlocking, because a slot may call update(), which
// locks again. A timer firing after an early flush finds nothing and sends nothing.
void StepTriState::flushUpdates() {
    QVariantMap named;
    {
        std::lock_guard lock(updateMutex_);
        named.swap(pendingUpdate_);
        flushQueued_ = false;
    }
    sinceFlush_.start();
    if (!named.isEmpty()) emit updated({}, named);
}

void StepTriState::handleDone(const QVariant& result) {
    // Work that ended on its own after a stop was asked for goes back to edit
    // with the cancel, when its thread has ended.
    if (worker->stopRequested()) return;
    // Delivers the last progress now, before onDone(), instead of leaving it to a timer that may
    // fire after the page has moved on.
    flushUpdates();
    if (auto* wait = qobject_cast<StepTriStateWait*>(states.at("wait"))) wait->flush();
    onDone(result);
    // Result and exception are stored before the move is posted, since navigate() may handle it
    // before returning and the substate would then be entered with old data.
    if (auto* done = qobject_cast<StepTriStateDone*>(states.at("done"))) done->result = result;
    if (auto* fail = qobject_cast<StepTriStateFail*>(states.at("fail"))) fail->exception = nullptr;
    machine()->navigate(NavigateAction::Done);
}

// Mirror of handleDone(): it stores the exception and drops an earlier result, so at most one of
// the two describes the last run.
void StepTriState::handleFail(std::exception_ptr exception, const QString& trace) {
    if (worker->stopRequested()) return;
    flushUpdates();
    if (auto* wait = qobject_cast<StepTriStateWait*>(states.at("wait"))) wait->flush();
    onFail(exception, trace);
    if (auto* done = qobject_cast<StepTriStateDone*>(states.at("done"))) done->result.reset();
    if (auto* fail = qobject_cast<StepTriStateFail*>(states.at("fail"))) fail->exception = exception;
    machine()->navigate(NavigateAction::Fail);
}

}  // namespace seqloom
