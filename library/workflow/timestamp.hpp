#pragma once
// Change stamps with which a step tells later steps that its output changed.
// One counter serves the whole wizard (the state machine owns it); every step
// keeps a Timestamp on it. A step renews its stamp when its output changes; a
// later step whose own stamp is older than an earlier step's rebuilds, then
// renews its own. Stamps only grow. Used on the interface thread only.

#include <memory>
#include <utility>

#include "core/error.hpp"

namespace seqloom::workflow {

class TimestampCounter {
  public:
    // 0 on the first call, then 1, 2, ...
    long next() { return value_++; }

  private:
    long value_ = 0;
};

class Timestamp {
  public:
    explicit Timestamp(std::shared_ptr<TimestampCounter> counter) : counter_(std::move(counter)) {
        require(counter_ != nullptr, "Timestamp: no counter");
    }
    // Takes the counter's next value as this stamp and returns it.
    long set() { return value_ = counter_->next(); }
    // -1 until set.
    long get() const { return value_; }
    // True when `other` was renewed after this stamp.
    bool older_than(const Timestamp& other) const { return other.value_ > value_; }
    const std::shared_ptr<TimestampCounter>& counter() const { return counter_; }

  private:
    std::shared_ptr<TimestampCounter> counter_;
    long value_ = -1;
};

}  // namespace seqloom::workflow
