#pragma once
// ALI: "#" comment lines and ">seqid@tag" headers, each followed by its
// sequence on one line; "?" marks missing data and "*" gaps.

#include <string>
#include <string_view>

#include "core/gene_series.hpp"
#include "library/formats/path_like.hpp"
#include "library/formats/sequence_rows.hpp"
#include "library/formats/text_io.hpp"

namespace seqloom::formats::ali {

// One marker named after the file, keyed by `seqid` and `ali_tag` (only
// `seqid` when every tag is empty), missing "?", gap "*". ParseError when no
// line starts with ">" or a header has no sequence line.
GenePtr gene_from_path(const PathLike& path);
GenePtr gene_from_lines(LineReader& lines, std::string name);
// The four header comments, then ">" + name and the sequence with N and n
// written as "?" and "-" as "*". WriteError, before anything is written, when
// the sequences differ in length, are empty or there are none.
void gene_to_path(const GeneSeries& gene, const PathLike& path);
// The same for samples at hand (a marker, or markers joined).
void rows_to_path(const SequenceRows& rows, const PathLike& path);

// The shortest decimal that reads back as `value`: fixed notation with at
// least one decimal for 0 and for 1e-4 <= value < 1e16, else scientific with
// a signed two-digit exponent ("25.0", "33.33333333333333", "5e-05").
std::string shortest_decimal(double value);

}  // namespace seqloom::formats::ali
