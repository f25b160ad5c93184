#pragma once
// WorkerThread runs one function, with arguments fixed at construction, on a
// thread of its own and reports the outcome through signals: `done` with the
// result, `fail` with the exception and its trace, `cancel` when the work was
// cancelled.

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

    // The work's cancellation check, bound to the thread that calls this (the
    // worker, inside its work): raises CancelledError(-1) once a stop was
    // asked, and is safe to call from any thread the work starts, as readers
    // and observers of a stream do.
    static std::function<void()> checker();

    // Starts the work; a stop asked for an earlier run no longer counts.
    void start();

    // Asks the work to stop: its check raises, a running event loop ends with -1.
    // Returns at once; the work ends at its next check and then reports as
    // usual (`cancel` for a CancelledError), and `finished` tells that the
    // thread has ended. Nothing is ever killed: a thread killed midway would
    // leave locks held and temporary folders behind.
    void stop();
    // Whether stop() was called since the last start().
    bool stopRequested() const { return stopRequested_; }

signals:
    void done(const QVariant& result);
    void fail(std::exception_ptr error, const QString& trace);
    void cancel(std::exception_ptr error);

protected:
    void run() override;

private:
    Function function_;
    bool stopRequested_ = false;
};

}  // namespace seqloom
