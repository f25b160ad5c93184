#pragma once
// Interleaved NEXUS: reading a DNA DATA block and a SETS block of simple
// charsets (everything else is ignored), and writing a concatenated alignment
// as one block per marker with its charsets.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/gene_data_frame.hpp"
#include "core/gene_stream.hpp"
#include "core/justification.hpp"
#include "library/formats/nexus_error.hpp"

namespace seqloom::formats::nexus {

// One marker per matrix block named by the charsets (or a single marker
// "sequence_gene" when blocks and charsets do not match), keyed by `seqid`.
GeneDataFrame dataframe_from_path(const std::filesystem::path& path);
// dataframe_from_path(path).to_stream().
GeneStream stream_from_path(const std::filesystem::path& path);
// The same from text in memory; `name` names the source in errors.
GeneDataFrame dataframe_from_text(std::string_view text, std::string_view name);

// Writes the stream as an interleaved matrix with one charset per marker and
// codon-position sets for coding markers. Nothing is written when a marker is
// refused.
void stream_to_path(GeneStream stream, const std::filesystem::path& path,
                    Justification justification = Justification::Left,
                    std::string_view separator = " ");
// The text that stream_to_path writes.
std::string stream_to_text(GeneStream stream, Justification justification = Justification::Left,
                           std::string_view separator = " ");

}  // namespace seqloom::formats::nexus
