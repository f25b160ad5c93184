/*
 * Forwards a task's reports to the hooks that are set and skips the others, so callers need not
 * test them. What a hook throws passes through to the task, which is how a check stops it.
 */
#include "pipeline/run_hooks.hpp"

namespace seqloom {

void RunHooks::update(int value, int maximum, const std::string& text) const {
    if (progress) progress(value, maximum, text);
}

void RunHooks::describe(const std::string& text) const {
    if (stage) stage(text);
}

void RunHooks::check_cancel() const {
    if (check) check();
}

// The check captures `this`, so these hooks must outlive the scope.
CancelScope RunHooks::cancel_scope() const {
    return CancelScope(check ? CancelCheck([this] { check_cancel(); }) : CancelCheck());
}

void RunHooks::line(std::string_view text) const {
    if (!log) return;
    std::string out(text);
    out += '\n';
    log->write(out);
}

void RunHooks::clear_log() const {
    if (reset_log) reset_log();
}

// Cancellation is checked last, so that a cancel requested while before_commit holds the move
// still stops it.
void RunHooks::ready_to_commit() const {
    if (before_commit) before_commit();
    check_cancel();
}

void RunHooks::removed(const std::vector<Leftover>& leftovers) const {
    for (const Leftover& l : leftovers) {
        const std::string text = removed_text(l);
        if (notice) notice(text);
        line(text);
    }
}

void remove_temp_leftovers(const RunHooks& hooks) { hooks.removed(remove_leftovers(temp_folder())); }

}  // namespace seqloom
