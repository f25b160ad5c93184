#include "common/worker_thread.hpp"

#include <cxxabi.h>

#include <QDeadlineTimer>

namespace seqloom {

WorkerThread::WorkerThread(Function function, QObject* parent) : QThread(parent), function_(std::move(function)) {
    qRegisterMetaType<std::exception_ptr>();
}

void WorkerThread::check() {
    if (QThread* thread = QThread::currentThread(); thread && thread->isInterruptionRequested())
        throw CancelledError(-1);
}

void WorkerThread::run() {
    QVariant result;
    try {
        result = function_();
    } catch (const abi::__forced_unwind&) {
        throw;  // the thread is being killed: let the unwinding finish it
    } catch (const CancelledError&) {
        emit cancel(std::current_exception());
        return;
    } catch (...) {
        const auto error = std::current_exception();
        emit fail(error, QString::fromStdString(exception_trace(error)));
        return;
    }
    emit done(result);
}

void WorkerThread::terminate() {
    requestInterruption();
    exit(-1);
    if (wait(QDeadlineTimer(timeout))) return;
    QThread::terminate();
    wait();
    emit cancel(std::make_exception_ptr(TerminatedError()));
}

}  // namespace seqloom

// Compiled here rather than in one shared unit, so that programs without widgets
// do not pull in the widget libraries.
#include "moc_worker_thread.cpp"
