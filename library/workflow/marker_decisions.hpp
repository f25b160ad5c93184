#pragma once
// The Markers step without its page: pending renames and deletions, kept on
// the markers themselves (Charset::translation) and collected into the one
// translation map that the export applies with OpTranslateGenes.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "library/operators/gene_operators.hpp"
#include "library/workflow/concatenation.hpp"
#include "library/workflow/file_import.hpp"
#include "library/workflow/timestamp.hpp"

namespace seqloom::workflow {

// Name as read -> new name, or absent for a marker to delete.
using Translation = OpTranslateGenes::Translation;

enum class PendingAction { None, Rename, Delete };

// The "Action" column: "-", "Rename" or "Delete".
std::string_view action_text(PendingAction action);
PendingAction pending_action(const Charset& charset);

// Renames a marker: an empty text is refused, and a text equal to the shown
// name (display_name) changes nothing; otherwise `translation` becomes the
// text, so giving a renamed marker back its own name clears its action.
// Returns whether the marker changed.
bool rename_marker(Charset& charset, const std::string& text);
// Marks for deletion / clears the pending action.
void delete_marker(Charset& charset);
void clear_marker(Charset& charset);

// The entries of every marker whose translation differs from its name, in the
// map's order of names.
Translation collect_translation(const CharsetMap& charsets);

// The refusal of Next when every marker (or no marker at all) is deleted.
inline constexpr std::string_view kAllMarkersDeleted =
    "Cannot continue because \nall markers are deleted.";

class MarkerDecisions {
  public:
    explicit MarkerDecisions(std::shared_ptr<TimestampCounter> counter);

    // One row per marker of the run, in the order of Concatenation::charsets().
    std::vector<CharsetPtr> markers;
    // The map stored when the step was last left.
    Translation translation;

    // On entry: rebuilds the list when the Files step changed since the last
    // build (pending actions live on the markers, so they survive). Returns
    // whether it rebuilt.
    bool enter(const FileImport& files);
    void rebuild(const Concatenation& data);

    // The counters "Markers", "Renamed" and "Deleted".
    std::size_t count() const { return markers.size(); }
    std::size_t count(PendingAction action) const;

    // On leaving (by any navigation): collects the map and, when it differs
    // from the stored one, stores it and renews the stamp. Returns whether it
    // changed.
    bool leave();
    // Next is allowed while some marker is kept; else the page shows
    // kAllMarkersDeleted.
    bool next_allowed() const { return count(PendingAction::Delete) < count(); }

    // Back to the state at start (the stamp stays: stamps only grow).
    void clear();

    // Renewed when the stored map changes and when the list is rebuilt.
    const Timestamp& stamp() const { return stamp_; }

  private:
    Timestamp stamp_;
};

}  // namespace seqloom::workflow
