/*
 * Starts child programs with fork and execv, and can run one to its end while feeding its output
 * to streams. spawn learns of a failure before or at execv through a close-on-exec pipe, so the
 * caller gets an exception and not a puzzling exit code. run_program opens the input, prepares a
 * sink for each output, spawns, drains the pipes and only then collects the exit status.
 * Descriptors sit in owning objects, so an exception on the way closes them.
 */
#include "common/spawn.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <utility>

#include "core/error.hpp"
#include "core/value.hpp"

namespace seqloom {

namespace {

// What went wrong in the child before it could become the program.
enum class Stage : int { Redirect = 1, WorkingDirectory = 2, Exec = 3 };

// Crosses the report pipe as raw bytes. The child is a fork of the same program, so both sides
// agree on the layout.
struct ChildFailure {
    Stage stage;
    int error;
};

// Sole owner of a descriptor, with -1 for none. A move leaves -1 behind, so a number is closed
// once; a second close could hit a descriptor that another thread has just been given.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

std::string quoted(const std::filesystem::path& p) { return Value(p.string()).quoted(); }

// Saves errno before write can change it. _exit then skips the exit handlers and stdio buffers
// copied from the parent, which must not run or be flushed twice.
[[noreturn]] void child_fails(int report_fd, Stage stage) {
    const ChildFailure failure{stage, errno};
    [[maybe_unused]] auto n = ::write(report_fd, &failure, sizeof failure);
    ::_exit(127);
}

// Only async-signal-safe calls from here on: the program may have other threads.
[[noreturn]] void become_child(const SpawnOptions& o, char* const* argv, pid_t parent, int report_fd) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal covers only a parent that ends after prctl; comparing with the id taken
    // before fork catches one that ended earlier.
    if (::getppid() != parent) ::_exit(127);  // the parent is already gone
    // The signal mask and ignored signals survive execv, so both are reset here or the program
    // would inherit them.
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &dfl, nullptr);

    const std::array<int, 3> from = {o.stdin_fd, o.stdout_fd, o.stderr_fd};
    for (int target = 0; target < 3; ++target) {
        const int fd = from[static_cast<std::size_t>(target)];
        if (fd < 0) continue;
        // dup2 leaves close-on-exec off on the copy, but does nothing when both numbers are equal;
        // in that case the flag is cleared by hand.
        const bool ok = fd == target ? ::fcntl(fd, F_SETFD, 0) == 0 : ::dup2(fd, target) == target;
        if (!ok) child_fails(report_fd, Stage::Redirect);
    }
    for (int fd : o.keep_fds)
        if (::fcntl(fd, F_SETFD, 0) != 0) child_fails(report_fd, Stage::Redirect);
    // Comes before execv, so a relative program path is looked up from the new folder.
    if (!o.cwd.empty() && ::chdir(o.cwd.c_str()) != 0) child_fails(report_fd, Stage::WorkingDirectory);
    ::execv(o.program.c_str(), argv);
    child_fails(report_fd, Stage::Exec);
}

}  // namespace

pid_t spawn(const SpawnOptions& options) {
    // Built before fork, because allocating memory in the child is not safe when other threads
    // exist. The pointers borrow the strings of the options.
    std::vector<char*> argv;
    for (const auto& a : options.argv) argv.push_back(const_cast<char*>(a.c_str()));
    if (argv.empty()) argv.push_back(const_cast<char*>(options.program.c_str()));
    argv.push_back(nullptr);

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        throw IOError("Cannot run " + quoted(options.program) + ": " + std::strerror(errno));
    Fd report_read(report[0]), report_write(report[1]);

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) throw IOError("Cannot run " + quoted(options.program) + ": " + std::strerror(errno));
    if (pid == 0) become_child(options, argv.data(), parent, report_write.get());

    // The parent must drop its write end, or the read below would never see the end of the pipe. A
    // successful execv closes the child's end and read returns 0; a failure delivers a whole
    // ChildFailure.
    report_write.reset();
    ChildFailure failure{};
    ssize_t n;
    do {
        n = ::read(report_read.get(), &failure, sizeof failure);
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(sizeof failure)) {
        // Reaps the child that has given up, so that no zombie is left behind the exception.
        wait_child(pid);
        std::string reason = std::strerror(failure.error);
        if (failure.stage == Stage::WorkingDirectory)
            reason = "cannot enter " + quoted(options.cwd) + ": " + reason;
        throw IOError("Cannot run " + quoted(options.program) + ": " + reason);
    }
    return pid;
}

// Exit code 3 gives 3, and death by SIGKILL (9) gives -9. A wait interrupted by a signal is
// resumed.
int wait_child(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return -1;
}

namespace {

// Where a program's output goes: straight into a file, or through a pipe that the
// caller drains into a stream.
struct Sink {
    TextStreamPtr stream;
    Fd pipe_read;
    Fd child_end;
};

Sink make_sink(const TextStreamPtr& stream, const char* what) {
    Sink sink;
    sink.stream = stream;
    if (!stream) {
        sink.child_end = Fd(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    } else if (auto* file = dynamic_cast<FileStream*>(stream.get())) {
        if (file->closed()) throw ValueError(std::string("The ") + what + " file is closed");
        // A duplicate shares the file's position, and closing it leaves the caller's stream open.
        // With no pipe to drain, the sink needs no stream.
        sink.child_end = Fd(::dup(file->fd()));
        sink.stream = nullptr;
    } else {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw IOError(std::string("Cannot create pipe: ") + std::strerror(errno));
        sink.pipe_read = Fd(fds[0]);
        sink.child_end = Fd(fds[1]);
    }
    if (sink.child_end.get() < 0) throw IOError(std::string("Cannot open output: ") + std::strerror(errno));
    return sink;
}

}  // namespace

int run_program(const ProgramCall& call) {
    Fd input(::open(call.stdin_path.empty() ? "/dev/null" : call.stdin_path.c_str(), O_RDONLY | O_CLOEXEC));
    if (input.get() < 0)
        throw IOError("Cannot open " + quoted(call.stdin_path) + " for reading: " + std::strerror(errno));
    Sink out = make_sink(call.out, "output");
    Sink err = make_sink(call.err, "error");

    SpawnOptions options;
    options.program = call.program;
    options.argv.push_back(call.program.string());
    options.argv.insert(options.argv.end(), call.args.begin(), call.args.end());
    options.cwd = call.cwd;
    options.stdin_fd = input.get();
    options.stdout_fd = out.child_end.get();
    options.stderr_fd = err.child_end.get();
    const pid_t pid = spawn(options);
    // The child has its own copies now. A write end kept open here would hold back the end of the
    // pipe, and the loop below would never finish.
    input.reset();
    out.child_end.reset();
    err.child_end.reset();

    // Feed each piece to its stream as it comes. A failing stream is remembered
    // and the pipes are still drained, so that the program never blocks on them.
    std::exception_ptr stream_failure;
    std::vector<Sink*> open;
    for (Sink* s : {&out, &err})
        if (s->pipe_read.get() >= 0) open.push_back(s);
    std::string buffer(1 << 16, '\0');
    while (!open.empty()) {
        std::vector<pollfd> fds;
        for (Sink* s : open) fds.push_back({s->pipe_read.get(), POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Goes backwards because open and fds share their indexes: erasing entry 1 leaves entry 0,
        // still to be visited, in place.
        for (std::size_t i = fds.size(); i-- > 0;) {
            if (fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            // A hang-up also sets revents, and read then returns 0 once the remaining data is
            // consumed, which retires the pipe.
            if (n <= 0) {
                open[i]->pipe_read.reset();
                open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            if (stream_failure) continue;
            try {
                open[i]->stream->write(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
            } catch (...) {
                stream_failure = std::current_exception();
            }
        }
    }
    // Waits before rethrowing, so the child is reaped even when a stream has failed.
    const int status = wait_child(pid);
    if (stream_failure) std::rethrow_exception(stream_failure);
    return status;
}

}  // namespace seqloom
