#include "library/operators/observe_in_background.hpp"

#include <algorithm>
#include <utility>

namespace seqloom {

OpObserveInBackground::OpObserveInBackground(std::shared_ptr<Operator> observer, std::size_t depth)
    : observer_(std::move(observer)), depth_(std::max<std::size_t>(1, depth)), wake_at_((depth_ + 1) / 2) {}

OpObserveInBackground::~OpObserveInBackground() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable()) worker_.join();
}

GenePtr OpObserveInBackground::call(const GenePtr& gene) {
    std::unique_lock lock(mutex_);
    if (error_) std::rethrow_exception(error_);
    if (!gene) return gene;
    if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
    changed_.wait(lock, [&] { return waiting_.size() < depth_ || error_; });
    if (error_) std::rethrow_exception(error_);
    waiting_.push_back(gene);
    // A busy worker takes the gene when it is done; a sleeping one is woken
    // for a batch.
    const bool wake = !busy_ && waiting_.size() >= wake_at_;
    lock.unlock();
    if (wake) changed_.notify_all();
    return gene;
}

void OpObserveInBackground::finish() {
    std::unique_lock lock(mutex_);
    flush_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return (waiting_.empty() && !busy_) || error_; });
    flush_ = false;
    if (error_) std::rethrow_exception(error_);
}

void OpObserveInBackground::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stop_ || (!waiting_.empty() && (flush_ || waiting_.size() >= wake_at_)); });
        if (stop_) return;
        busy_ = true;
        while (!waiting_.empty()) {
            GenePtr gene = std::move(waiting_.front());
            waiting_.pop_front();
            // A caller blocked on a full queue may go on.
            if (waiting_.size() + 1 == depth_) changed_.notify_all();
            lock.unlock();
            std::exception_ptr error;
            try {
                (void)observer_->call(gene);
            } catch (...) {
                error = std::current_exception();
            }
            gene.reset();  // the worker keeps nothing alive between genes
            lock.lock();
            if (error) {
                error_ = error;
                waiting_.clear();
                busy_ = false;
                changed_.notify_all();
                return;
            }
        }
        busy_ = false;
        changed_.notify_all();  // finish() may be waiting
    }
}

}  // namespace seqloom
