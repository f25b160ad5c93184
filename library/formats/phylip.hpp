#pragma once
// Sequential PHYLIP: a line of counts, then one "name sequence" line per
// sample, the sequence after the last space.

#include <string>

#include "core/gene_series.hpp"
#include "library/formats/path_like.hpp"
#include "library/formats/sequence_rows.hpp"
#include "library/formats/text_io.hpp"

namespace seqloom::formats::phylip {

// One marker named after the file, keyed by `seqid`, missing "Nn?", gap "-";
// the first line is not read. ParseError naming the line for a line without
// a space.
GenePtr gene_from_path(const PathLike& path);
GenePtr gene_from_lines(LineReader& lines, std::string name);
// "{count} {length}", then each name padded to 10 characters, a space and the
// sequence. WriteError, before anything is written, when the sequences differ
// in length or there are none.
void gene_to_path(const GeneSeries& gene, const PathLike& path);
// The same for samples at hand (a marker, or markers joined).
void rows_to_path(const SequenceRows& rows, const PathLike& path);

}  // namespace seqloom::formats::phylip
