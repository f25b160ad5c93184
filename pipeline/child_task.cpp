/*
 * Turns each way a child process can end into a returned value or an exception. run_child_task
 * starts one child, waits for it and passes the outcome on, while child_task_result also serves
 * callers that collected an outcome themselves, as the parallel batch does.
 */
#include "pipeline/child_task.hpp"

#include <cctype>
#include <csignal>
#include <cstring>
#include <exception>

#include "common/background_errors.hpp"
#include "engines/engine.hpp"

namespace seqloom {

namespace {

// A negative status is a signal number: -9 gives "killed by signal SIGKILL", 1 gives "exit status
// 1". sigabbrev_np returns null for a number it does not know, and the bare number is shown then.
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
    const ChildOutcome outcome = run_in_child(function, args, hooks.log, [&] { hooks.check_cancel(); });
    // A cancel wins over whatever the child left.
    hooks.check_cancel();
    return child_task_result(outcome, engine, doing);
}

QJsonValue child_task_result(const ChildOutcome& outcome, const std::string& engine, const std::string& doing) {
    switch (outcome.kind) {
    case ChildOutcome::Kind::Done:
        return outcome.result;
    case ChildOutcome::Kind::Fail: {
        // The engine's own words seldom say which input they are about; with
        // several tasks in a run the user must learn which one failed.
        const std::string type = exception_type_name(outcome.error);
        // An empty `doing` must leave here too, since the code below overwrites the first
        // character of its copy.
        if (type == "CancelledError" || type == "FailedError" || doing.empty())
            std::rethrow_exception(outcome.error);
        std::string context = doing;
        // The cast keeps toupper defined for bytes above 127.
        context[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(context[0])));
        std::rethrow_exception(rebuild_exception(type, context + ": " + exception_message(outcome.error),
                                                 exception_code(outcome.error)));
    }
    case ChildOutcome::Kind::Error:
        throw EngineError(engine + " stopped unexpectedly while " + doing + " (" + describe_status(outcome.status) +
                          ").");
    case ChildOutcome::Kind::None:
        break;
    }
    throw EngineError(engine + " ended without a result while " + doing + ".");
}

}  // namespace seqloom
