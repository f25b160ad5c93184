/*
 * Holds the codon settings of each kept marker as editable rows and turns the marked rows into the
 * metadata map. enter builds the rows, subset, clear, set_naming and accept_options edit them, and
 * next writes `metas` from their state at that moment. The mark lives on the shared Charset, while
 * code, frame and names live in the row and are lost when the rows are rebuilt.
 */
#include "library/workflow/codon_choices.hpp"

#include <algorithm>

#include "core/error.hpp"

namespace seqloom::workflow {

namespace {

void mark(CodonRow& row, bool marked) {
    row.charset->split = marked;
}

}  // namespace

// The check reads the member, since the parameter has already been moved from.
CodonRow::CodonRow(CharsetPtr charset_) : charset(std::move(charset_)) {
    require(charset != nullptr, "CodonRow: no marker");
}

void subset(CodonRow& row) {
    // Returning early keeps the code, frame and naming of a row that is already marked.
    if (row.split()) return;
    mark(row, true);
    row.naming = kNamingDefault;
    row.frame = ReadingFrame::P1;
    row.code = 0;
}

void clear(CodonRow& row) {
    mark(row, false);
    row.naming.clear();
    row.frame = ReadingFrame::P1;
    row.code = 0;
    row.names = gene_defaults().codon_names;
}

void set_naming(CodonRow& row, std::string_view naming) {
    require(naming == kNamingDefault || naming == kNamingCustom, "set_naming: Default or Custom");
    row.naming = naming;
    if (naming == kNamingDefault) row.names = gene_defaults().codon_names;
}

CodonOptions dialog_options(const std::vector<const CodonRow*>& rows) {
    require(!rows.empty(), "dialog_options: no rows");
    const CodonRow& first = *rows.front();
    auto shared = [&](auto get) {
        return std::all_of(rows.begin(), rows.end(),
                           [&](const CodonRow* r) { return get(*r) == get(first); });
    };
    CodonOptions o;
    // Rows that are all unmarked also share one value, so the first row's own mark decides between
    // checked and unchecked.
    o.split = shared([](const CodonRow& r) { return r.split(); }) && first.split();
    // Codes 1, 1 and 4 differ and give 0; codes 4 and 4 give 4.
    o.code = shared([](const CodonRow& r) { return r.code; }) ? first.code : 0;
    o.frame = shared([](const CodonRow& r) { return r.frame; }) ? first.frame : ReadingFrame::P1;
    // Each position is compared by itself, so rows that differ only in the third name still show
    // their common first and second names.
    for (std::size_t i = 0; i < 3; ++i)
        o.names[i] = shared([i](const CodonRow& r) { return r.names[i]; })
                         ? first.names[i]
                         : gene_defaults().codon_names[i];
    o.marker =
        rows.size() == 1 ? first.charset->name : std::to_string(rows.size()) + " items selected";
    return o;
}

void accept_options(const std::vector<CodonRow*>& rows, const CodonOptions& options) {
    const CodonNames& defaults = gene_defaults().codon_names;
    for (CodonRow* row : rows) {
        if (!options.split) {
            clear(*row);
            continue;
        }
        // Must come before the assignments below: for an unmarked row it resets code and frame,
        // which would wipe out the accepted values.
        subset(*row);
        row->code = options.code;
        row->frame = options.frame;
        for (std::size_t i = 0; i < 3; ++i)
            row->names[i] = options.names[i].empty() ? defaults[i] : options.names[i];
        // Compared after the empty names are filled in, so leaving all three empty, or typing the
        // defaults, both give "Default".
        row->naming = row->names == defaults ? kNamingDefault : kNamingCustom;
    }
}

std::vector<MetaSetting> codon_settings(GeneticCode code, ReadingFrame frame,
                                        const CodonNames& names) {
    return {code, frame, names};
}

std::vector<GeneticCodeEntry> genetic_code_entries() {
    std::vector<GeneticCodeEntry> out;
    for (const GeneticCodeInfo& info : genetic_codes().members())
        out.push_back(
            {info.id, info.id == 0 ? std::string("Unknown") : info.name + ": " + info.text});
    return out;
}

std::vector<ReadingFrame> reading_frame_entries() {
    return {ReadingFrame::P1, ReadingFrame::P2, ReadingFrame::P3,
            ReadingFrame::N1, ReadingFrame::N2, ReadingFrame::N3};
}

CodonChoices::CodonChoices(std::shared_ptr<TimestampCounter> counter)
    : stamp_(std::move(counter)) {}

bool CodonChoices::enter(const MarkerDecisions& markers) {
    if (!stamp_.older_than(markers.stamp())) return false;
    rebuild(markers.markers);
    return true;
}

void CodonChoices::rebuild(const std::vector<CharsetPtr>& markers) {
    rows.clear();
    for (const CharsetPtr& charset : markers) {
        if (!charset->kept()) continue;
        rows.emplace_back(charset);
        // A new row has default fields already, but its charset may still carry a mark from
        // before; this removes it. The qualifier is needed because the member clear() hides the
        // free function.
        workflow::clear(rows.back());
    }
    stamp_.set();
}

std::size_t CodonChoices::selected() const {
    return static_cast<std::size_t>(
        std::count_if(rows.begin(), rows.end(), [](const CodonRow& r) { return r.split(); }));
}

std::vector<std::string> CodonChoices::apply_detected(const std::vector<DetectedFrame>& found) {
    std::vector<std::string> unsettled;
    for (const DetectedFrame& d : found) {
        // A marker without a frame is reported even when its row is unmarked, and no row is
        // touched for it.
        if (!d.frame) {
            unsettled.push_back(d.marker + ": " + d.problem);
            continue;
        }
        for (CodonRow& row : rows)
            if (row.charset->name == d.marker && row.split()) row.frame = *d.frame;
    }
    return unsettled;
}

const GeneMetas& CodonChoices::next() {
    // Emptied first so that markers unmarked since the last call drop out. The returned reference
    // is to the member, so its contents change with the following next() or clear().
    metas.clear();
    for (const CodonRow& row : rows)
        if (row.split())
            metas[row.charset->name] =
                codon_settings(GeneticCode::from_id(row.code), row.frame, row.names);
    return metas;
}

// Leaves the charsets' marks and stamp_ as they are; enter rebuilds the rows only once the Markers
// step has a newer stamp.
void CodonChoices::clear() {
    rows.clear();
    metas.clear();
}

}  // namespace seqloom::workflow
