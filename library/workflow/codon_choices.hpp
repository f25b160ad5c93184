#pragma once
// The Codons step without its page: which kept markers are subset by codon
// position, with their genetic code, reading frame and codon-set names, and
// the map `metas` that the export applies with OpUpdateMetadata (keyed by the
// marker's name as read, so it reaches a marker before the export renames it).

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/gene_series.hpp"
#include "core/genetic_code.hpp"
#include "core/reading_frame.hpp"
#include "library/operators/gene_operators.hpp"
#include "library/workflow/concatenation.hpp"
#include "library/workflow/marker_decisions.hpp"
#include "library/workflow/timestamp.hpp"

namespace seqloom::workflow {

inline constexpr std::string_view kNamingDefault = "Default";
inline constexpr std::string_view kNamingCustom = "Custom";

// One row of the list: one kept marker. Its mark is the marker's own
// Charset::split.
struct CodonRow {
    explicit CodonRow(CharsetPtr charset);

    CharsetPtr charset;
    int code = 0;  // genetic-code number, 0 = Unknown
    ReadingFrame frame = ReadingFrame::P1;
    CodonNames names = gene_defaults().codon_names;  // 1st, 2nd, 3rd position
    std::string naming;                              // "Default", "Custom", or "" unmarked

    bool split() const { return charset->split; }
};

// Marks a row: naming "Default", frame +1, code 0; its names stay. Nothing
// when already marked.
void subset(CodonRow& row);
// Unmarks a row: naming "", frame +1, code 0, default names.
void clear(CodonRow& row);
// The Naming cell: "Default" also resets the names; "Custom" only relabels.
void set_naming(CodonRow& row, std::string_view naming);

// What the options dialog shows and returns.
struct CodonOptions {
    bool split = false;
    int code = 0;
    ReadingFrame frame = ReadingFrame::P1;
    CodonNames names = gene_defaults().codon_names;
    // The marker's name as read for one row, "{n} items selected" for several.
    std::string marker;
};
// The dialog's contents for the selected rows (at least one): each value the
// rows share; where they differ, unchecked, the first list entry (code 0,
// frame +1) or the default name of that position.
CodonOptions dialog_options(const std::vector<const CodonRow*>& rows);
// Accepting the dialog: checked marks every row and sets its code, frame and
// names (an empty name means the default of its position), naming "Default"
// when the names are then the defaults, else "Custom"; unchecked unmarks them.
void accept_options(const std::vector<CodonRow*>& rows, const CodonOptions& options);

// The settings OpUpdateMetadata applies to one coding marker, in this order:
// genetic code, reading frame, codon-set names.
std::vector<MetaSetting> codon_settings(GeneticCode code, ReadingFrame frame,
                                        const CodonNames& names);

// The genetic-code list: "Unknown" (0), then "{member name}: {table name}"
// for every table in the data file's order.
struct GeneticCodeEntry {
    int id = 0;
    std::string text;
};
std::vector<GeneticCodeEntry> genetic_code_entries();
// The reading-frame list: +1, +2, +3, -1, -2, -3 (shown with to_string()).
std::vector<ReadingFrame> reading_frame_entries();

// What frame detection found for one marker: its frame, or why there is none.
struct DetectedFrame {
    std::string marker;  // the name as read
    std::optional<ReadingFrame> frame;
    std::string problem;  // the detection's own message when there is no frame
};

class CodonChoices {
  public:
    explicit CodonChoices(std::shared_ptr<TimestampCounter> counter);

    std::vector<CodonRow> rows;
    // Name as read -> settings of the marked rows, replaced at every Next.
    GeneMetas metas;

    // On entry: rebuilds the rows when the Markers step changed since the last
    // build. Returns whether it rebuilt.
    bool enter(const MarkerDecisions& markers);
    // One unmarked row per kept marker, in list order (which unmarks every
    // listed marker); renews the page's stamp.
    void rebuild(const std::vector<CharsetPtr>& markers);

    // The counters "Markers" and "Selected".
    std::size_t count() const { return rows.size(); }
    std::size_t selected() const;

    // Gives the marked rows of the detected markers their frames; markers
    // without a frame keep theirs. Returns "{marker}: {problem}" for each of
    // those, in the order found.
    std::vector<std::string> apply_detected(const std::vector<DetectedFrame>& found);

    // Next: rebuilds `metas` from the marked rows in list order.
    const GeneMetas& next();

    void clear();
    const Timestamp& stamp() const { return stamp_; }

  private:
    Timestamp stamp_;
};

}  // namespace seqloom::workflow
