#pragma once
// Engine tasks of one run (a marker to align, a tree to compute), several in
// child processes at once, handed over one after the other in the order they
// were given. Whatever the number of children, the run reads as if they ran
// one at a time: each task's log block is kept whole and appears in order
// (the first unfinished task's output is shown live, the others' is held until
// their turn), each task's result is taken on the calling thread in order, and
// the error that ends the run is the first one in that order.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <QJsonArray>
#include <QJsonValue>
#include <QString>

#include "pipeline/run_hooks.hpp"

namespace seqloom {

struct ChildJob {
    // The registered child function and its arguments.
    QString function;
    QJsonArray args;
    // For errors, as run_child_task takes them: "MAFFT", "aligning \"coi\"".
    std::string engine;
    std::string doing;
    // The progress label while the task is the first unfinished one.
    std::string label;
    // Writes the task's opening lines to the log when its turn comes, before
    // its output.
    std::function<void()> begin;
    // Takes the task's result in turn; raising ends the run.
    std::function<void(const QJsonValue& result)> end;
    // Optional: after a cancel, takes the result of a task that had succeeded
    // before its turn came, so that finished work is not thrown away. Its
    // errors are ignored.
    std::function<void(const QJsonValue& result)> keep;
};

// Runs every job, with at most `parallel` (at least 1) children alive at any
// time, started in order. Progress: hooks.update(finished, jobs, label of the
// first unfinished job) when that job's turn comes and whenever a later one
// finishes.
//
// A cancel (hooks.check raising, or an interruption requested for the calling
// thread) stops every running child at once; the jobs handed over before it
// stay done, and `keep` takes the ones that had succeeded since. A job that
// fails stops no earlier one: those still running are waited for and handed
// over, since one at a time they would have run; the children of later jobs
// are stopped, and its error (as child_task_result words it) ends the run.
void run_child_batch(const std::vector<ChildJob>& jobs, std::size_t parallel, const RunHooks& hooks);

}  // namespace seqloom
