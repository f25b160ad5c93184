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
    auto recorder = std::make_shared<Recorder>();
    OpObserveInBackground beside(recorder, 2);
    for (int i = 0; i < 20; ++i) {
        GenePtr g = gene(std::string("g").append(std::to_string(i)), {{"a", "ACGT"}});
        EXPECT_EQ(beside.call(g), g);  // passed on unchanged
    }
    beside.finish();
    std::vector<std::string> expected;
    for (int i = 0; i < 20; ++i) expected.push_back(std::string("g").append(std::to_string(i)));
    EXPECT_EQ(recorder->seen(), expected);
    beside.finish();  // again: nothing more to wait for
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
