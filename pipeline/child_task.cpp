#include "pipeline/child_task.hpp"

#include <csignal>
#include <cstring>
#include <exception>

#include <QDeadlineTimer>

#include "common/process.hpp"
#include "engines/engine.hpp"

namespace seqloom {

namespace {

std::string describe_status(int status) {
    if (status < 0) {
        const char* name = ::sigabbrev_np(-status);
        return "killed by signal " + (name ? "SIG" + std::string(name) : std::to_string(-status));
    }
    return "exit status " + std::to_string(status);
}

}  // namespace

QJsonValue run_child_task(const QString& function, const QJsonArray& args, const RunHooks& hooks,
                          const std::string& engine, const std::string& doing) {
    enum class Outcome { None, Done, Fail, Error };
    Outcome outcome = Outcome::None;
    QJsonValue result;
    std::exception_ptr error;
    int status = 0;

    Process process(function, args);
    process.setStream(hooks.log);
    // The watching thread emits once it has drained every channel; its end,
    // which wait() sees, comes after.
    QObject::connect(
        &process, &Process::done, &process,
        [&](const QJsonValue& value) {
            outcome = Outcome::Done;
            result = value;
        },
        Qt::DirectConnection);
    QObject::connect(
        &process, &Process::fail, &process,
        [&](std::exception_ptr e) {
            outcome = Outcome::Fail;
            error = std::move(e);
        },
        Qt::DirectConnection);
    QObject::connect(
        &process, &Process::error, &process,
        [&](int s) {
            outcome = Outcome::Error;
            status = s;
        },
        Qt::DirectConnection);
    process.start();
    while (!process.wait(QDeadlineTimer(50))) {
        try {
            hooks.check_cancel();
        } catch (...) {
            process.quit();
            process.wait();
            throw;
        }
    }
    hooks.check_cancel();
    switch (outcome) {
    case Outcome::Done:
        return result;
    case Outcome::Fail:
        std::rethrow_exception(error);
    case Outcome::Error:
        throw EngineError(engine + " stopped unexpectedly while " + doing + " (" + describe_status(status) + ").");
    case Outcome::None:
        break;
    }
    throw EngineError(engine + " ended without a result while " + doing + ".");
}

}  // namespace seqloom
