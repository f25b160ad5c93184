#pragma once
// How a long pipeline task reports to whoever runs it: a progress label and
// bar, a stage description, a live log, and a cancellation check. Every hook
// is optional; the wizard's steps connect them to their page, the command
// line to standard error.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text_stream.hpp"
#include "core/cancel.hpp"
#include "core/temp_dir.hpp"

namespace seqloom {

struct RunHooks {
    // The progress label with the bar at `value` of `maximum` (both 0: busy,
    // without a measure).
    std::function<void(int value, int maximum, const std::string& text)> progress;
    // The description of the stage the task is in.
    std::function<void(const std::string& text)> stage;
    // Called where the task may stop; stops it by raising (CancelledError).
    std::function<void()> check;
    // The live log: the task's own lines and the engines' output. Written from
    // the task's thread and from the threads that watch child processes.
    TextStreamPtr log;
    // Empties the log (between markers and trees, so that it shows the engine
    // output of the current one).
    std::function<void()> reset_log;
    // Called once everything is ready, right before the result is moved into
    // its destination: it may hold the move (the wizard does while it asks
    // whether to cancel) and stops the task by raising.
    std::function<void()> before_commit;
    // A line the user should see even where the log is kept out of sight
    // (the command line shows it with its progress); it goes to the log too.
    std::function<void(const std::string& text)> notice;

    void update(int value, int maximum, const std::string& text) const;
    void describe(const std::string& text) const;
    void check_cancel() const;
    // Makes check_cancel this thread's cancellation check for the core's long
    // loops (a reader inside a large file), while the scope lives.
    CancelScope cancel_scope() const;
    // Writes `text` and a line break to the log.
    void line(std::string_view text = {}) const;
    void clear_log() const;
    // before_commit, then the cancellation check.
    void ready_to_commit() const;
    // One line per leftover of a killed run that was removed.
    void removed(const std::vector<Leftover>& leftovers) const;
};

// Removes the leftovers of killed runs from the system's temporary folder and
// says so in the log.
void remove_temp_leftovers(const RunHooks& hooks);

}  // namespace seqloom
