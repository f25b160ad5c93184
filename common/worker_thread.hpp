#pragma once
// WorkerThread runs one function, with arguments fixed at construction, on a
// thread of its own and reports the outcome through signals: `done` with the
// result, `fail` with the exception and its trace, `cancel` when the work was
// cancelled or had to be killed.

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

#include <QMetaType>
#include <QString>
#include <QThread>
#include <QVariant>

#include "common/background_errors.hpp"

Q_DECLARE_METATYPE(std::exception_ptr)

namespace seqloom {

class WorkerThread : public QThread {
    Q_OBJECT

public:
    using Function = std::function<QVariant()>;

    explicit WorkerThread(Function function, QObject* parent = nullptr);

    // The function with its arguments; its result becomes the payload of `done`
    // (an empty QVariant for a function that returns nothing).
    template <class F, class... Args>
    static Function bind(F&& function, Args&&... args) {
        static_assert(std::is_invocable_v<F, Args...>, "the function cannot take these arguments");
        return [call = std::bind_front(std::forward<F>(function), std::forward<Args>(args)...)]() mutable {
            using R = std::invoke_result_t<decltype(call)&>;
            if constexpr (std::is_void_v<R>) {
                call();
                return QVariant();
            } else if constexpr (std::is_same_v<std::decay_t<R>, QVariant>) {
                return call();
            } else {
                return QVariant::fromValue(call());
            }
        };
    }

    // The grace period of terminate(), in milliseconds.
    int timeout = 1000;

    // Called by the work at points where it may stop: raises CancelledError(-1)
    // when an interruption was requested for the thread it runs on.
    static void check();

    // Ends the work: asks it to stop (check() raises, a running event loop ends
    // with -1), waits up to `timeout` ms, then kills the thread and emits `cancel`
    // with TerminatedError. Returns at once when the thread is not running.
    void terminate();

signals:
    void done(const QVariant& result);
    void fail(std::exception_ptr error, const QString& trace);
    void cancel(std::exception_ptr error);

protected:
    void run() override;

private:
    Function function_;
};

}  // namespace seqloom
