/*
 * Runs small callables on a WorkerThread and checks which of its done, fail and cancel signals
 * come out. An Outcome is attached before the start, records the signals on the emitting thread,
 * and is read once the thread has been waited for. Work that returns ends in done, an ordinary
 * exception in fail, a CancelledError in cancel. The stop tests keep the work looping and use a
 * promise to learn that it has begun before they call stop().
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "common/worker_thread.hpp"

namespace seqloom {
namespace {

// Everything a WorkerThread reported, recorded on whichever thread emitted it.
struct Outcome {
    // Guards the lists while slots append. The tests read them without it, which holds because
    // they read before start() or after wait() has returned.
    std::mutex mutex;
    std::vector<QVariant> done;
    std::vector<std::pair<std::exception_ptr, QString>> fail;
    std::vector<std::exception_ptr> cancel;

    // The slots keep a pointer to this Outcome, and the connections live as long as the worker, so
    // the thread must have ended before the Outcome goes out of scope.
    explicit Outcome(WorkerThread& worker) {
        // Direct, so the slot runs inside the emit. A queued slot would need the event loop of the
        // thread the worker object lives in, which the test doesn't run, and the list would still
        // be empty after wait().
        QObject::connect(
            &worker, &WorkerThread::done, &worker,
            [this](const QVariant& v) {
                std::lock_guard lock(mutex);
                done.push_back(v);
            },
            Qt::DirectConnection);
        QObject::connect(
            &worker, &WorkerThread::fail, &worker,
            [this](std::exception_ptr e, const QString& trace) {
                std::lock_guard lock(mutex);
                fail.emplace_back(e, trace);
            },
            Qt::DirectConnection);
        QObject::connect(
            &worker, &WorkerThread::cancel, &worker,
            [this](std::exception_ptr e) {
                std::lock_guard lock(mutex);
                cancel.push_back(e);
            },
            Qt::DirectConnection);
    }
};

// Ten seconds bounds a hang. A failed assertion returns from here only, not from the calling test.
void run_to_end(WorkerThread& worker) {
    worker.start();
    ASSERT_TRUE(worker.wait(QDeadlineTimer(10000)));
}

TEST(WorkerThread, DoneCarriesTheResultOrAnEmptyValueAndRunsAgainOnEachStart) {
    int calls = 0;
    // The comma operator counts the run first and then yields the product, so two starts give 42
    // twice and calls == 2.
    WorkerThread answer(WorkerThread::bind([&calls](int a, int b) { return ++calls, a * b; }, 6, 7));
    Outcome got(answer);
    run_to_end(answer);
    run_to_end(answer);
    ASSERT_EQ(got.done.size(), 2u);
    EXPECT_EQ(got.done[0].toInt(), 42);
    EXPECT_EQ(calls, 2);

    WorkerThread nothing(WorkerThread::bind([] {}));
    Outcome empty(nothing);
    run_to_end(nothing);
    ASSERT_EQ(empty.done.size(), 1u);
    // Work without a result still reports done, with an invalid QVariant.
    EXPECT_FALSE(empty.done[0].isValid());
    EXPECT_TRUE(empty.fail.empty());
}

TEST(WorkerThread, FailCarriesTheExceptionAndATraceEndingWithItsTypeAndMessage) {
    WorkerThread worker(WorkerThread::bind([]() -> int {
        try {
            throw KeyError("'alpha'");
        } catch (...) {
            // Nests the KeyError in the ValueError. The signal's exception is the outer one, while
            // the trace has to show both, the outer one last.
            std::throw_with_nested(ValueError("bad marker"));
        }
    }));
    Outcome got(worker);
    run_to_end(worker);
    ASSERT_EQ(got.fail.size(), 1u);
    EXPECT_TRUE(got.done.empty());
    const auto& [error, trace] = got.fail[0];
    EXPECT_EQ(exception_type_name(error), "ValueError");
    EXPECT_EQ(exception_message(error), "bad marker");
    EXPECT_TRUE(trace.endsWith("ValueError: bad marker\n")) << trace.toStdString();
    EXPECT_TRUE(trace.contains("KeyError: 'alpha'")) << trace.toStdString();
}

TEST(WorkerThread, CancelledErrorBecomesCancelNotFail) {
    WorkerThread worker(WorkerThread::bind([] { throw CancelledError(5); }));
    Outcome got(worker);
    run_to_end(worker);
    EXPECT_TRUE(got.fail.empty());
    ASSERT_EQ(got.cancel.size(), 1u);
    EXPECT_EQ(exception_type_name(got.cancel[0]), "CancelledError");
    EXPECT_EQ(exception_message(got.cancel[0]), "Thread cancelled with code: 5");
    EXPECT_EQ(exception_code(got.cancel[0]), 5);
}

TEST(WorkerThread, ErrorKindsCarryTheirMessages) {
    EXPECT_STREQ(FailedError().what(), "Thread failed with code: 1");
    EXPECT_STREQ(FailedError(3).what(), "Thread failed with code: 3");
    EXPECT_STREQ(CancelledError().what(), "Thread cancelled with code: -1");
}

TEST(WorkerThread, StopOnAnIdleThreadReturnsAtOnceAndEmitsNothing) {
    WorkerThread worker(WorkerThread::bind([] {}));
    Outcome got(worker);
    worker.stop();
    EXPECT_TRUE(worker.stopRequested());
    EXPECT_TRUE(got.done.empty() && got.fail.empty() && got.cancel.empty());
    // A new start forgets the stop.
    run_to_end(worker);
    EXPECT_FALSE(worker.stopRequested());
    EXPECT_EQ(got.done.size(), 1u);
}

// The work checks on its own thread and on a thread it started (as readers
// of a stream do): stop() returns at once, and the work ends at its check.
TEST(WorkerThread, StopEndsWorkThatChecksOnItsThreadOrOnAnother) {
    for (const bool elsewhere : {false, true}) {
        SCOPED_TRACE(elsewhere ? "checked on another thread" : "checked on the worker");
        std::promise<void> started;
        WorkerThread worker(WorkerThread::bind([&started, elsewhere] {
            // Taken on the worker's own thread, then called there or from the reader.
            const std::function<void()> check = WorkerThread::checker();
            // Set from inside the work, so stop() meets running work and not an idle thread.
            started.set_value();
            if (!elsewhere)
                for (;;) check();
            // An exception that left the reader's function would end the whole program, so it is
            // stored there and rethrown on the worker. The join comes first and makes the variable
            // ready to read.
            std::exception_ptr raised;
            std::thread reader([&] {
                try {
                    for (;;) check();
                } catch (...) {
                    raised = std::current_exception();
                }
            });
            reader.join();
            std::rethrow_exception(raised);
        }));
        Outcome got(worker);
        worker.start();
        started.get_future().wait();
        QElapsedTimer clock;
        clock.start();
        worker.stop();
        EXPECT_LT(clock.elapsed(), 50);  // the interface thread never waits for it
        ASSERT_TRUE(worker.wait(QDeadlineTimer(10000)));
        ASSERT_EQ(got.cancel.size(), 1u);
        EXPECT_EQ(exception_type_name(got.cancel[0]), "CancelledError");
        // A cancel through stop() carries -1, the code of a default CancelledError.
        EXPECT_EQ(exception_code(got.cancel[0]), -1);
        EXPECT_TRUE(got.done.empty() && got.fail.empty());
        EXPECT_TRUE(worker.stopRequested());
    }
}

TEST(WorkerThread, StopEndsAnEventLoopOfTheWorkWithMinusOne) {
    std::promise<void> running;
    WorkerThread worker(WorkerThread::bind([&running] {
        QEventLoop loop;
        // A zero timer fires only once exec() is processing events, so the promise shows that the
        // loop is running.
        QTimer::singleShot(0, &loop, [&running] { running.set_value(); });
        return loop.exec();
    }));
    Outcome got(worker);
    worker.start();
    running.get_future().wait();
    worker.stop();
    ASSERT_TRUE(worker.wait(QDeadlineTimer(10000)));
    ASSERT_EQ(got.done.size(), 1u);
    // The stopped loop makes exec() return -1, an ordinary result of the work, hence done and not
    // cancel.
    EXPECT_EQ(got.done[0].toInt(), -1);
    EXPECT_TRUE(got.cancel.empty());
}

}  // namespace
}  // namespace seqloom
