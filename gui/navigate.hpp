#pragma once
// Every move of the wizard is one NavigateAction, carried by the machine's
// navigateSignal; each transition listens for one action.

#include <functional>
#include <optional>

#include <QEvent>
#include <QList>
#include <QMetaType>
#include <QSignalTransition>
#include <QVariant>

namespace seqloom {

enum class NavigateAction { Back, Next, Exit, Done, Fail, Cancel, New, Skip };

}  // namespace seqloom

// The machine reads the action back from the signal event's arguments, so the
// type must be known to the meta-type system.
Q_DECLARE_METATYPE(seqloom::NavigateAction)

namespace seqloom {

const char* navigate_action_name(NavigateAction action);

// A view of a state-machine event: the action when the event is the machine's
// signal event carrying one, nothing for any other event (such as the start).
class NavigateEvent {
public:
    explicit NavigateEvent(const QEvent* event);

    std::optional<NavigateAction> action() const { return action_; }
    // The signal's arguments after the action.
    QList<QVariant> arguments() const { return arguments_; }
    const QEvent* event() const { return event_; }

private:
    const QEvent* event_;
    std::optional<NavigateAction> action_;
    QList<QVariant> arguments_;
};

class StepStateMachine;

// A transition for one action of the machine's navigateSignal. The filter runs
// only for events with that action; when taken, the effect runs first. Without a
// target the transition consumes the action and nothing is left or entered.
class NavigateTransition : public QSignalTransition {
    Q_OBJECT

public:
    using Filter = std::function<bool(const NavigateEvent&)>;
    using Effect = std::function<void()>;

    NavigateTransition(StepStateMachine* machine, NavigateAction action, Filter filter = {}, Effect effect = {});

    NavigateAction action() const { return action_; }
    // Replaces the condition under which the move is taken.
    void setFilter(Filter filter) { filter_ = std::move(filter); }

protected:
    bool eventTest(QEvent* event) override;
    void onTransition(QEvent* event) override;

private:
    NavigateAction action_;
    Filter filter_;
    Effect effect_;
};

}  // namespace seqloom
