#pragma once
// What the commands that run the export's reading share on a console:
// interruption by Ctrl-C, the run's log kept for a failure, and progress
// lines on standard error.

#include <array>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "cli/options.hpp"
#include "common/text_stream.hpp"
#include "pipeline/run_hooks.hpp"

namespace seqloom::cli {

// For its lifetime, SIGINT, SIGTERM and SIGHUP ask for an interruption, and a
// file-size limit makes writes fail (an error that cleans up) instead of
// killing the program. Building one clears an earlier request.
class InterruptGuard {
public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

private:
    static constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};
    std::array<struct sigaction, 3> saved_{};
    struct sigaction saved_xfsz_ {};
};

// CancelledError when an interruption was asked for; the run notices it at
// its next cancellation check and cleans up.
void check_interrupt();

// The run's log, kept so that its end can be shown when the run fails: what the
// engine said, or the marker the run had reached.
class KeptLog : public TextStream {
public:
    void write(std::string_view text) override;
    void clear();
    // The last `count` lines.
    std::string tail(std::size_t count) const;

private:
    mutable std::mutex mutex_;
    std::string text_;
};

// Progress lines on standard error; a repeated text is shown once.
class Progress {
public:
    explicit Progress(bool quiet) : quiet_(quiet) {}
    void show(const std::string& text);

private:
    bool quiet_;
    std::string last_;
};

// Before a command's own work: the leftovers of killed runs are removed from
// the temporary folder (a line each on standard error), and an output file
// the user named is checked as an export's destination is (a link leads to
// its file; a pipe or a device is refused).
void begin_output_command(const std::optional<std::filesystem::path>& save);

// A run's hooks on the console: progress texts and stages as progress
// lines, interruption as the cancellation check, and `log` as the run's log.
RunHooks console_hooks(Progress& progress, const std::shared_ptr<KeptLog>& log);

// The console side of one pipeline run: its progress lines, its log kept for
// a failure, and the hooks bound to both.
struct ConsoleRun {
    explicit ConsoleRun(bool quiet);
    ConsoleRun(const ConsoleRun&) = delete;
    ConsoleRun& operator=(const ConsoleRun&) = delete;

    const bool quiet;
    Progress progress;
    std::shared_ptr<KeptLog> log;
    RunHooks hooks;
    // Said after "interrupted" when Ctrl-C stops the run ("; out.nex was
    // left as it was").
    std::string interrupted_note;
};

// The run of a command over the pipeline (export, summary), after its
// options were parsed: `work` under the interrupt guard. A UsageError from
// it (an option the inputs do not allow) is status 2, Ctrl-C 130
// ("seqloom-cli {command}: interrupted{note}"), a failure 1, shown after the
// end of the run's log unless quiet.
int run_on_console(const char* command, bool quiet, const std::function<void(ConsoleRun&)>& work);

// Parses the options (a UsageError prints its message and the usage: status
// 2; --help gives no options: status 0), then runs `work` as run_on_console.
template <class Options>
int run_pipeline_command(const char* command, const char* usage, const std::vector<std::string>& args,
                         std::optional<Options> (*parse)(const std::vector<std::string>&),
                         void (*work)(const Options&, ConsoleRun&)) {
    std::optional<Options> parsed;
    try {
        parsed = parse(args);
    } catch (const UsageError& e) {
        std::cerr << "seqloom-cli " << command << ": " << e.message << "\n\n" << usage;
        return 2;
    }
    if (!parsed) return 0;
    const Options& o = *parsed;
    return run_on_console(command, o.quiet, [&o, work](ConsoleRun& run) { work(o, run); });
}

}  // namespace seqloom::cli
