#pragma once
// The Align step without its pages: the strategy (or skipping alignment), the
// list of kept markers with their marks for alignment, which of them can be
// aligned (a marker without any sample has nothing to align), and the set of
// marked markers that the export takes from the alignment cache.

#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "library/workflow/concatenation.hpp"
#include "library/workflow/marker_decisions.hpp"
#include "library/workflow/timestamp.hpp"

namespace seqloom::workflow {

// MAFFT's strategies, as the options page lists them.
inline constexpr std::string_view kStrategies[] = {"auto", "fftns1", "ginsi"};
bool is_strategy(std::string_view key);
// The strategies as a message lists them: "auto, fftns1 or ginsi".
std::string strategy_choices();

// A marker can be aligned when it has at least one sample with data.
bool can_align(const Charset& charset);

// Engine children run at once by default: one per processor core.
std::size_t default_jobs();
// The most that may be asked for: four per core.
std::size_t max_jobs();

class AlignChoices {
  public:
    explicit AlignChoices(std::shared_ptr<TimestampCounter> counter);

    // The strategy key, or absent for "Skip alignment".
    std::optional<std::string> strategy = std::string("auto");
    // "Parallel jobs": how many markers MAFFT aligns at once, each in a child
    // process of its own; the export's FastTree trees use it too. Results do
    // not depend on it, so changing it renews no stamp.
    std::size_t jobs = default_jobs();
    // One row per kept marker, in the run's order. A row's mark is the
    // marker's own Charset::aligned, so marks survive every rebuild.
    std::vector<CharsetPtr> markers;

    // Leaving the options page: records the strategy (absent: skip) and renews
    // the options stamp when it changed. Returns whether it changed.
    bool choose(std::optional<std::string> key);
    bool skipped() const { return !strategy.has_value(); }

    // On entry of the markers page: rebuilds the list when the Markers step
    // changed since the last build. Returns whether it rebuilt.
    bool enter(const MarkerDecisions& decisions);
    void rebuild(const std::vector<CharsetPtr>& all);

    // The row of a marker by its name as read; nullptr when it is not listed
    // (not loaded, or deleted).
    CharsetPtr find(std::string_view name) const;
    // Marks and unmarks rows; "Align All" marks every row.
    static void mark(Charset& charset) { charset.aligned = true; }
    static void unmark(Charset& charset) { charset.aligned = false; }
    static void toggle(Charset& charset) { charset.aligned = !charset.aligned; }
    void mark_all();

    // The counters "Markers" and "Selected".
    std::size_t count() const { return markers.size(); }
    std::size_t selected() const;

    // Names (as read) of the marked, kept markers.
    std::set<std::string> marked() const;
    // Of those, the ones to align now: not in `cached` and with a sample.
    std::set<std::string> to_align(const std::set<std::string>& cached = {}) const;

    // Leaving the markers page: records the marked set and renews the step's
    // stamp when it changed (trees may then have become available or not).
    bool leave();

    // Renewed when the strategy changes (the cache must go) and when the
    // marked set changes.
    const Timestamp& options_stamp() const { return options_stamp_; }
    const Timestamp& stamp() const { return stamp_; }

  private:
    std::set<std::string> marked_last_;
    Timestamp options_stamp_;
    Timestamp page_stamp_;
    Timestamp stamp_;
};

}  // namespace seqloom::workflow
