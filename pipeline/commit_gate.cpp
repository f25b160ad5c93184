/*
 * Carries the user's answer to the run's thread, which wakes on release() or after 50 ms to look
 * at its own cancellation check.
 */
#include "pipeline/commit_gate.hpp"

#include <chrono>

#include "common/background_errors.hpp"

namespace seqloom {

void CommitGate::hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
    cancelled_ = false;
}

void CommitGate::release(bool cancel) {
    {
        std::lock_guard lock(mutex_);
        held_ = false;
        cancelled_ = cancel;
    }
    changed_.notify_all();
}

void CommitGate::wait(const RunHooks& hooks) {
    std::unique_lock lock(mutex_);
    while (held_) {
        waiting_ = true;
        changed_.wait_for(lock, std::chrono::milliseconds(50));
        // The window may be closed or the program ended while it asks.
        lock.unlock();
        // Runs unlocked, so that hold() and release() need not wait for the check.
        try {
            hooks.check_cancel();
        } catch (...) {
            waiting_ = false;
            throw;
        }
        lock.lock();
    }
    waiting_ = false;
    if (cancelled_) {
        // The Yes is used up here, so it stops one wait only.
        cancelled_ = false;
        throw CancelledError(-1);
    }
}

}  // namespace seqloom
