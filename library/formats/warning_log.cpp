/*
 * Delivers a warning to the one sink the whole process shares, or to standard error while that
 * sink is empty. A mutex guards both the copy made for a call and the swap.
 */
#include "library/formats/warning_log.hpp"

#include <cstdio>
#include <mutex>

namespace seqloom {

namespace {

void write_to_stderr(std::string_view message) {
    std::string line(message);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

std::mutex& sink_mutex() {
    static std::mutex m;
    return m;
}

WarningSink& current_sink() {
    static WarningSink sink;
    return sink;
}

}  // namespace

void log_warning(std::string_view message) {
    // Readers run on worker threads while the interface may swap the sink.
    WarningSink sink;
    {
        std::lock_guard lock(sink_mutex());
        sink = current_sink();
    }
    // Called with the lock released, so a sink may log or swap sinks itself without deadlocking.
    if (sink)
        sink(message);
    else
        write_to_stderr(message);
}

WarningSink set_warning_sink(WarningSink sink) {
    std::lock_guard lock(sink_mutex());
    WarningSink previous = std::move(current_sink());
    current_sink() = std::move(sink);
    return previous;
}

}  // namespace seqloom
