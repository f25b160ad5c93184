#include "library/operators/observe_in_background.hpp"

#include <algorithm>
#include <utility>

namespace seqloom {

OpObserveInBackground::OpObserveInBackground(std::shared_ptr<Operator> observer, std::size_t depth)
    : observer_(std::move(observer)), depth_(std::max<std::size_t>(1, depth)) {}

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
    lock.unlock();
    changed_.notify_all();
    return gene;
}

void OpObserveInBackground::finish() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return (waiting_.empty() && !busy_) || error_; });
    if (error_) std::rethrow_exception(error_);
}

void OpObserveInBackground::run() {
    for (;;) {
        GenePtr gene;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stop_ || !waiting_.empty(); });
            if (stop_) return;
            gene = std::move(waiting_.front());
            waiting_.pop_front();
            busy_ = true;
        }
        std::exception_ptr error;
        try {
            (void)observer_->call(gene);
        } catch (...) {
            error = std::current_exception();
        }
        gene.reset();  // the worker keeps nothing alive between genes
        {
            const std::lock_guard lock(mutex_);
            busy_ = false;
            if (error) {
                error_ = error;
                waiting_.clear();
            }
        }
        changed_.notify_all();
        if (error) return;
    }
}

}  // namespace seqloom
