#pragma once
// A step that computes something: edit, wait, done and fail substates, and a
// worker thread that runs the step's work while it waits.

#include <exception>
#include <map>
#include <mutex>
#include <optional>

#include <QElapsedTimer>
#include <QStackedWidget>
#include <QVariant>

#include "common/worker_thread.hpp"
#include "gui/step_state.hpp"

namespace seqloom {

class StepTriState;

class StepTriStateEdit : public StepSubState {
    Q_OBJECT

public:
    explicit StepTriStateEdit(StepTriState* step);
};

class StepTriStateWait : public StepSubState {
    Q_OBJECT

public:
    explicit StepTriStateWait(StepTriState* step);
    StepTriState* step() const { return step_; }

    // Shows whatever of the work's output the page holds back; called when
    // the work has ended, before its end is shown.
    virtual void flush() {}

public slots:
    // Receives the step's `updated` on the interface thread.
    virtual void update(const QVariantList& values, const QVariantMap& named);

protected:
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;

private:
    StepTriState* step_;
};

// Done and fail show the wait substate's page, so the finished work's progress
// and log stay in view.
class StepTriStateDone : public StepSubState {
    Q_OBJECT

public:
    explicit StepTriStateDone(StepTriState* step);
    QWidget* draw() override;
    std::optional<QVariant> result;

private:
    StepTriState* step_;
};

class StepTriStateFail : public StepSubState {
    Q_OBJECT

public:
    explicit StepTriStateFail(StepTriState* step);
    QWidget* draw() override;
    std::exception_ptr exception;

private:
    StepTriState* step_;
};

class StepTriState : public StepState {
    Q_OBJECT

public:
    explicit StepTriState(StepStateMachine* machine);

    void setup() override;
    QWidget* draw() override;
    void cog() override;
    void setNextState(StepState* state) override;
    void setPrevState(StepState* state) override;
    void clear() override;

    // Runs on the worker thread. By default runs the thread's event loop until
    // something calls the worker's exit(code): a negative code raises
    // CancelledError, a positive one FailedError, zero returns nothing.
    virtual QVariant work();
    virtual void onDone(const QVariant& /*result*/) {}
    virtual void onFail(std::exception_ptr /*exception*/, const QString& /*trace*/) {}
    virtual void onCancel(std::exception_ptr /*exception*/) {}
    virtual bool skipAll() { return false; }
    virtual bool skipWait() { return false; }
    virtual bool filterNext(const NavigateEvent&) { return true; }
    virtual bool filterSkip(const NavigateEvent&) { return true; }
    virtual bool filterBack(const NavigateEvent&) { return true; }
    virtual bool filterCancel(const NavigateEvent&) { return true; }

    // Callable from the work: reaches the wait substate's update() on the
    // interface thread. Updates from the work are merged (the latest value,
    // maximum and text win) and shown at most every 50 ms, so a run of many
    // small steps neither floods the event loop nor keeps it drawing; what is
    // pending is shown before the work's end is. On the interface thread an
    // update is shown at once.
    void update(const QVariantList& values = {}, const QVariantMap& named = {});

    // Sets the substate up with this step as parent and records it.
    StepSubState* addSubState(const QString& name, StepSubState* state);
    NavigateTransition* addSubTransition(const QString& name, NavigateAction action, QState* source,
                                         QAbstractState* target, NavigateTransition::Filter filter = {});

    std::map<QString, StepSubState*> states;
    WorkerThread* worker = nullptr;
    // The step's own page stack, into which the substates put their pages.
    QStackedLayout* pageStack = nullptr;

signals:
    void updated(const QVariantList& values, const QVariantMap& named);

protected:
    // The four substates; a step replaces any of them with its own kind.
    virtual StepSubState* makeEdit() { return new StepTriStateEdit(this); }
    virtual StepSubState* makeWait() { return new StepTriStateWait(this); }
    virtual StepSubState* makeDone() { return new StepTriStateDone(this); }
    virtual StepSubState* makeFail() { return new StepTriStateFail(this); }

    void onEntry(QEvent* event) override;

private:
    bool nextFilter(const NavigateEvent& event);
    // Shows the merged updates of the work, if any.
    void flushUpdates();
    void handleDone(const QVariant& result);
    void handleFail(std::exception_ptr exception, const QString& trace);

    std::mutex updateMutex_;
    QVariantMap pendingUpdate_;  // by name: "value", "maximum", "text", ...
    bool flushQueued_ = false;
    QElapsedTimer sinceFlush_;  // interface thread only
};

}  // namespace seqloom
