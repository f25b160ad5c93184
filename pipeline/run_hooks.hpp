#pragma once
// How a long pipeline task reports to whoever runs it: a progress label and
// bar, a stage description, a live log, and a cancellation check. Every hook
// is optional; the wizard's steps connect them to their page, the command
// line to standard error.

#include <functional>
#include <string>
#include <string_view>

#include "common/text_stream.hpp"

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

    void update(int value, int maximum, const std::string& text) const;
    void describe(const std::string& text) const;
    void check_cancel() const;
    // Writes `text` and a line break to the log.
    void line(std::string_view text = {}) const;
    void clear_log() const;
};

}  // namespace seqloom
