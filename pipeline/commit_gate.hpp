#pragma once
// Holds a run's final move into its destination while the user is asked
// whether to cancel it: the run waits at its commit until the answer comes,
// then goes on (No) or stops with CancelledError (Yes), so an answer never
// comes after the destination was replaced.

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "pipeline/run_hooks.hpp"

namespace seqloom {

class CommitGate {
public:
    // The question opens: a run that reaches its commit waits.
    void hold();
    // The answer: go on, or stop the run at its commit.
    void release(bool cancel);
    // Neither held nor cancelled: for the next run.
    void reset() { release(false); }
    // On the run's thread, at its commit: waits while held, looking at the
    // run's own cancellation check now and then; CancelledError after a Yes.
    // A gate is used by one run at a time; the next hold() starts anew.
    void wait(const RunHooks& hooks);
    // Whether a run waits at its commit now.
    bool waiting() const { return waiting_; }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool cancelled_ = false;
    std::atomic<bool> waiting_ = false;
};

}  // namespace seqloom
