/*
 * Checks that a function run in a child process reports back properly: its return value, its
 * exception, its exit status and what it printed. The functions are registered under names at
 * namespace scope, and the tests ask for them by name. For most tests run_child starts a Process,
 * watch records its signals and output in a ChildRun, and the checks begin once the process has
 * been waited for. The recording happens on another thread, so the output log is locked and lets a
 * test wait for a given piece. The last tests use run_in_child, which blocks until the outcome is
 * known.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include <QJsonArray>

#include "common/child_mode.hpp"
#include "common/process.hpp"

namespace seqloom {
namespace {

// The functions these tests run in children (this test program started again).
SEQLOOM_ERROR_KIND(MarkerClash, Error);

// Constructed during static initialisation, before main() runs, so the name is already known when
// the child mode takes over in the new start of the program.
const ChildFunctionRegistration kEcho("test.echo", [](const QJsonArray& args) { return args.at(0); });
// An argument other than "value" or "cancel" ends in MarkerClash, a kind declared in the tests
// themselves.
const ChildFunctionRegistration kRaise("test.raise", [](const QJsonArray& args) -> QJsonValue {
    const auto kind = args.at(0).toString();
    if (kind == "value") throw ValueError("bad value");
    if (kind == "cancel") throw CancelledError(5);
    throw MarkerClash("two markers named COI");
});
const ChildFunctionRegistration kMessages("test.messages", [](const QJsonArray&) {
    std::cout << "abc";
    std::cout << "def\n";
    return QJsonValue("returned");
});
const ChildFunctionRegistration kStdin("test.stdin", [](const QJsonArray&) {
    std::string line;
    const bool nothing = !std::getline(std::cin, line) && std::cin.eof();
    char c;
    // Asks twice: getline must have met the end of the stream, and a direct read of the descriptor
    // must return 0, which means end of file and not an error.
    return QJsonValue(nothing && ::read(STDIN_FILENO, &c, 1) == 0);
});
const ChildFunctionRegistration kFlood("test.flood", [](const QJsonArray& args) {
    const int count = args.at(0).toInt();
    const std::string piece(100, 'x');
    for (int i = 0; i < count; ++i) {
        std::cout << piece;
        // One "e" goes to standard error for every ten pieces, starting with the first: a count of
        // 20000 gives 2000 of them.
        if (i % 10 == 0) std::cerr << "e";
    }
    return QJsonValue(count);
});
const ChildFunctionRegistration kExit("test.exit", [](const QJsonArray& args) -> QJsonValue {
    std::cout << "leaving\n";
    // _Exit leaves at once, without flushing streams or returning a value, so "leaving" reaches
    // the parent only if it was passed on when written.
    std::_Exit(args.at(0).toInt());
});
const ChildFunctionRegistration kKilled("test.killed", [](const QJsonArray&) -> QJsonValue {
    ::raise(SIGKILL);
    // Not reached, since SIGKILL cannot be caught; the lambda still needs a return value.
    return {};
});
const ChildFunctionRegistration kBlock("test.block", [](const QJsonArray&) -> QJsonValue {
    // Tells the parent that the function is running. After that it never returns, so it ends only
    // when stopped from outside.
    std::cout << "ready\n";
    for (;;) ::pause();
});

// Records every piece of text, and lets a test wait for a given piece.
class Recorder : public TextStream {
public:
    void write(std::string_view text) override {
        std::lock_guard lock(mutex_);
        // Copies the text, because the view need not stay valid after the call.
        pieces_.emplace_back(text);
        changed_.notify_all();
    }
    std::vector<std::string> pieces() const {
        std::lock_guard lock(mutex_);
        return pieces_;
    }
    // The text must equal a whole piece, not a part of one. Pieces recorded before the call count
    // too, so it does not matter whether the child or the test gets here first. Gives up with
    // false after 10 seconds.
    bool wait_for(const std::string& piece) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
            return std::find(pieces_.begin(), pieces_.end(), piece) != pieces_.end();
        });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> pieces_;
};

// Outcomes are kept in vectors, so a signal sent twice, or two different ones, shows up in the
// sizes. pieces_at_outcome is the number of pieces logged when the latest outcome signal came.
struct ChildRun {
    std::vector<QJsonValue> done;
    std::vector<std::exception_ptr> fail;
    std::vector<int> error;
    std::size_t pieces_at_outcome = 0;
    std::shared_ptr<Recorder> log = std::make_shared<Recorder>();
};

// Connects a process's signals to a record; the signals come from the watching thread.
void watch(Process& p, ChildRun& run) {
    p.setStream(run.log);
    // Holds a reference to run, so the record must outlive the process's signals.
    auto note = [&run] { run.pieces_at_outcome = run.log->pieces().size(); };
    // The direct connection runs the slot on the emitting thread. A queued one would need an event
    // loop in the test's thread, which is blocked in wait(), and would count the pieces too late.
    QObject::connect(
        &p, &Process::done, &p, [&run, note](const QJsonValue& v) { run.done.push_back(v), note(); },
        Qt::DirectConnection);
    QObject::connect(
        &p, &Process::fail, &p, [&run, note](std::exception_ptr e) { run.fail.push_back(e), note(); },
        Qt::DirectConnection);
    QObject::connect(
        &p, &Process::error, &p, [&run, note](int status) { run.error.push_back(status), note(); },
        Qt::DirectConnection);
}

ChildRun run_child(const char* function, QJsonArray args = {}) {
    // Declared before the process, so it is destroyed after it and the connected slots do not
    // outlive their record.
    ChildRun run;
    Process p(function, std::move(args));
    watch(p, run);
    p.start();
    EXPECT_TRUE(p.wait(QDeadlineTimer(20000))) << function;
    return run;
}

TEST(Process, DoneCarriesTheReturnValueIncludingAnEmptyOne) {
    // The third value is a JSON null: a function that returns nothing useful must still lead to
    // done.
    const std::vector<QJsonValue> values = {QJsonValue(42), QJsonValue("marker"), QJsonValue(),
                                            QJsonValue(QJsonArray{1, "two"})};
    for (const auto& value : values) {
        const ChildRun run = run_child("test.echo", QJsonArray{value});
        ASSERT_EQ(run.done.size(), 1u);
        EXPECT_EQ(run.done[0], value.isUndefined() ? QJsonValue() : value);
        EXPECT_TRUE(run.fail.empty() && run.error.empty());
    }
}

TEST(Process, FailRebuildsTheChildsExceptionWithItsTypeAndMessage) {
    struct Case {
        const char* kind;
        const char* type;
        const char* message;
        int code;
    };
    // Only the cancellation carries a code: 5 goes into the message and also comes back from
    // exception_code; the other kinds give 0.
    for (const Case& c : {Case{"value", "ValueError", "bad value", 0},
                          Case{"cancel", "CancelledError", "Thread cancelled with code: 5", 5},
                          Case{"clash", "MarkerClash", "two markers named COI", 0}}) {
        const ChildRun run = run_child("test.raise", QJsonArray{c.kind});
        ASSERT_EQ(run.fail.size(), 1u) << c.kind;
        EXPECT_TRUE(run.done.empty() && run.error.empty());
        EXPECT_EQ(exception_type_name(run.fail[0]), c.type);
        EXPECT_EQ(exception_message(run.fail[0]), c.message);
        EXPECT_EQ(exception_code(run.fail[0]), c.code);
    }
    // Kinds the program knows come back as themselves.
    const ChildRun run = run_child("test.raise", QJsonArray{"value"});
    EXPECT_THROW(std::rethrow_exception(run.fail.at(0)), ValueError);
}

TEST(Process, EachWriteArrivesAsOneMessageInOrderBeforeDone) {
    const ChildRun run = run_child("test.messages");
    // Two writes stay two pieces, although the first does not end its line.
    EXPECT_EQ(run.log->pieces(), (std::vector<std::string>{"abc", "def\n"}));
    ASSERT_EQ(run.done.size(), 1u);
    EXPECT_EQ(run.done[0].toString(), "returned");
    // Both pieces were in the log when done was signalled, not merely by the end of the wait.
    EXPECT_EQ(run.pieces_at_outcome, 2u);
}

TEST(Process, TheChildsStandardInputIsAtItsEnd) {
    const ChildRun run = run_child("test.stdin");
    ASSERT_EQ(run.done.size(), 1u);
    EXPECT_EQ(run.done[0], QJsonValue(true));
}

TEST(Process, AFloodOfOutputIsFullyDeliveredBeforeDone) {
    const int count = 20000;  // 2 MB: far more than a pipe holds
    const ChildRun run = run_child("test.flood", QJsonArray{count});
    ASSERT_EQ(run.done.size(), 1u);
    const auto pieces = run.log->pieces();
    // Equal counts mean that nothing came in after done.
    EXPECT_EQ(run.pieces_at_outcome, pieces.size());
    std::size_t out = 0, err = 0;
    // The conditional picks which of the two counters to raise.
    for (const auto& p : pieces) (p == "e" ? err : out) += 1;
    EXPECT_EQ(out, static_cast<std::size_t>(count));
    EXPECT_EQ(err, static_cast<std::size_t>(count / 10));
}

TEST(Process, ANonZeroExitIsAnErrorAndAQuietExitGivesNoSignal) {
    struct Case {
        const char* function;
        int arg;
        int status;
    };
    // A child ended by a signal reports the signal's number as a negative status, which keeps it
    // apart from an ordinary exit code such as 3.
    for (const Case& c : {Case{"test.exit", 3, 3}, Case{"test.killed", 0, -SIGKILL}}) {
        const ChildRun run = run_child(c.function, QJsonArray{c.arg});
        EXPECT_EQ(run.error, std::vector<int>{c.status}) << c.function;
        EXPECT_TRUE(run.done.empty() && run.fail.empty());
    }
    // A child that exits with 0 before its function returns has neither a result nor an error to
    // report, so no signal comes, but its output still does.
    const ChildRun quiet = run_child("test.exit", QJsonArray{0});
    EXPECT_TRUE(quiet.done.empty() && quiet.fail.empty() && quiet.error.empty());
    EXPECT_EQ(quiet.log->pieces(), std::vector<std::string>{"leaving\n"});
}

TEST(Process, QuitEndsTheChildWithNeitherErrorNorDone) {
    ChildRun run;
    Process p("test.block");
    watch(p, run);
    p.start();
    // Without this wait, quit could hit a child that is still starting, and the test would not
    // show that a running function can be ended.
    ASSERT_TRUE(run.log->wait_for("ready\n"));
    p.quit();
    ASSERT_TRUE(p.wait(QDeadlineTimer(10000)));
    EXPECT_TRUE(run.done.empty() && run.fail.empty() && run.error.empty());
}

TEST(Process, AnUnknownFunctionFailsInTheChild) {
    const ChildRun run = run_child("test.no_such_function");
    // The parent does not check the name; the lookup fails in the child and comes back as an
    // exception like those its functions throw.
    ASSERT_EQ(run.fail.size(), 1u);
    EXPECT_EQ(exception_type_name(run.fail[0]), "KeyError");
    EXPECT_EQ(exception_message(run.fail[0]), "No child function 'test.no_such_function'");
}

TEST(Process, RunInChildWaitsForTheOutcome) {
    auto log = std::make_shared<Recorder>();
    const ChildOutcome done = run_in_child("test.messages", {}, log);
    EXPECT_EQ(done.kind, ChildOutcome::Kind::Done);
    EXPECT_EQ(done.result.toString(), "returned");
    EXPECT_EQ(log->pieces().size(), 2u);
    // No stream is given here, and the outcome is still delivered.
    const ChildOutcome error = run_in_child("test.exit", QJsonArray{7}, nullptr);
    EXPECT_EQ(error.kind, ChildOutcome::Kind::Error);
    EXPECT_EQ(error.status, 7);
}

}  // namespace
}  // namespace seqloom

namespace seqloom {
namespace {

TEST(Process, StoppingAWorkerThatWaitsForAChildStopsTheChild) {
    auto log = std::make_shared<Recorder>();
    // The lambda holds its own share of the log, so the log lives as long as the worker may write
    // to it.
    WorkerThread worker(WorkerThread::bind([log] { run_in_child("test.block", {}, log); }));
    std::vector<std::exception_ptr> cancelled;
    QObject::connect(
        &worker, &WorkerThread::cancel, &worker, [&](std::exception_ptr e) { cancelled.push_back(e); },
        Qt::DirectConnection);
    worker.start();
    // Once "ready" has arrived, the worker is known to be blocked waiting for its child.
    ASSERT_TRUE(log->wait_for("ready\n"));
    worker.stop();
    // test.block does not return by itself, so a worker that ends in time shows that stop() broke
    // off the wait for the child.
    ASSERT_TRUE(worker.wait(QDeadlineTimer(10000)));
    ASSERT_EQ(cancelled.size(), 1u);
    EXPECT_EQ(exception_type_name(cancelled[0]), "CancelledError");
}

}  // namespace
}  // namespace seqloom
