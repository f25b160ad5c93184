#pragma once
// The contract of the single-marker formats (FASTA, PHYLIP, ALI): one marker
// read from a path, one marker written to a path. Readers and writers pair a
// container behaviour with one of these modules.

#include "core/file_kind.hpp"
#include "core/gene_series.hpp"
#include "library/formats/path_like.hpp"
#include "library/formats/sequence_rows.hpp"

namespace seqloom::formats {

struct GeneIO {
    FileFormat format;
    // Reads the whole file; its marker is named after the file (stem_of).
    GenePtr (*gene_from_path)(const PathLike& path);
    // Creates or truncates the target and writes the whole marker.
    void (*gene_to_path)(const GeneSeries& gene, const PathLike& path);
    // The same for samples at hand (markers joined, say).
    void (*rows_to_path)(const SequenceRows& rows, const PathLike& path);
};

// The module of a single-marker format, or nullptr (Tab, Nexus...).
const GeneIO* gene_io(FileFormat format);

}  // namespace seqloom::formats
