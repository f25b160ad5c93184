/*
 * Writes single-marker formats through a GeneIO module, either joined into one file or as one file
 * per marker. Both writers pull from the same extended chain; the first needs the whole table in
 * memory, while the second handles one marker at a time.
 */
#include "library/writers/gene_writers.hpp"

#include "core/gene_data_frame.hpp"
#include "library/operators/operators.hpp"
#include "library/formats/sequence_rows.hpp"
#include "library/writers/output_container.hpp"

namespace seqloom {

const ParamSchema& GeneWriter::class_schema() {
    static const ParamSchema s = FileWriter::class_schema().extend({
        Field("drop_empty", {.label = "Drop Empty Sequences",
                             .doc = "Exclude all taxa that consist only of gaps and missing data.",
                             .type = ValueType::Bool,
                             .default_value = true}),
    });
    return s;
}

std::vector<std::string> GeneWriter::presented() const {
    return {"case", "padding", "translate_missing", "translate_gap", "drop_empty", "sanitize"};
}

GeneStream GeneWriter::filter(GeneStream stream) const {
    // The base chain runs first, so emptiness, merging and padding are judged on translated
    // characters and sanitized names.
    stream = FileWriter::filter(std::move(stream));
    if (bool_param("drop_empty")) stream = stream.pipe(std::make_shared<OpDropEmpty>());
    stream = stream.pipe(std::make_shared<OpIndexMerge>());
    // Padding comes last because merging can change which sequences a marker holds, and so the
    // length they must all reach.
    return stream.pipe(std::make_shared<OpMakeUniform>(text_param("padding")));
}

void ConcatenatedWriter::call(GeneStream stream, const PathLike& path) {
    GeneStream filtered = apply_filters(std::move(stream));
    // Joined without a filler: the rows are padded as they are written.
    const SequenceTable table = GeneDataFrame::from_stream(filtered).take_dataframe();
    module().rows_to_path(formats::JoinedRows(table, text_param("padding")), path);
}

void MultiFileWriter::call(GeneStream stream, const PathLike& path) {
    GeneStream filtered = apply_filters(std::move(stream));
    // Opened before the first marker is pulled, so an empty stream still leaves a container.
    OutputContainer container(type(), path);
    // The qualifier is needed because the new variable already hides the function's name inside
    // its own initializer.
    const std::string extension(seqloom::extension(format()));
    while (GenePtr gene = filtered.next()) module().gene_to_path(*gene, container.member(gene->name() + extension));
    // Closed explicitly once the stream has ended; an exception while reading or writing a marker
    // skips this call.
    container.close();
}

}  // namespace seqloom
