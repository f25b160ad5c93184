#include "pipeline/child_batch.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include <QThread>

#include "common/background_errors.hpp"
#include "common/process.hpp"
#include "pipeline/child_task.hpp"

namespace seqloom {

namespace {

// The output of one child: held, write by write, until the task's turn comes,
// then passed on as it arrives.
class HeldLog : public TextStream {
public:
    explicit HeldLog(TextStreamPtr target) : target_(std::move(target)) {}

    void write(std::string_view text) override {
        std::lock_guard lock(mutex_);
        if (!target_) return;
        if (live_)
            target_->write(text);
        else
            held_.emplace_back(text);
    }

    // Passes on what was held and everything after it. Under the lock, so
    // that a piece arriving meanwhile waits for the ones before it.
    void goLive() {
        std::lock_guard lock(mutex_);
        live_ = true;
        if (!target_) return;
        for (const std::string& piece : held_) target_->write(piece);
        held_.clear();
        held_.shrink_to_fit();
    }

private:
    std::mutex mutex_;
    TextStreamPtr target_;
    std::vector<std::string> held_;
    bool live_ = false;
};

struct Task {
    enum class State { Waiting, Running, Ended, Stopped };
    State state = State::Waiting;
    std::shared_ptr<HeldLog> log;
    std::unique_ptr<Process> process;
    ChildOutcome outcome;
};

void check_interruption(const RunHooks& hooks) {
    QThread* self = QThread::currentThread();
    if (self && self->isInterruptionRequested()) throw CancelledError(-1);
    hooks.check_cancel();
}

bool is_cancel(const std::exception_ptr& error) {
    return exception_type_name(error) == "CancelledError";
}

}  // namespace

void run_child_batch(const std::vector<ChildJob>& jobs, std::size_t parallel, const RunHooks& hooks) {
    const std::size_t count = jobs.size();
    parallel = std::max<std::size_t>(parallel, 1);
    std::vector<Task> tasks(count);

    // Children report their end from their watching threads.
    std::mutex mutex;
    std::condition_variable ended;
    std::vector<std::size_t> ends;

    std::size_t next = 0;      // the next job to start
    std::size_t head = 0;      // the first job not handed over
    std::size_t running = 0;   // children alive
    std::size_t finished = 0;  // children that ended by themselves
    bool head_begun = false;
    std::optional<std::size_t> failed;  // the first job known to have failed

    auto start = [&](std::size_t i) {
        Task& task = tasks[i];
        task.log = std::make_shared<HeldLog>(hooks.log);
        task.process = std::make_unique<Process>(jobs[i].function, jobs[i].args);
        Process* process = task.process.get();
        process->setStream(task.log);
        ChildOutcome* outcome = &task.outcome;
        QObject::connect(
            process, &Process::done, process,
            [outcome](const QJsonValue& result) {
                outcome->kind = ChildOutcome::Kind::Done;
                outcome->result = result;
            },
            Qt::DirectConnection);
        QObject::connect(
            process, &Process::fail, process,
            [outcome](std::exception_ptr error) {
                outcome->kind = ChildOutcome::Kind::Fail;
                outcome->error = std::move(error);
            },
            Qt::DirectConnection);
        QObject::connect(
            process, &Process::error, process,
            [outcome](int status) {
                outcome->kind = ChildOutcome::Kind::Error;
                outcome->status = status;
            },
            Qt::DirectConnection);
        QObject::connect(
            process, &QThread::finished, process,
            [&mutex, &ended, &ends, i] {
                std::lock_guard lock(mutex);
                ends.push_back(i);
                ended.notify_all();
            },
            Qt::DirectConnection);
        task.state = Task::State::Running;
        ++running;
        process->start();
    };

    // Takes in the children that ended; the outcome was set on their watching
    // thread, which wait() has seen end.
    auto collect = [&](const std::vector<std::size_t>& which) {
        for (std::size_t i : which) {
            Task& task = tasks[i];
            if (task.state != Task::State::Running) continue;
            task.process->wait();
            task.process.reset();
            --running;
            if (failed && i > *failed) {
                task.state = Task::State::Stopped;
                continue;
            }
            task.state = Task::State::Ended;
            ++finished;
            if (task.outcome.kind != ChildOutcome::Kind::Done && (!failed || i < *failed)) failed = i;
            if (i != head && head < count) hooks.update(static_cast<int>(finished), static_cast<int>(count),
                                                        jobs[head].label);
        }
        // Jobs after a failed one would never have run one at a time.
        if (failed)
            for (std::size_t i = *failed + 1; i < next; ++i)
                if (tasks[i].state == Task::State::Running) tasks[i].process->quit();
    };

    auto stop_all = [&] {
        for (Task& task : tasks)
            if (task.state == Task::State::Running) task.process->quit();
        for (Task& task : tasks)
            if (task.state == Task::State::Running) {
                task.process->wait();
                task.process.reset();
                task.state = Task::State::Stopped;
            }
        running = 0;
    };

    try {
        while (head < count) {
            // No new child once a cancel is asked for.
            check_interruption(hooks);
            while (running < parallel && next < count && (!failed || next < *failed)) start(next++);
            if (!head_begun) {
                hooks.update(static_cast<int>(finished), static_cast<int>(count), jobs[head].label);
                if (jobs[head].begin) jobs[head].begin();
                tasks[head].log->goLive();
                head_begun = true;
            }
            if (tasks[head].state == Task::State::Ended) {
                // A cancel wins over whatever the child left.
                check_interruption(hooks);
                const QJsonValue result = child_task_result(tasks[head].outcome, jobs[head].engine, jobs[head].doing);
                if (jobs[head].end) jobs[head].end(result);
                tasks[head] = Task();
                tasks[head].state = Task::State::Stopped;
                ++head;
                head_begun = false;
                continue;
            }
            std::vector<std::size_t> now;
            {
                std::unique_lock lock(mutex);
                ended.wait_for(lock, std::chrono::milliseconds(50), [&] { return !ends.empty(); });
                now.swap(ends);
            }
            collect(now);
            check_interruption(hooks);
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        stop_all();
        if (is_cancel(error)) {
            for (std::size_t i = head; i < count; ++i) {
                const Task& task = tasks[i];
                if (!jobs[i].keep || task.state != Task::State::Ended || task.outcome.kind != ChildOutcome::Kind::Done)
                    continue;
                try {
                    jobs[i].keep(task.outcome.result);
                } catch (...) {
                    // What could not be kept is aligned again next time.
                }
            }
        }
        throw;
    }
}

}  // namespace seqloom
