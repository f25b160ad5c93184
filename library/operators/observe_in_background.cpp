#include "library/operators/observe_in_background.hpp"

#include <algorithm>
#include <utility>

#include "core/cancel.hpp"

namespace seqloom {

namespace {

std::size_t sequence_bytes(const GeneSeries& gene) {
    std::size_t bytes = 0;
    if (gene.series)
        for (const Cell& cell : gene.series->cells()) bytes += cell.size();
    return bytes;
}

}  // namespace

OpObserveInBackground::OpObserveInBackground(std::shared_ptr<Operator> observer, std::size_t depth,
                                             std::size_t max_bytes)
    : observer_(std::move(observer)),
      depth_(std::max<std::size_t>(1, depth)),
      max_bytes_(max_bytes),
      wake_at_(std::min<std::size_t>(4, (depth_ + 1) / 2)) {}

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
    // The observer answers to the cancellation check of the thread that writes.
    if (!worker_.joinable())
        worker_ = cancellable_thread([this] { run(); });
    const auto room = [&] {
        return waiting_.empty() || (waiting_.size() < depth_ && waiting_bytes_ < max_bytes_) || error_;
    };
    if (!room()) {
        blocked_ = true;
        changed_.notify_all();  // a sleeping worker must make the room
        changed_.wait(lock, room);
        blocked_ = false;
    }
    if (error_) std::rethrow_exception(error_);
    const std::size_t bytes = sequence_bytes(*gene);
    waiting_.push_back({gene, bytes});
    waiting_bytes_ += bytes;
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
        changed_.wait(lock, [&] {
            return stop_ || (!waiting_.empty() && (flush_ || blocked_ || waiting_.size() >= wake_at_));
        });
        busy_ = true;
        // An operator going away (stop_) leaves what still waits unobserved.
        while (!waiting_.empty() && !stop_) {
            GenePtr gene = std::move(waiting_.front().gene);
            waiting_bytes_ -= waiting_.front().bytes;
            waiting_.pop_front();
            if (blocked_) changed_.notify_all();  // a caller waits for room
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
                waiting_bytes_ = 0;
                busy_ = false;
                changed_.notify_all();
                return;
            }
        }
        busy_ = false;
        if (stop_) return;
        changed_.notify_all();  // finish() may be waiting
    }
}

}  // namespace seqloom
