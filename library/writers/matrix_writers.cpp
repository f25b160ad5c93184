/*
 * Writes all markers as one matrix, in Nexus or tab-separated form. Each writer extends the base
 * operator chain in filter(), and its call() runs the filter list and hands the result to the
 * format's functions. The Nexus chain joins every marker into one table midway and splits it into
 * columns again, so the later operators see each marker with the full set of samples.
 */
#include "library/writers/matrix_writers.hpp"

#include "core/gene_data_frame.hpp"
#include "library/formats/nexus.hpp"
#include "library/formats/tab.hpp"
#include "library/operators/operators.hpp"
#include "library/writers/output_container.hpp"

namespace seqloom {

namespace {

// A stream that, when first asked, joins all of `upstream` into one table
// (filling missing samples with `filler`) and then yields its columns.
GeneStream joined(GeneStream upstream, std::string filler) {
    // Empty until the first pull. It sits behind a shared pointer so that copies of the closure
    // advance one joined stream instead of each starting its own join.
    auto state = std::make_shared<std::optional<GeneStream>>();
    return GeneStream(
        [upstream, filler, state]() mutable -> GenePtr {
            // The first pull drains upstream completely, so reading errors surface here rather
            // than while the chain is being built, and the whole table is in memory from then on.
            // Later pulls only take the next column.
            if (!*state) *state = GeneDataFrame::from_stream(upstream, filler).to_stream();
            return (*state)->next();
        },
        upstream.source(), upstream.id());
}

}  // namespace

// Adds the layout and reading frame options to the common fields. The values chosen here are read
// in filter() and call(), so a renamed key must be changed there and in presented() as well.
const ParamSchema& NexusWriter::class_schema() {
    static const ParamSchema s = FileWriter::class_schema().extend({
        Field("justification", {.label = "Justification",
                                .doc = "Text justification for the species names.",
                                .type = ValueType::Justification,
                                .list = {{Justification::Left, "Left"},
                                         {Justification::Right, "Right"},
                                         {Justification::Center, "Center"},
                                         {Justification::NoJust, "None"}},
                                .default_value = Justification::Left}),
        Field("separator", {.label = "Separator",
                            .doc = "Used to separate species names and sequence data.",
                            .type = ValueType::Text,
                            .list = {{" ", "Space"}, {"\t", "Tab"}},
                            .default_value = " "}),
        Field("adjust_frames", {.label = "Adjust reading frames",
                                .doc = "Genes with negative reading frames are reverse-complemented.\n"
                                       "Pad coding sequences to start with first codon position.",
                                .type = ValueType::Bool,
                                .default_value = true}),
    });
    return s;
}

std::vector<std::string> NexusWriter::presented() const {
    return {"case", "padding", "translate_missing", "translate_gap", "justification", "separator", "adjust_frames",
            "sanitize"};
}

GeneStream NexusWriter::filter(GeneStream stream) const {
    stream = FileWriter::filter(std::move(stream));
    // Keys are merged within each marker before the join, which matches rows of different markers
    // by their keys.
    stream = stream.pipe(std::make_shared<OpIndexMerge>());
    // Samples that lack a marker are filled with the padding character here. For example, if
    // marker A has samples x and y and marker B only x, then B gains a filled row for y.
    stream = joined(std::move(stream), text_param("padding"));
    // Placed after the join, so it judges whole columns, including the rows filled in for absent
    // samples.
    stream = stream.pipe(std::make_shared<OpDropIfAllEmpty>());
    if (bool_param("adjust_frames")) {
        const std::string& missing = text_param("translate_missing");
        // Reversing has to come before padding: it swaps the ends of a sequence, and the padding
        // must go to the end where reading finally starts.
        stream = stream.pipe(std::make_shared<OpReverseNegativeReadingFrames>());
        // The chosen missing character is preferred, with the padding character as fallback:
        // Missing "?" and Padding "-" pad with "?", while Missing left unchanged pads with "-".
        stream = stream.pipe(std::make_shared<OpPadReadingFrames>(missing.empty() ? text_param("padding") : missing));
    }
    return stream;
}

void NexusWriter::call(GeneStream stream, const PathLike& path) {
    GeneStream filtered = apply_filters(std::move(stream));
    const Justification justification = field("justification").value().as_justification();
    const std::string& separator = text_param("separator");
    // A plain path is written by the format directly from the stream. Any other kind of target
    // gets the complete text, built in memory first and passed to write_text. Only one branch
    // runs, so the stream is moved once.
    if (const auto* file = std::get_if<std::filesystem::path>(&path))
        formats::nexus::stream_to_path(std::move(filtered), *file, justification, separator);
    else
        write_text(path, formats::nexus::stream_to_text(std::move(filtered), justification, separator));
}

// Adds the name prefix, which call() passes to the format, and the spreadsheet option, which
// decides on an extra operator in filter().
const ParamSchema& TabWriter::class_schema() {
    static const ParamSchema s = FileWriter::class_schema().extend({
        Field("sequence_prefix", {.label = "Sequence Prefix",
                                  .doc = "Added to the beginning of all sequence names.",
                                  .type = ValueType::Text,
                                  .default_value = "sequence_"}),
        Field("spreadsheet", {.label = "Spreadsheet Compatibility",
                              .doc = "Coding sequences starting with \"-\" will start with \"N\" instead",
                              .type = ValueType::Bool,
                              .default_value = false}),
    });
    return s;
}

// Padding is inherited but not offered, because neither this writer's chain nor its call() reads
// it. The spreadsheet option is shown last, after the common fields.
std::vector<std::string> TabWriter::presented() const {
    return {"sequence_prefix", "case", "translate_missing", "translate_gap", "sanitize", "spreadsheet"};
}

GeneStream TabWriter::filter(GeneStream stream) const {
    stream = FileWriter::filter(std::move(stream));
    // Runs after the base chain, so it sees gaps as translate_gap left them: with Gap set to "*",
    // a leading gap is no longer "-" at this point. Unlike the Nexus chain, no join or padding
    // step is added.
    if (bool_param("spreadsheet")) stream = stream.pipe(std::make_shared<OpSpreadsheetCompatibility>());
    return stream;
}

void TabWriter::call(GeneStream stream, const PathLike& path) {
    GeneStream filtered = apply_filters(std::move(stream));
    const std::string& prefix = text_param("sequence_prefix");
    // Makes the same choice as the Nexus writer: direct output for a plain path, otherwise the
    // full text in memory. The prefix must be given in both branches, or the two kinds of target
    // would differ in their sequence names.
    if (const auto* file = std::get_if<std::filesystem::path>(&path))
        formats::tab::stream_to_path(std::move(filtered), *file, prefix);
    else
        write_text(path, formats::tab::stream_to_text(std::move(filtered), prefix));
}

}  // namespace seqloom
