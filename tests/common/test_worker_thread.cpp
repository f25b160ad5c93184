#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <future>
#include <mutex>
#include <optional>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "common/worker_thread.hpp"

namespace seqloom {
namespace {

// Everything a WorkerThread reported, recorded on whichever thread emitted it.
struct Outcome {
    std::mutex mutex;
    std::vector<QVariant> done;
    std::vector<std::pair<std::exception_ptr, QString>> fail;
    std::vector<std::exception_ptr> cancel;

    explicit Outcome(WorkerThread& worker) {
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

void run_to_end(WorkerThread& worker) {
    worker.start();
    ASSERT_TRUE(worker.wait(QDeadlineTimer(10000)));
}

TEST(WorkerThread, DoneCarriesTheResultOrAnEmptyValueAndRunsAgainOnEachStart) {
    int calls = 0;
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
    EXPECT_FALSE(empty.done[0].isValid());
    EXPECT_TRUE(empty.fail.empty());
}

TEST(WorkerThread, FailCarriesTheExceptionAndATraceEndingWithItsTypeAndMessage) {
    WorkerThread worker(WorkerThread::bind([]() -> int {
        try {
            throw KeyError("'alpha'");
        } catch (...) {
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
    EXPECT_STREQ(TerminatedError().what(), "Thread was forcibly terminated");
    // A forced termination is not a kind of cancellation.
    const TerminatedError terminated;
    const Error& error = terminated;
    EXPECT_EQ(dynamic_cast<const CancelledError*>(&error), nullptr);
}

TEST(WorkerThread, TerminateOnAnIdleThreadReturnsAtOnceAndEmitsNothing) {
    WorkerThread worker(WorkerThread::bind([] {}));
    Outcome got(worker);
    EXPECT_EQ(worker.timeout, 1000);
    QElapsedTimer clock;
    clock.start();
    worker.terminate();
    EXPECT_LT(clock.elapsed(), 500);
    EXPECT_TRUE(got.done.empty() && got.fail.empty() && got.cancel.empty());
}

TEST(WorkerThread, TerminateStopsWorkThatChecksWithCancelledError) {
    std::promise<void> started;
    WorkerThread worker(WorkerThread::bind([&started] {
        started.set_value();
        for (;;) WorkerThread::check();
    }));
    Outcome got(worker);
    worker.start();
    started.get_future().wait();
    QElapsedTimer clock;
    clock.start();
    worker.terminate();
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_TRUE(worker.isFinished());
    ASSERT_EQ(got.cancel.size(), 1u);
    EXPECT_EQ(exception_type_name(got.cancel[0]), "CancelledError");
    EXPECT_EQ(exception_code(got.cancel[0]), -1);
}

TEST(WorkerThread, TerminateEndsAnEventLoopOfTheWorkWithMinusOne) {
    std::promise<void> running;
    WorkerThread worker(WorkerThread::bind([&running] {
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&running] { running.set_value(); });
        return loop.exec();
    }));
    Outcome got(worker);
    worker.start();
    running.get_future().wait();
    worker.terminate();
    ASSERT_EQ(got.done.size(), 1u);
    EXPECT_EQ(got.done[0].toInt(), -1);
    EXPECT_TRUE(got.cancel.empty());
}

TEST(WorkerThread, TerminateKillsWorkThatIgnoresCheck) {
    int never_written[2];
    ASSERT_EQ(::pipe(never_written), 0);
    std::promise<void> started;
    WorkerThread worker(WorkerThread::bind([&] {
        started.set_value();
        char c;
        // Blocks for good: this work never looks at check().
        return ::read(never_written[0], &c, 1);
    }));
    worker.timeout = 200;  // the grace period itself is not under test here
    Outcome got(worker);
    worker.start();
    started.get_future().wait();
    QElapsedTimer clock;
    clock.start();
    worker.terminate();
    EXPECT_GE(clock.elapsed(), 190);
    EXPECT_TRUE(worker.isFinished());
    ASSERT_EQ(got.cancel.size(), 1u);
    EXPECT_EQ(exception_type_name(got.cancel[0]), "TerminatedError");
    EXPECT_EQ(exception_message(got.cancel[0]), "Thread was forcibly terminated");
    EXPECT_TRUE(got.done.empty() && got.fail.empty());
    ::close(never_written[0]);
    ::close(never_written[1]);
}

}  // namespace
}  // namespace seqloom
