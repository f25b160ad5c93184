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
    const ChildOutcome outcome = run_in_child(function, args, hooks.log, [&] { hooks.check_cancel(); });
    // A cancel wins over whatever the child left.
    hooks.check_cancel();
    switch (outcome.kind) {
    case ChildOutcome::Kind::Done:
        return outcome.result;
    case ChildOutcome::Kind::Fail:
        std::rethrow_exception(outcome.error);
    case ChildOutcome::Kind::Error:
        throw EngineError(engine + " stopped unexpectedly while " + doing + " (" + describe_status(outcome.status) +
                          ").");
    case ChildOutcome::Kind::None:
        break;
    }
    throw EngineError(engine + " ended without a result while " + doing + ".");
}

}  // namespace seqloom
