#pragma once
// The states of the wizard's machine. StepSubState is the base of every step and
// substate: a page in a stack and the header, footer and progress settings it
// applies on entry. StepState is a plain step with its neighbours and the
// transitions to them.
//
// States are built in two phases: the constructor takes the machine, then the
// machine (or the step, for substates) calls setup(), which calls the virtual
// draw() and cog() of the finished object.

#include <map>
#include <optional>

#include <QState>
#include <QStackedLayout>
#include <QString>
#include <QWidget>

#include "common/widgets/header.hpp"
#include "common/widgets/navigation_footer.hpp"
#include "gui/navigate.hpp"
#include "gui/step_progress_bar.hpp"

namespace seqloom {

class StepStateMachine;

class StepSubState : public QState {
    Q_OBJECT

public:
    // `parent` is the machine for a step, the step for a substate; `stack` the
    // page stack the page goes into.
    StepSubState(StepStateMachine* machine, QState* parent, QStackedLayout* stack);

    // Builds the page, adds it to the stack and lets the header make room for
    // the state's texts.
    virtual void setup();

    // Builds and returns the page; an empty widget by default.
    virtual QWidget* draw() { return new QWidget; }
    // Resets the state's own data and widgets.
    virtual void clear() {}

    // Takes the machine's next stamp as this state's own and returns it.
    int timestamp_set();
    // -1 when never set.
    int timestamp_get() const { return timestamp_; }

    std::optional<QString> title;
    std::optional<QString> description;
    QStackedLayout* stack;
    QWidget* widget = nullptr;
    std::optional<NavigationFooter::Mode> navMode;
    std::optional<StepProgressBar::Status> progStatus;

    StepStateMachine* machine() const { return machine_; }
    StepProgressBar* bar() const;
    Header* header() const;
    NavigationFooter* footer() const;
    // The header as this state shows it: its title and description, or the
    // tool's own when it has neither.
    void showHeader() const;

protected:
    void onEntry(QEvent* event) override;

private:
    StepStateMachine* machine_;
    int timestamp_ = -1;
};

class StepState : public StepSubState {
    Q_OBJECT

public:
    explicit StepState(StepStateMachine* machine);

    void setup() override;
    // Builds the step's transitions, once, after the page exists.
    virtual void cog();
    virtual void setNextState(StepState* state);
    virtual void setPrevState(StepState* state);

    QString name;
    StepState* prevState = nullptr;
    StepState* nextState = nullptr;
    std::map<QString, NavigateTransition*> transitions;

protected:
    void onEntry(QEvent* event) override;
    // The footer mode and bar activation of a step, then the common entry.
    void enterStep(QEvent* event);
};

}  // namespace seqloom
