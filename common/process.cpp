/*
 * Starts the program's own executable again as a child, follows it through its channels and a
 * pidfd, and turns its end into at most one of the signals done, fail and error. On the thread's
 * side run() goes through launch, watch, reap and report; quit() may come from another thread at
 * any moment, so quit_ and pidfd_ are shared under mutex_. run_in_child wraps all this in a
 * blocking call that polls for cancellation.
 */
#include "common/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <QDeadlineTimer>
#include <QJsonDocument>

#include "common/background_errors.hpp"
#include "common/child_mode.hpp"
#include "common/process_codec.hpp"
#include "common/spawn.hpp"

namespace seqloom {

namespace {

// Through syscall(): Debian 12's C library declares the pidfd wrappers without C linkage.
int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
void kill_pidfd(int pidfd) { ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0); }

std::string own_executable() {
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    // readlink adds no terminator, so the path is cut to the length it returned.
    return n > 0 ? path.substr(0, static_cast<std::size_t>(n)) : std::string("/proc/self/exe");
}

// The arguments travel in an anonymous file: no size limit, and they do not show
// in the process list.
int arguments_file(const QJsonArray& args) {
    const int fd = ::memfd_create("seqloom-child-args", MFD_CLOEXEC);
    if (fd < 0) throw IOError(std::string("Cannot pass arguments to child: ") + std::strerror(errno));
    const QByteArray json = QJsonDocument(args).toJson(QJsonDocument::Compact);
    const char* data = json.constData();
    auto left = static_cast<std::size_t>(json.size());
    // A write may take only part of the data. The offset is set back to 0 afterwards because the
    // child shares it and would otherwise start reading at the end.
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            throw IOError(std::string("Cannot pass arguments to child: ") + std::strerror(errno));
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

}  // namespace

Process::Process(QString function, QJsonArray args, QObject* parent)
    : QThread(parent),
      function_(std::move(function)),
      args_(std::move(args)),
      control_(make_channel()),
      data_(make_channel()),
      out_(make_channel()),
      err_(make_channel()),
      in_(make_channel()) {
    // Needed for queued connections, which must copy the exception_ptr argument of `fail` to
    // another thread.
    qRegisterMetaType<std::exception_ptr>();
    in_.writer->close();  // nothing is ever sent to the child
}

// The thread has to be over before members go away. After wait() nothing else touches them, so the
// rest needs no lock; pid_ stays -1 if no child was ever started.
Process::~Process() {
    quit();
    wait();
    if (pid_ > 0 && !reaped_) reap();
    if (pidfd_ >= 0) ::close(pidfd_);
}

void Process::setStream(TextStreamPtr stream) { stream_ = std::move(stream); }

void Process::handleOut(const std::string& text) {
    if (stream_) stream_->write(text);
}

void Process::handleErr(const std::string& text) {
    if (stream_) stream_->write(text);
}

// Before the start this only sets the flag, and run() then returns without a signal.
void Process::quit() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        // A pidfd names this very child even after it was reaped, so the signal
        // can never reach another process that reused the id.
        if (pidfd_ >= 0) kill_pidfd(pidfd_);
    }
    QThread::quit();
}

// Collects the exit status, which can be done once per child; reaped_ keeps the other callers from
// waiting again.
void Process::reap() {
    status_ = wait_child(pid_);
    reaped_ = true;
}

// Blocks for the payload, which the child sends straight after the tag. tag_ survives only if the
// payload arrived whole, so report() never decodes a missing one.
void Process::handleTag(const std::string& tag) {
    tag_ = tag;
    try {
        payload_ = data_.reader->recv();
    } catch (const EOFError&) {
        tag_.reset();  // the child died between tag and payload
    }
    reap();
}

void Process::run() {
    {
        std::lock_guard lock(mutex_);
        if (started_ || quit_) return;  // one run per Process
        started_ = true;
    }
    // launch() has already emitted `fail` by then.
    if (!launch()) return;
    watch();
    if (!reaped_) reap();
    report();
}

bool Process::launch() {
    // Whatever is thrown in here becomes a `fail` signal, as an exception leaving run() would end
    // the program.
    try {
        SpawnOptions options;
        options.program = "/proc/self/exe";
        const int args_fd = arguments_file(args_);
        options.argv = {own_executable(), kChildModeFlag, function_.toStdString()};
        // The child's ends: it writes to four channels and reads the fifth. The order must match
        // the one in which child_main reads argv[3] to argv[8].
        for (int fd : {control_.writer->fileno(), data_.writer->fileno(), out_.writer->fileno(),
                       err_.writer->fileno(), in_.reader->fileno(), args_fd}) {
            options.argv.push_back(std::to_string(fd));
            options.keep_fds.push_back(fd);
        }
        try {
            pid_ = spawn(options);
        } catch (...) {
            ::close(args_fd);
            throw;
        }
        ::close(args_fd);
        const int pidfd = open_pidfd(pid_);
        // Without a pidfd neither quit() nor watch() could follow the child, so it is killed and
        // collected rather than left running.
        if (pidfd < 0) {
            ::kill(pid_, SIGKILL);
            reap();
            throw IOError(std::string("Cannot watch child process: ") + std::strerror(errno));
        }
        // A quit() that came before this point found pidfd_ at -1 and could not signal. Under the
        // same lock either it sees the pidfd or this code sees quit_, so the child is killed in
        // both orders.
        std::lock_guard lock(mutex_);
        pidfd_ = pidfd;
        if (quit_) kill_pidfd(pidfd_);
    } catch (...) {
        emit fail(std::current_exception());
        return false;
    }
    return true;
}

void Process::watch() {
    // The child holds its own copies; ours must go so that the channels end with it.
    for (auto* end : {&control_.writer, &data_.writer, &out_.writer, &err_.writer, &in_.reader}) (*end)->close();

    enum class Watch { Sentinel, Control, Out, Err };
    struct Watched {
        Watch what;
        int fd;
    };
    // A pidfd becomes readable when its process ends, which lets one poll wait for messages and
    // for the exit.
    std::vector<Watched> watched = {{Watch::Sentinel, pidfd_},
                                    {Watch::Control, control_.reader->fileno()},
                                    {Watch::Out, out_.reader->fileno()},
                                    {Watch::Err, err_.reader->fileno()}};
    auto watching = [&](Watch what) {
        for (const auto& w : watched)
            if (w.what == what) return true;
        return false;
    };
    auto unwatch = [&](Watch what) {
        std::erase_if(watched, [&](const Watched& w) { return w.what == what; });
    };
    while (watching(Watch::Sentinel)) {
        std::vector<pollfd> fds;
        for (const auto& w : watched) fds.push_back({w.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        std::vector<Watch> ready;
        // Hang-ups count as ready too: recv then raises EOFError and the channel is dropped. The
        // list is complete before anything is handled, because unwatch() shifts `watched` and its
        // indexes would no longer match `fds`.
        for (std::size_t i = 0; i < fds.size(); ++i)
            if (fds[i].revents != 0) ready.push_back(watched[i].what);
        // Reads one message per ready channel and round. If Out and Sentinel are both ready, Out
        // is read and Sentinel stays for another poll; the loop ends in a round where Sentinel is
        // alone. A channel that some other process still holds open but leaves idle does not delay
        // that.
        for (Watch what : ready) {
            if (what == Watch::Sentinel) {
                // Only once nothing else is ready: every channel is drained first.
                if (ready.size() == 1) unwatch(what);
                continue;
            }
            Connection& channel = what == Watch::Control ? *control_.reader
                                  : what == Watch::Out   ? *out_.reader
                                                         : *err_.reader;
            std::string message;
            try {
                message = channel.recv();
            } catch (const EOFError&) {
                unwatch(what);
                continue;
            }
            try {
                if (what == Watch::Control)
                    handleTag(message);
                else if (what == Watch::Out)
                    handleOut(message);
                else
                    handleErr(message);
            } catch (...) {
                // A failing log must not stop the watch: the outcome still matters.
            }
        }
    }
}

void Process::report() {
    // Copied so that no lock is held during the signals: a directly connected slot may call
    // quit(), which takes the same mutex.
    bool quit;
    {
        std::lock_guard lock(mutex_);
        quit = quit_;
    }
    // A non-zero status outranks a received tag unless quit() was called. A child killed by quit()
    // before its tag matches no branch and gives no signal, while one that had already delivered
    // tag and payload still gives `done` or `fail`.
    if (status_ != 0 && !quit)
        emit error(status_);
    else if (tag_ == kResultTag)
        emit done(decode_result(payload_));
    else if (tag_ == kExceptionTag)
        emit fail(decode_exception(payload_));
}

ChildOutcome run_in_child(const QString& function, const QJsonArray& args, TextStreamPtr stream,
                          const std::function<void()>& check) {
    // Filled in by the watching thread and read here only after wait() has succeeded, so it needs
    // no lock. Its kind stays None when no signal came, as when the child exits with status 0
    // without sending a tag.
    ChildOutcome outcome;
    Process process(function, args);
    process.setStream(std::move(stream));
    // Direct connections run the handlers on the watching thread; queued ones would need an event
    // loop, which the caller does not run.
    QObject::connect(
        &process, &Process::done, &process,
        [&](const QJsonValue& result) {
            outcome.kind = ChildOutcome::Kind::Done;
            outcome.result = result;
        },
        Qt::DirectConnection);
    QObject::connect(
        &process, &Process::fail, &process,
        [&](std::exception_ptr error) {
            outcome.kind = ChildOutcome::Kind::Fail;
            outcome.error = std::move(error);
        },
        Qt::DirectConnection);
    QObject::connect(
        &process, &Process::error, &process,
        [&](int status) {
            outcome.kind = ChildOutcome::Kind::Error;
            outcome.status = status;
        },
        Qt::DirectConnection);
    process.start();
    QThread* caller = QThread::currentThread();
    // Bounded waits, so that a request to stop the calling thread is noticed.
    while (!process.wait(QDeadlineTimer(50))) {
        try {
            if (caller && caller->isInterruptionRequested()) throw CancelledError(-1);
            if (check) check();
        } catch (...) {
            // Stops the child and waits for the thread before leaving, since the handlers refer to
            // the local outcome.
            process.quit();
            process.wait();
            throw;
        }
    }
    return outcome;
}

}  // namespace seqloom

// Compiled here rather than in one shared unit, so that programs without widgets
// do not pull in the widget libraries.
#include "moc_process.cpp"
