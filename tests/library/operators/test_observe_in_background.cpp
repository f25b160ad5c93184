#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "core/error.hpp"
#include "library/operators/observe_in_background.hpp"
#include "tests/library/operators/gene_fixtures.hpp"

using namespace seqloom;
using seqloom::testing::gene;

namespace {

// Records the names it sees, slowly; fails on a gene named "bad".
class Recorder : public Operator {
public:
    GenePtr call(const GenePtr& g) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (g->name() == "bad") throw ValueError("cannot measure bad");
        const std::lock_guard lock(mutex_);
        seen_.push_back(g->name());
        return nullptr;  // the result is not used
    }
    std::vector<std::string> seen() {
        const std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> seen_;
};

}  // namespace

TEST(OpObserveInBackground, PassesGenesAtOnceAndObservesThemAllInOrder) {
    // Fewer genes than wake a sleeping worker, and many more than wait at
    // once; the last queue is full after one gene of four bytes (it must still
    // take one gene, and wake the worker for room).
    const std::vector<std::pair<std::size_t, std::size_t>> queues{{1, SIZE_MAX}, {2, SIZE_MAX}, {8, SIZE_MAX}, {4096, 3}};
    for (const auto& [depth, bytes] : queues) {
        for (const int count : {3, 20}) {
            auto recorder = std::make_shared<Recorder>();
            OpObserveInBackground beside(recorder, depth, bytes);
            std::vector<std::string> expected;
            for (int i = 0; i < count; ++i) {
                expected.push_back(std::string("g").append(std::to_string(i)));
                GenePtr g = gene(expected.back(), {{"a", "ACGT"}});
                EXPECT_EQ(beside.call(g), g);  // passed on unchanged
            }
            beside.finish();
            EXPECT_EQ(recorder->seen(), expected) << depth << " " << count;
            beside.finish();  // again: nothing more to wait for
            beside.call(gene("later", {{"a", "A"}}));  // and observing goes on after it
            beside.finish();
            EXPECT_EQ(recorder->seen().back(), "later");
        }
    }
}

TEST(OpObserveInBackground, AnErrorReachesTheCallerAndStopsObserving) {
    auto recorder = std::make_shared<Recorder>();
    OpObserveInBackground beside(recorder, 4);
    beside.call(gene("a", {{"x", "A"}}));
    beside.call(gene("bad", {{"x", "A"}}));
    EXPECT_THROW(beside.finish(), ValueError);
    EXPECT_THROW(beside.call(gene("c", {{"x", "A"}})), ValueError);
    EXPECT_EQ(recorder->seen(), (std::vector<std::string>{"a"}));

    // Left without finishing: the worker stops with the operator.
    {
        OpObserveInBackground unfinished(std::make_shared<Recorder>(), 8);
        for (int i = 0; i < 8; ++i) unfinished.call(gene("u", {{"x", "A"}}));
    }
}
