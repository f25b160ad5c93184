/*
 * Runs functions in a child process through run_child_task and checks how each ending comes back
 * to the caller: as a value, as a named error with its message, or as a cancellation. The
 * constants at namespace scope register the child bodies under string names, and the tests refer
 * to them only by those names, with arguments and result passed as JSON values. One test collects
 * the child's output through a Recorder, the other supplies its own check hook.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <thread>

#include "common/background_errors.hpp"
#include "common/child_mode.hpp"
#include "engines/engine.hpp"
#include "pipeline/child_task.hpp"
#include "pipeline_fixtures.hpp"

namespace seqloom {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Child functions of these tests; the child is a new start of this test program.
const ChildFunctionRegistration kDouble("test.pipeline.double", [](const QJsonArray& a) -> QJsonValue {
    // Output and result travel separately: an argument of 21 must give the log text "doubling\n"
    // and the value 42.
    std::cout << "doubling\n" << std::flush;
    return a.at(0).toInt() * 2;
});
const ChildFunctionRegistration kRaise("test.pipeline.raise", [](const QJsonArray&) -> QJsonValue {
    throw ValueError("bad input");
});
const ChildFunctionRegistration kVanish("test.pipeline.vanish", [](const QJsonArray&) -> QJsonValue {
    // No value is ever returned here, so exit status 0 alone must not pass for a result.
    std::_Exit(0);  // as an engine that ends the process does
});
const ChildFunctionRegistration kCrash("test.pipeline.crash", [](const QJsonArray&) -> QJsonValue {
    ::kill(::getpid(), SIGKILL);  // as a crash or a kill from outside
    return QJsonValue();
});
const ChildFunctionRegistration kHang("test.pipeline.hang", [](const QJsonArray& a) -> QJsonValue {
    // The temporary stream closes at the end of this statement, so the pid is written out before
    // the endless loop starts.
    std::ofstream(a.at(0).toString().toStdString()) << ::getpid();
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
});

TEST(ChildTask, EveryWayAChildEndsIsAResultOrAClearError) {
    struct Case {
        const char* function;
        const char* type;  // empty: a result
        const char* message;
    };
    const std::vector<Case> cases = {
        {"test.pipeline.double", "", ""},
        {"test.pipeline.raise", "ValueError", "Testing: bad input"},  // what the task was doing, first
        {"test.pipeline.vanish", "EngineError", "Engine ended without a result while testing."},
        {"test.pipeline.crash", "EngineError",
         "Engine stopped unexpectedly while testing (killed by signal SIGKILL)."},
    };
    for (const auto& c : cases) {
        test::Recorder recorder;
        try {
            const QJsonValue result = run_child_task(c.function, QJsonArray{21}, recorder.hooks(), "Engine", "testing");
            // Reached only when nothing was thrown, which is right just for the case with an empty
            // type.
            EXPECT_STREQ(c.type, "") << c.function;
            EXPECT_EQ(result.toInt(), 42);
            EXPECT_EQ(recorder.log->text(), "doubling\n");  // the child's output reached the log
        } catch (...) {
            const auto error = std::current_exception();
            EXPECT_EQ(exception_type_name(error), c.type) << c.function;
            EXPECT_EQ(exception_message(error), c.message) << c.function;
        }
    }
}

TEST(ChildTask, CancelStopsTheChildAtOnce) {
    test::PrivateTemp temp;
    const fs::path pid_file = temp.work() / "pid";
    const auto start = Clock::now();
    RunHooks hooks;
    hooks.check = [&] {
        // The file exists briefly before the pid is in it; cancelling on existence alone could
        // leave nothing to read below.
        if (fs::exists(pid_file) && fs::file_size(pid_file) > 0) throw CancelledError(-1);
    };
    EXPECT_THROW(run_child_task("test.pipeline.hang", QJsonArray{QString::fromStdString(pid_file.string())}, hooks,
                                "Engine", "testing"),
                 CancelledError);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    pid_t pid = 0;
    std::ifstream(pid_file) >> pid;
    // A pid of 0 would make the kill below address the test's own process group and succeed.
    ASSERT_GT(pid, 0);
    // Signal 0 only probes; a child that ended but was not waited for would still answer with 0.
    EXPECT_EQ(::kill(pid, 0), -1);  // gone, and reaped
}

}  // namespace
}  // namespace seqloom
