/*
 * Gives each wizard state its page and, on entry, applies its header, footer and progress settings
 * to the widgets the machine holds. A plain step also picks its footer mode from its neighbours
 * and owns the transitions to them. Setup builds those transitions first, and linking the steps
 * aims them afterwards.
 */
#include "gui/step_state.hpp"

#include "gui/step_state_machine.hpp"

namespace seqloom {

StepSubState::StepSubState(StepStateMachine* machine, QState* parent, QStackedLayout* stack)
    : QState(parent), stack(stack), machine_(machine) {}

StepProgressBar* StepSubState::bar() const { return machine_->bar; }
Header* StepSubState::header() const { return machine_->header; }
NavigationFooter* StepSubState::footer() const { return machine_->footer; }

void StepSubState::setup() {
    widget = draw();
    // Done and fail substates show the wait substate's page, already in the stack.
    if (stack && widget && stack->indexOf(widget) < 0) stack->addWidget(widget);
    // Every state measures its texts once, so the header's text area ends up as
    // wide as the widest of the wizard and keeps its width while the user moves.
    if (title || description) {
        header()->showTask(title, description);
        header()->updateLabelWidth();
    }
}

// The machine's counter only goes up, so a larger stamp was taken later, which is how two states
// can be compared.
int StepSubState::timestamp_set() {
    timestamp_ = machine_->timestamp_next();
    return timestamp_;
}

// Settings left empty are not touched. Qt enters a parent state before its child, so a substate's
// settings replace those its step has just applied.
void StepSubState::onEntry(QEvent* event) {
    const NavigateEvent nav(event);
    const bool backwards = nav.action() == NavigateAction::Back;
    if (stack && widget) stack->setCurrentWidget(widget);
    showHeader();
    if (navMode) footer()->setMode(*navMode, backwards);
    if (progStatus) bar()->setStatus(*progStatus);
}

void StepSubState::showHeader() const {
    if (!title && !description)
        header()->showTool();
    else
        header()->showTask(title, description);
}

StepState::StepState(StepStateMachine* machine) : StepSubState(machine, machine, machine->body) {}

void StepState::setup() {
    StepSubState::setup();
    progStatus = StepProgressBar::Status::Active;
    prevState = nullptr;
    nextState = nullptr;
    cog();
}

// Next and Back start without a target, and a transition without one leaves the machine where it
// is. Exit leads to the final state until a next step is set.
void StepState::cog() {
    auto* next = machine()->navigateTransition(NavigateAction::Next);
    auto* back = machine()->navigateTransition(NavigateAction::Back);
    auto* exit = machine()->navigateTransition(NavigateAction::Exit);
    exit->setTargetState(machine()->finalState());
    for (auto* t : {next, back, exit}) addTransition(t);
    transitions = {{"next", next}, {"back", back}, {"exit", exit}};
}

// The lookups tolerate a missing entry, because a derived step may build another set of
// transitions.
void StepState::setNextState(StepState* state) {
    nextState = state;
    if (auto it = transitions.find("next"); it != transitions.end()) it->second->setTargetState(state);
    // Only the last step leaves the wizard.
    if (auto it = transitions.find("exit"); it != transitions.end())
        it->second->setTargetState(state ? nullptr : machine()->finalState());
}

void StepState::setPrevState(StepState* state) {
    prevState = state;
    if (auto it = transitions.find("back"); it != transitions.end()) it->second->setTargetState(state);
}

void StepState::onEntry(QEvent* event) { enterStep(event); }

void StepState::enterStep(QEvent* event) {
    using Mode = NavigationFooter::Mode;
    const bool backwards = NavigateEvent(event).action() == NavigateAction::Back;
    // Having no next step decides first, so a wizard with a single step shows Final, not First.
    const Mode mode = !nextState ? Mode::Final : prevState ? Mode::Middle : Mode::First;
    footer()->setMode(mode, backwards);
    // Must precede the common entry: activation resets the statuses, and the progress status set
    // there applies to the step activated here.
    bar()->activateKey(name);
    StepSubState::onEntry(event);
}

}  // namespace seqloom
