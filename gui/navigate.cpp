/*
 * Decides which transition a navigateSignal event triggers. NavigateEvent unpacks the signal's
 * arguments into an action and the rest, and stays empty for any other event. NavigateTransition
 * builds one in eventTest to compare the action and ask the filter, then runs its effect in
 * onTransition once the move is taken.
 */
#include "gui/navigate.hpp"

#include <QStateMachine>

#include "gui/step_state_machine.hpp"

namespace seqloom {

const char* navigate_action_name(NavigateAction action) {
    switch (action) {
        case NavigateAction::Back: return "Back";
        case NavigateAction::Next: return "Next";
        case NavigateAction::Exit: return "Exit";
        case NavigateAction::Done: return "Done";
        case NavigateAction::Fail: return "Fail";
        case NavigateAction::Cancel: return "Cancel";
        case NavigateAction::New: return "New";
        case NavigateAction::Skip: return "Skip";
    }
    return "?";
}

NavigateEvent::NavigateEvent(const QEvent* event) : event_(event) {
    if (!event || event->type() != QEvent::StateMachineSignal) return;
    const auto* signal = static_cast<const QStateMachine::SignalEvent*>(event);
    const QList<QVariant> args = signal->arguments();
    // The type must match exactly: a plain int 1 leaves the action empty and is not read as Next.
    if (args.isEmpty() || args.front().metaType() != QMetaType::fromType<NavigateAction>()) return;
    action_ = args.front().value<NavigateAction>();
    arguments_ = args.mid(1);
}

NavigateTransition::NavigateTransition(StepStateMachine* machine, NavigateAction action, Filter filter,
                                       Effect effect)
    : QSignalTransition(machine, &StepStateMachine::navigateSignal),
      action_(action),
      filter_(std::move(filter)),
      effect_(std::move(effect)) {}

bool NavigateTransition::eventTest(QEvent* event) {
    if (!QSignalTransition::eventTest(event)) return false;
    const NavigateEvent nav(event);
    // An empty action equals no NavigateAction, so the filter is never asked about an event
    // without one.
    if (nav.action() != action_) return false;
    return !filter_ || filter_(nav);
}

void NavigateTransition::onTransition(QEvent* event) {
    if (effect_) effect_();
    QSignalTransition::onTransition(event);
}

}  // namespace seqloom
