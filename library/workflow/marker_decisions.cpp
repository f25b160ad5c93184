/*
 * Keeps each pending action on the marker itself, as an optional new name, and gathers the
 * differences into one map. The free functions edit a marker in place, while MarkerDecisions holds
 * pointers to the same markers, so its counts follow each edit at once. Entering compares stamps
 * to decide on a rebuild; leaving compares maps to decide on a new stamp.
 */
#include "library/workflow/marker_decisions.hpp"

#include <algorithm>

namespace seqloom::workflow {

std::string_view action_text(PendingAction action) {
    switch (action) {
        case PendingAction::Rename:
            return "Rename";
        case PendingAction::Delete:
            return "Delete";
        case PendingAction::None:
            break;
    }
    return "-";
}

PendingAction pending_action(const Charset& charset) {
    // An absent translation must be tested before it is dereferenced. For a marker "cox1", no
    // translation gives Delete, "cox1" gives None and "COI" gives Rename.
    if (!charset.translation) return PendingAction::Delete;
    return *charset.translation == charset.name ? PendingAction::None : PendingAction::Rename;
}

bool rename_marker(Charset& charset, const std::string& text) {
    if (text.empty() || text == charset.display_name()) return false;
    charset.translation = text;
    return true;
}

void delete_marker(Charset& charset) {
    charset.translation.reset();
}

void clear_marker(Charset& charset) {
    charset.translation = charset.name;
}

Translation collect_translation(const CharsetMap& charsets) {
    Translation out;
    for (const auto& [name, charset] : charsets)
        if (charset->translation != charset->name) out[charset->name] = charset->translation;
    return out;
}

MarkerDecisions::MarkerDecisions(std::shared_ptr<TimestampCounter> counter)
    : stamp_(std::move(counter)) {}

bool MarkerDecisions::enter(const FileImport& files) {
    // A stamp starts at -1, so the first stamped import triggers a build, while an import never
    // stamped does not.
    if (!stamp_.older_than(files.stamp())) return false;
    rebuild(files.data);
    return true;
}

void MarkerDecisions::rebuild(const Concatenation& data) {
    markers.clear();
    for (const auto& [name, charset] : data.charsets()) markers.push_back(charset);
    // Taken after the Files stamp from the same counter, this value is higher, so enter() skips
    // rebuilding until the files change again.
    stamp_.set();
}

std::size_t MarkerDecisions::count(PendingAction action) const {
    return static_cast<std::size_t>(
        std::count_if(markers.begin(), markers.end(),
                      [action](const CharsetPtr& c) { return pending_action(*c) == action; }));
}

bool MarkerDecisions::leave() {
    Translation collected;
    for (const CharsetPtr& charset : markers)
        if (charset->translation != charset->name) collected[charset->name] = charset->translation;
    if (collected == translation) return false;
    translation = std::move(collected);
    stamp_.set();
    return true;
}

void MarkerDecisions::clear() {
    markers.clear();
    translation.clear();
}

}  // namespace seqloom::workflow
