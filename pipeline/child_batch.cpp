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

// One run of run_child_batch: the tasks, the children alive and the order in
// which their results are handed over.
class ChildBatch {
public:
    ChildBatch(const std::vector<ChildJob>& jobs, std::size_t parallel, const RunHooks& hooks)
        : jobs_(jobs), parallel_(std::max<std::size_t>(parallel, 1)), hooks_(hooks), tasks_(jobs.size()) {}

    void run() {
        try {
            while (head_ < jobs_.size()) {
                // No new child once a cancel is asked for.
                check_interruption(hooks_);
                while (running_ < parallel_ && next_ < jobs_.size() && (!failed_ || next_ < *failed_))
                    start(next_++);
                begin_head();
                if (tasks_[head_].state == Task::State::Ended) {
                    hand_over_head();
                    continue;
                }
                collect(wait_for_ends());
                check_interruption(hooks_);
            }
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            stop_all();
            if (is_cancel(error)) keep_finished();
            throw;
        }
    }

private:
    void start(std::size_t i) {
        Task& task = tasks_[i];
        task.log = std::make_shared<HeldLog>(hooks_.log);
        task.process = std::make_unique<Process>(jobs_[i].function, jobs_[i].args);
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
        // Children report their end from their watching threads.
        QObject::connect(
            process, &QThread::finished, process,
            [this, i] {
                std::lock_guard lock(mutex_);
                ends_.push_back(i);
                ended_.notify_all();
            },
            Qt::DirectConnection);
        task.state = Task::State::Running;
        ++running_;
        process->start();
    }

    // The first job not handed over begins its turn: its label, its opening
    // lines and its output from now on live.
    void begin_head() {
        if (head_begun_) return;
        hooks_.update(static_cast<int>(finished_), static_cast<int>(jobs_.size()), jobs_[head_].label);
        if (jobs_[head_].begin) jobs_[head_].begin();
        tasks_[head_].log->goLive();
        head_begun_ = true;
    }

    void hand_over_head() {
        // A cancel wins over whatever the child left.
        check_interruption(hooks_);
        const QJsonValue result =
            child_task_result(tasks_[head_].outcome, jobs_[head_].engine, jobs_[head_].doing);
        if (jobs_[head_].end) jobs_[head_].end(result);
        tasks_[head_] = Task();
        tasks_[head_].state = Task::State::Stopped;
        ++head_;
        head_begun_ = false;
    }

    // The children that ended since the last look; waits a little for one.
    std::vector<std::size_t> wait_for_ends() {
        std::vector<std::size_t> now;
        std::unique_lock lock(mutex_);
        ended_.wait_for(lock, std::chrono::milliseconds(50), [&] { return !ends_.empty(); });
        now.swap(ends_);
        return now;
    }

    // Takes in the children that ended; the outcome was set on their watching
    // thread, which wait() has seen end.
    void collect(const std::vector<std::size_t>& which) {
        for (std::size_t i : which) {
            Task& task = tasks_[i];
            if (task.state != Task::State::Running) continue;
            task.process->wait();
            task.process.reset();
            --running_;
            if (failed_ && i > *failed_) {
                task.state = Task::State::Stopped;
                continue;
            }
            task.state = Task::State::Ended;
            ++finished_;
            if (task.outcome.kind != ChildOutcome::Kind::Done && (!failed_ || i < *failed_)) failed_ = i;
            if (i != head_ && head_ < jobs_.size())
                hooks_.update(static_cast<int>(finished_), static_cast<int>(jobs_.size()), jobs_[head_].label);
        }
        // Jobs after a failed one would never have run one at a time.
        if (failed_)
            for (std::size_t i = *failed_ + 1; i < next_; ++i)
                if (tasks_[i].state == Task::State::Running) tasks_[i].process->quit();
    }

    void stop_all() {
        for (Task& task : tasks_)
            if (task.state == Task::State::Running) task.process->quit();
        for (Task& task : tasks_)
            if (task.state == Task::State::Running) {
                task.process->wait();
                task.process.reset();
                task.state = Task::State::Stopped;
            }
        running_ = 0;
    }

    // After a cancel: the jobs that succeeded before their turn came are kept.
    void keep_finished() {
        for (std::size_t i = head_; i < jobs_.size(); ++i) {
            const Task& task = tasks_[i];
            if (!jobs_[i].keep || task.state != Task::State::Ended || task.outcome.kind != ChildOutcome::Kind::Done)
                continue;
            try {
                jobs_[i].keep(task.outcome.result);
            } catch (...) {
                // What could not be kept is done again next time.
            }
        }
    }

    const std::vector<ChildJob>& jobs_;
    const std::size_t parallel_;
    const RunHooks& hooks_;
    std::vector<Task> tasks_;

    std::mutex mutex_;
    std::condition_variable ended_;
    std::vector<std::size_t> ends_;  // children that ended, from their watching threads

    std::size_t next_ = 0;      // the next job to start
    std::size_t head_ = 0;      // the first job not handed over
    std::size_t running_ = 0;   // children alive
    std::size_t finished_ = 0;  // children that ended by themselves
    bool head_begun_ = false;
    std::optional<std::size_t> failed_;  // the first job known to have failed
};

}  // namespace

void run_child_batch(const std::vector<ChildJob>& jobs, std::size_t parallel, const RunHooks& hooks) {
    ChildBatch(jobs, parallel, hooks).run();
}

}  // namespace seqloom
