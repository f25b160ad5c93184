#pragma once
// Process runs one registered child function (see child_mode.hpp) in a child
// process, a new start of this program's own executable, and watches it from a
// thread of its own. The child's standard output and standard error come back
// as they are written; its result or exception comes back when it ends.
//
// Five channels link the two: control (one tag, "RESULT" or "EXCEPTION"), data
// (the result or the exception, right after the tag), out and err (one message
// per write of the child) and in (closed at once: the child's standard input is
// at its end from the start).
//
// Signals, emitted from the watching thread once every channel is drained:
//   done(result)   the function returned;
//   fail(error)    the function raised: the exception rebuilt with its kind and message;
//   error(status)  the child ended with a non-zero status (its exit code, or minus
//                  the signal that killed it) and quit() was not asked for.
// A child that cannot be started at all gives `fail` with the reason (IOError).

#include <sys/types.h>

#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <QThread>

#include "common/channel.hpp"
#include "common/text_stream.hpp"
#include "common/worker_thread.hpp"

namespace seqloom {

class Process : public QThread {
    Q_OBJECT

public:
    Process(QString function, QJsonArray args = {}, QObject* parent = nullptr);
    // Kills a child that still runs and waits for the watching thread.
    ~Process() override;

    // Where out and err text goes, written from the watching thread (so the
    // stream must accept writes from any thread). Without a stream both are
    // discarded. Call before start().
    void setStream(TextStreamPtr stream);

    // Stops the child at once. Neither `error` nor, without a tag already
    // received, `done` or `fail` follows. Also stops a child that has not started.
    void quit();

signals:
    void done(const QJsonValue& result);
    void fail(std::exception_ptr error);
    void error(int status);

protected:
    void run() override;
    // The handlers of the out and err channels; by default they write to the stream.
    virtual void handleOut(const std::string& text);
    virtual void handleErr(const std::string& text);

private:
    // The child started with its channels; false (after `fail`) when it could
    // not be.
    bool launch();
    // Passes the child's messages on until it has ended and every channel is
    // drained.
    void watch();
    // The child's outcome as a signal.
    void report();
    void handleTag(const std::string& tag);
    void reap();

    QString function_;
    QJsonArray args_;
    Channel control_, data_, out_, err_, in_;
    TextStreamPtr stream_;

    std::mutex mutex_;  // quit_ and pidfd_, shared with quit()
    bool quit_ = false;
    bool started_ = false;
    int pidfd_ = -1;

    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    std::optional<std::string> tag_;
    std::string payload_;
};

// The outcome of a child function run to its end with run_in_child.
struct ChildOutcome {
    enum class Kind { None, Done, Fail, Error };
    Kind kind = Kind::None;
    QJsonValue result;
    std::exception_ptr error;
    int status = 0;
};

// Runs a child function and waits for it on the calling thread, without an event
// loop. When an interruption is requested for the calling thread (a
// WorkerThread being stopped), the child is stopped and CancelledError raised.
// `check`, when given, is called every 50 ms while the child runs; when it
// raises, the child is stopped and the exception passes on.
ChildOutcome run_in_child(const QString& function, const QJsonArray& args, TextStreamPtr stream,
                          const std::function<void()>& check = {});

}  // namespace seqloom
