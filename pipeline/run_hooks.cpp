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

void RunHooks::line(std::string_view text) const {
    if (!log) return;
    std::string out(text);
    out += '\n';
    log->write(out);
}

void RunHooks::clear_log() const {
    if (reset_log) reset_log();
}

}  // namespace seqloom
