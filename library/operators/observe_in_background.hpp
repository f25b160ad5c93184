#pragma once
// Measuring a stream without holding it up: an operator that only looks at
// genes (statistics, outlier analysis) runs on a thread of its own while the
// genes go on to the writer at once.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "core/operator.hpp"

namespace seqloom {

// Passes every gene on unchanged and hands it to `observer` on a worker
// thread (started by the first gene, ended with this operator); at most
// `depth` genes, holding at most `max_bytes` of sequence between them, wait
// for it (one gene always may). The observer's result is not used, so it must
// only look at genes. An error of the observer reaches the caller at the next
// call() or at finish(); genes after it are not observed.
//
// A sleeping worker is woken once a few genes wait (or a caller has to wait,
// or finish is called), and then observes all that came: waking a thread per
// gene costs more than measuring a small gene. A deep queue lets the observer
// fall behind while the stream is busy and catch up while the writer finishes
// (for writers that hold every gene anyway, waiting genes cost little memory).
class OpObserveInBackground : public Operator {
public:
    explicit OpObserveInBackground(std::shared_ptr<Operator> observer, std::size_t depth = 8,
                                   std::size_t max_bytes = SIZE_MAX);
    ~OpObserveInBackground() override;
    OpObserveInBackground(const OpObserveInBackground&) = delete;
    OpObserveInBackground& operator=(const OpObserveInBackground&) = delete;

    GenePtr call(const GenePtr& gene) override;
    // Waits until every gene handed over has been observed; rethrows the
    // observer's error, if any. The observer's results may be read after it.
    void finish();

private:
    void run();

    std::shared_ptr<Operator> observer_;
    const std::size_t depth_;
    const std::size_t max_bytes_;
    const std::size_t wake_at_;  // waiting genes that wake a sleeping worker
    std::mutex mutex_;
    std::condition_variable changed_;
    struct Waiting {
        GenePtr gene;
        std::size_t bytes;
    };
    std::deque<Waiting> waiting_;
    std::size_t waiting_bytes_ = 0;
    bool busy_ = false;     // the worker is observing genes
    bool flush_ = false;    // finish() waits: observe whatever waits
    bool blocked_ = false;  // call() waits for room in the queue
    bool stop_ = false;
    std::exception_ptr error_;
    std::thread worker_;
};

}  // namespace seqloom
