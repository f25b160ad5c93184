#pragma once
// Warnings of the sequence core that do not stop the work (for example a NEXUS
// command the reader does not know). They go to one process-wide sink, which
// writes them to standard error until the program installs its own (the wizard
// routes them into its log view).

#include <functional>
#include <string>
#include <string_view>

namespace seqloom {

using WarningSink = std::function<void(std::string_view message)>;

// Hands `message` to the current sink.
void log_warning(std::string_view message);

// Installs `sink` (an empty one restores the standard-error sink) and returns
// the one it replaces.
WarningSink set_warning_sink(WarningSink sink);

// Installs a sink for its own lifetime and puts the previous one back.
class ScopedWarningSink {
public:
    explicit ScopedWarningSink(WarningSink sink) : previous_(set_warning_sink(std::move(sink))) {}
    ~ScopedWarningSink() { set_warning_sink(std::move(previous_)); }
    ScopedWarningSink(const ScopedWarningSink&) = delete;
    ScopedWarningSink& operator=(const ScopedWarningSink&) = delete;

private:
    WarningSink previous_;
};

}  // namespace seqloom
