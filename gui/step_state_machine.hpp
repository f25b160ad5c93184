#pragma once
// The wizard's machine: the steps in their fixed order, the moves between them
// (one NavigateAction at a time, posted by the footer and by the steps), the
// workers of the steps, and the time stamps with which later steps notice that
// earlier ones changed.

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QFinalState>
#include <QStackedLayout>
#include <QStateMachine>
#include <QString>

#include "common/widgets/header.hpp"
#include "common/widgets/navigation_footer.hpp"
#include "common/worker_thread.hpp"
#include "gui/navigate.hpp"
#include "gui/step_progress_bar.hpp"
#include "gui/step_state.hpp"
#include "pipeline/run_model.hpp"

namespace seqloom {

class StepStateMachine : public QStateMachine {
    Q_OBJECT

public:
    // Binds the footer's buttons to the actions of the same names.
    StepStateMachine(QObject* parent, StepProgressBar* bar, Header* header, NavigationFooter* footer,
                     QStackedLayout* body);

    // Builds a step of class T (constructible from the machine), links it after
    // the last one and lists it in the progress bar under its name. The text
    // defaults to the name. The first step added is the initial state.
    template <class T = StepState>
    T* addStep(const QString& name, std::optional<QString> text = std::nullopt, int weight = 1, bool visible = true) {
        auto* step = new T(this);
        step->name = name;
        step->setup();
        link(step, text.value_or(name), weight, visible);
        return step;
    }

    // Handled before returning when the machine is idle and this is the
    // interface thread; queued behind the current move otherwise.
    void navigate(NavigateAction action) { emit navigateSignal(action); }
    NavigateTransition* navigateTransition(NavigateAction action, NavigateTransition::Filter filter = {},
                                           NavigateTransition::Effect effect = {});
    // New, clearing every step first; the caller aims it.
    NavigateTransition* navigateTransitionClear();

    // Waits for the installed workers, which stopWork() has asked to stop (a
    // thread may not outlive its object).
    ~StepStateMachine() override;

    // While an installed worker runs the machine is `waiting`. A worker that
    // was stopped posts Cancel when its thread has ended.
    void installWorker(WorkerThread* worker);
    // Asks every installed worker to stop; returns at once.
    void stopWork();
    // The filter of a Cancel move out of a worker's wait. While the work runs,
    // `ask` decides (the step's question, if any); a yes stops the work, and
    // the move waits for the thread's end, when Cancel is posted again and
    // passes. Nothing is left running behind the page the move shows.
    NavigateTransition::Filter cancelAfterStop(WorkerThread* worker, NavigateTransition::Filter ask = {});
    // While work runs: posts Cancel and answers false (do not close now).
    bool cancel();
    void clear();
    int timestamp_next() { return ++timestamp_; }

    QFinalState* finalState() const { return final_; }
    // The state of that name ("final" or a step's), or nullptr.
    QAbstractState* state(const QString& name) const;
    const std::vector<std::pair<QString, QAbstractState*>>& states() const { return states_; }

    StepProgressBar* const bar;
    Header* const header;
    NavigationFooter* const footer;
    QStackedLayout* const body;
    std::vector<StepState*> steps;
    bool waiting = false;
    // The run the steps fill and read: loaded files, decisions, export choices.
    std::shared_ptr<RunModel> run;

signals:
    void navigateSignal(seqloom::NavigateAction action);

private:
    void link(StepState* step, const QString& text, int weight, bool visible);

    QFinalState* final_;
    std::vector<std::pair<QString, QAbstractState*>> states_;
    int timestamp_ = -1;
    std::vector<WorkerThread*> workers_;
};

}  // namespace seqloom
