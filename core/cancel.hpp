#pragma once
// Cooperative cancellation for work far below the code that can cancel it.
//
// The code that runs a long job (a wizard page's worker, the command line's
// interrupt guard, through RunHooks) installs its cancellation check for the
// current thread with a CancelScope. Long loops in the core call
// cancel_point() now and then: it runs the innermost check of the calling
// thread, which raises the check's own error, so a job stops at its next
// point instead of being killed. Threads that the core starts for a piece of
// work (prefetching, ordered parallel reading, background observers) take
// over the check of the thread that started them (cancellable_thread()).
//
// A check may be called on any of those threads at once: it must be safe to
// call concurrently (an atomic flag, not a thread's own state).

#include <functional>
#include <memory>
#include <thread>
#include <utility>

namespace seqloom {

using CancelCheck = std::function<void()>;
using SharedCancelCheck = std::shared_ptr<const CancelCheck>;

class CancelScope {
public:
    // An empty check installs nothing (cancel_point() then runs the outer one).
    explicit CancelScope(CancelCheck check);
    // The check of another thread, as current_cancel_check() gave it.
    explicit CancelScope(SharedCancelCheck check);
    ~CancelScope();
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

private:
    SharedCancelCheck previous_;
    bool installed_ = false;
};

// Runs this thread's innermost check, if any.
void cancel_point();

// This thread's innermost check (null when none), to hand to a thread it starts.
SharedCancelCheck current_cancel_check();

// A thread that runs `work` under the calling thread's check.
template <class Work>
std::thread cancellable_thread(Work work) {
    return std::thread([check = current_cancel_check(), work = std::move(work)]() mutable {
        const CancelScope scope(check);
        work();
    });
}

}  // namespace seqloom
