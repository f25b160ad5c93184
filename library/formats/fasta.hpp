#pragma once
// FASTA: ">" header lines naming the samples, each followed by sequence lines.

#include <string>

#include "core/gene_series.hpp"
#include "library/formats/path_like.hpp"
#include "library/formats/sequence_rows.hpp"
#include "library/formats/text_io.hpp"

namespace seqloom::formats::fasta {

// One marker named after the file, keyed by `seqid`, missing "Nn?", gap "-".
// ParseError when no line starts with ">".
GenePtr gene_from_path(const PathLike& path);
// The same from lines at hand; `name` becomes the marker name.
GenePtr gene_from_lines(LineReader& lines, std::string name);
// ">" + sample name, then the sequence on one line, for every entry.
void gene_to_path(const GeneSeries& gene, const PathLike& path);
// The same for samples at hand (a marker, or markers joined).
void rows_to_path(const SequenceRows& rows, const PathLike& path);

}  // namespace seqloom::formats::fasta
