#pragma once
// One engine task in a child process of its own, waited for with the run's
// cancellation check, every way it can end turned into a result or an error.

#include <string>

#include <QJsonArray>
#include <QJsonValue>
#include <QString>

#include "common/process.hpp"
#include "pipeline/run_hooks.hpp"

namespace seqloom {

// Runs the registered child function `function` with `args` in a new child
// process, its standard output and error going live to hooks.log, and waits
// for it. While it runs, hooks.check is called every 50 ms; when it raises,
// the child is stopped and the exception passes on. Once the child has ended,
// hooks.check is called again, so that a cancel wins over whatever the child
// left. Then:
// - the function returned: its result;
// - the function raised: that exception, as rebuilt from the child, of the
//   same kind, its message opened by what the task was doing ("Aligning
//   "coi": ..."); interruptions (CancelledError and its kin) pass as they are;
// - the child ended abnormally: EngineError "{engine} stopped unexpectedly
//   while {doing} ({how})." where {how} names the exit status or the signal;
// - the child ended without reporting anything: EngineError "{engine} ended
//   without a result while {doing}.".
QJsonValue run_child_task(const QString& function, const QJsonArray& args, const RunHooks& hooks,
                          const std::string& engine, const std::string& doing);

// The result of a child task that has ended, or its error, as run_child_task
// gives them.
QJsonValue child_task_result(const ChildOutcome& outcome, const std::string& engine, const std::string& doing);

}  // namespace seqloom
