/*
 * Links the steps into a chain, turns footer buttons into navigation signals that transitions
 * react to, and keeps track of the workers. Cancelling running work takes two rounds: the first
 * Cancel only requests the stop, and the thread's end posts a second one that is let through.
 */
#include "gui/step_state_machine.hpp"

namespace seqloom {

StepStateMachine::StepStateMachine(QObject* parent, StepProgressBar* bar, Header* header, NavigationFooter* footer,
                                   QStackedLayout* body)
    : QStateMachine(parent),
      bar(bar),
      header(header),
      footer(footer),
      body(body),
      run(std::make_shared<RunModel>()),
      final_(new QFinalState(this)) {
    // Qt needs the type registered to carry the action in a queued signal.
    qRegisterMetaType<NavigateAction>();
    states_.emplace_back(QStringLiteral("final"), final_);
    footer->setButtonActions({
        {"next", [this] { navigate(NavigateAction::Next); }},
        {"back", [this] { navigate(NavigateAction::Back); }},
        {"exit", [this] { navigate(NavigateAction::Exit); }},
        {"cancel", [this] { navigate(NavigateAction::Cancel); }},
        {"new", [this] { navigate(NavigateAction::New); }},
    });
}

// The step's name serves as its key both in the bar and in the list of states, so it must be set
// before this call. state() returns the first match, so a repeated name, or "final", would hide
// the later step.
void StepStateMachine::link(StepState* step, const QString& text, int weight, bool visible) {
    if (steps.empty()) {
        setInitialState(step);
    } else {
        StepState* last = steps.back();
        step->setPrevState(last);
        last->setNextState(step);
    }
    bar->addStep(step->name, text, weight, visible);
    states_.emplace_back(step->name, step);
    steps.push_back(step);
}

QAbstractState* StepStateMachine::state(const QString& name) const {
    for (const auto& [key, s] : states_)
        if (key == name) return s;
    return nullptr;
}

NavigateTransition* StepStateMachine::navigateTransition(NavigateAction action, NavigateTransition::Filter filter,
                                                         NavigateTransition::Effect effect) {
    return new NavigateTransition(this, action, std::move(filter), std::move(effect));
}

NavigateTransition* StepStateMachine::navigateTransitionClear() {
    return navigateTransition(NavigateAction::New, {}, [this] { clear(); });
}

// All workers are asked to stop before the first wait, so they wind down side by side. The
// pointers must still be valid here.
StepStateMachine::~StepStateMachine() {
    stopWork();
    for (WorkerThread* worker : workers_) worker->wait();
}

void StepStateMachine::installWorker(WorkerThread* worker) {
    workers_.push_back(worker);
    connect(worker, &QThread::started, this, [this] { waiting = true; });
    connect(worker, &QThread::finished, this, [this, worker] {
        // Cleared before Cancel is posted, so that cancel() no longer holds back a close while
        // that move is handled.
        waiting = false;
        if (worker->stopRequested()) navigate(NavigateAction::Cancel);
    });
}

void StepStateMachine::stopWork() {
    for (WorkerThread* worker : workers_) worker->stop();
}

// Lets the move through only when the thread is not running.
NavigateTransition::Filter StepStateMachine::cancelAfterStop(WorkerThread* worker, NavigateTransition::Filter ask) {
    return [this, worker, ask = std::move(ask)](const NavigateEvent& event) {
        if (!worker->isRunning()) return true;
        // While a stop is pending, further Cancels are refused without asking again.
        if (worker->stopRequested() || (ask && !ask(event))) return false;
        // The work may have ended while the question was open.
        if (!worker->isRunning()) return true;
        worker->stop();
        // Work stops at its next check: seconds at most, inside a large file
        // or an engine's run.
        header->showTask(std::nullopt, QStringLiteral("Cancelling…"));
        return false;
    };
}

bool StepStateMachine::cancel() {
    if (!waiting) return true;
    navigate(NavigateAction::Cancel);
    return false;
}

// Calls the steps from first to last; each resets its own data.
void StepStateMachine::clear() {
    for (StepState* step : steps) step->clear();
}

}  // namespace seqloom
