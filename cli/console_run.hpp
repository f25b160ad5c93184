#pragma once
// What the commands that run the export's reading share on a console:
// interruption by Ctrl-C, the run's log kept for a failure, and progress
// lines on standard error.

#include <array>
#include <csignal>
#include <filesystem>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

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

}  // namespace seqloom::cli
