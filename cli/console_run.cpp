/*
 * Runs a command's work on a console and turns its outcome into an exit status. A signal merely
 * sets a flag; the hooks hand check_interrupt to the pipeline, where it throws CancelledError, so
 * that cleanup happens by ordinary unwinding. The same hooks feed the progress lines and the log
 * whose tail is printed when the run fails.
 */
#include "cli/console_run.hpp"

#include <atomic>
#include <iostream>

#include "common/background_errors.hpp"
#include "core/temp_dir.hpp"
#include "library/writers/staged_output.hpp"

namespace seqloom::cli {

namespace {

// Set by the signal handler, read by the run's threads (readers check it
// inside large files): a lock-free atomic serves both.
std::atomic<int> interrupted = 0;
// A handler can interrupt a thread at an arbitrary point, so an atomic built on a lock could
// deadlock there.
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void on_interrupt(int) { interrupted = 1; }

}  // namespace

InterruptGuard::InterruptGuard() {
    interrupted = 0;
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &action, &saved_[i]);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, &saved_xfsz_);
}

InterruptGuard::~InterruptGuard() {
    for (std::size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &saved_[i], nullptr);
    ::sigaction(SIGXFSZ, &saved_xfsz_, nullptr);
}

void check_interrupt() {
    if (interrupted) throw CancelledError(-1);
}

void KeptLog::write(std::string_view text) {
    std::lock_guard lock(mutex_);
    text_.append(text);
}

void KeptLog::clear() {
    std::lock_guard lock(mutex_);
    text_.clear();
}

std::string KeptLog::tail(std::size_t count) const {
    std::lock_guard lock(mutex_);
    std::string_view text(text_);
    while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    std::size_t start = text.size(), lines = 0;
    // Walks back to the newline in front of the wanted lines. With count 2 and the lines a, b and
    // c, the second newline met from the end is the one after a, so b and c are returned; a log
    // with fewer lines comes back whole.
    for (; start > 0; --start)
        if (text[start - 1] == '\n' && ++lines == count) break;
    return std::string(text.substr(start));
}

void Progress::show(const std::string& text) {
    if (quiet_ || text == last_) return;
    last_ = text;
    std::cerr << text << "\n";
}

// The hooks hold `progress` by reference, so it must outlive them; the log is shared by ownership
// instead.
RunHooks console_hooks(Progress& progress, const std::shared_ptr<KeptLog>& log) {
    RunHooks hooks;
    hooks.progress = [&progress](int, int, const std::string& text) { progress.show(text); };
    hooks.stage = [&progress](const std::string& text) { progress.show(text); };
    hooks.notice = [&progress](const std::string& text) { progress.show(text); };
    hooks.check = check_interrupt;
    hooks.log = log;
    hooks.reset_log = [log] { log->clear(); };
    return hooks;
}

ConsoleRun::ConsoleRun(bool quiet)
    : quiet(quiet), progress(quiet), log(std::make_shared<KeptLog>()), hooks(console_hooks(progress, log)) {}

int run_on_console(const char* command, bool quiet, const std::function<void(ConsoleRun&)>& work) {
    ConsoleRun run(quiet);
    const InterruptGuard guard;
    try {
        work(run);
        // Buffered output can fail as late as this flush, for example on a full disk. Testing the
        // stream here turns that into status 1 instead of an apparent success.
        std::cout.flush();
        if (!std::cout) throw IOError("Cannot write to standard output");
    } catch (const UsageError& e) {
        std::cerr << "seqloom-cli " << command << ": " << e.message << "\n";
        return 2;
    } catch (const CancelledError&) {
        std::cerr << "seqloom-cli " << command << ": interrupted" << run.interrupted_note << "\n";
        // By shell convention 128 plus the number of SIGINT, 2. SIGTERM and SIGHUP set the same
        // flag and so end with this status too.
        return 130;
    } catch (const std::exception& e) {
        if (!quiet) {
            const std::string tail = run.log->tail(30);
            if (!tail.empty()) std::cerr << tail << "\n";
        }
        return report_failure(e);
    }
    return 0;
}

void begin_output_command(const std::optional<std::filesystem::path>& save) {
    if (save) output_destination(*save);
    for (const Leftover& l : remove_leftovers(temp_folder()))
        std::cerr << removed_text(l) << "\n";
}

}  // namespace seqloom::cli
