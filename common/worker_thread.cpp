#include "common/worker_thread.hpp"

namespace seqloom {

WorkerThread::WorkerThread(Function function, QObject* parent) : QThread(parent), function_(std::move(function)) {
    qRegisterMetaType<std::exception_ptr>();
}

std::function<void()> WorkerThread::checker() {
    return [thread = QThread::currentThread()] {
        if (thread->isInterruptionRequested()) throw CancelledError(-1);
    };
}

void WorkerThread::run() {
    QVariant result;
    try {
        result = function_();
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

void WorkerThread::start() {
    stopRequested_ = false;
    QThread::start();
}

void WorkerThread::stop() {
    // Set even when the thread has just ended: its `finished` may still be on
    // its way, and whoever waits for it must learn that a stop was asked.
    stopRequested_ = true;
    requestInterruption();
    exit(-1);
}

}  // namespace seqloom

// Compiled here rather than in one shared unit, so that programs without widgets
// do not pull in the widget libraries.
#include "moc_worker_thread.cpp"
