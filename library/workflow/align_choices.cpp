/*
 * Works out which markers get aligned and signals when that answer changes. enter fills `markers`
 * with pointers to the kept records, the mark methods set a flag on those shared records, and
 * marked and to_align filter the list by it. Three stamps drawn from one counter keep apart a
 * changed strategy, a rebuilt list and a changed marked set.
 */
#include "library/workflow/align_choices.hpp"

#include <sched.h>

#include <algorithm>
#include <thread>

#include "core/error.hpp"

namespace seqloom::workflow {

bool is_strategy(std::string_view key) {
    return std::find(std::begin(kStrategies), std::end(kStrategies), key) != std::end(kStrategies);
}

std::string strategy_choices() {
    std::string text;
    const std::size_t count = std::size(kStrategies);
    for (std::size_t i = 0; i < count; ++i) {
        // With three strategies, i = 1 adds ", " and i = 2, the last, adds " or ".
        if (i) text += i + 1 == count ? " or " : ", ";
        text += kStrategies[i];
    }
    return text;
}

bool can_align(const Charset& charset) { return charset.sample_count() > 0; }

std::size_t default_jobs() {
    // The cores this process may run on (a container or taskset may allow
    // fewer than the machine has).
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (::sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0)
        return static_cast<std::size_t>(CPU_COUNT(&cores));
    // hardware_concurrency() may return 0 when the count is unknown; one job is then the minimum.
    return std::max(1u, std::thread::hardware_concurrency());
}

std::size_t max_jobs() { return default_jobs() * 4; }

AlignChoices::AlignChoices(std::shared_ptr<TimestampCounter> counter)
    : options_stamp_(counter), page_stamp_(counter), stamp_(std::move(counter)) {}

bool AlignChoices::choose(std::optional<std::string> key) {
    require(!key || is_strategy(*key), "AlignChoices::choose: unknown strategy");
    // Two absent keys compare equal, so choosing to skip twice reports no change.
    if (key == strategy) return false;
    strategy = std::move(key);
    options_stamp_.set();
    return true;
}

bool AlignChoices::enter(const MarkerDecisions& decisions) {
    // rebuild renews page_stamp_, so entering again does nothing until the decisions carry a newer
    // stamp.
    if (!page_stamp_.older_than(decisions.stamp())) return false;
    rebuild(decisions.markers);
    return true;
}

void AlignChoices::rebuild(const std::vector<CharsetPtr>& all) {
    markers.clear();
    for (const CharsetPtr& charset : all)
        if (charset->kept()) markers.push_back(charset);
    page_stamp_.set();
}

CharsetPtr AlignChoices::find(std::string_view name) const {
    for (const CharsetPtr& charset : markers)
        if (charset->name == name) return charset;
    return nullptr;
}

void AlignChoices::mark_all() {
    for (const CharsetPtr& charset : markers) mark(*charset);
}

std::size_t AlignChoices::selected() const {
    return static_cast<std::size_t>(
        std::count_if(markers.begin(), markers.end(), [](const CharsetPtr& c) { return c->aligned; }));
}

std::set<std::string> AlignChoices::marked() const {
    std::set<std::string> names;
    // Skipping alignment discards what was aligned: no mark counts then.
    if (skipped()) return names;
    // kept() is asked again because a marker may be set for deletion after the list was built.
    for (const CharsetPtr& charset : markers)
        if (charset->aligned && charset->kept()) names.insert(charset->name);
    return names;
}

std::set<std::string> AlignChoices::to_align(const std::set<std::string>& cached) const {
    std::set<std::string> names;
    if (skipped()) return names;
    for (const CharsetPtr& charset : markers)
        if (charset->aligned && charset->kept() && !cached.count(charset->name) && can_align(*charset))
            names.insert(charset->name);
    return names;
}

bool AlignChoices::leave() {
    // marked_last_ starts empty, so a first leave without marks reports no change. Skipping after
    // two names were recorded does report one, because marked() is then empty.
    std::set<std::string> now = marked();
    if (now == marked_last_) return false;
    marked_last_ = std::move(now);
    stamp_.set();
    return true;
}

}  // namespace seqloom::workflow
