/*
 * Maps a format to a constant set of function pointers, so that callers can read or write a marker
 * without naming the module that does it.
 */
#include "library/formats/gene_io.hpp"

#include "library/formats/ali.hpp"
#include "library/formats/fasta.hpp"
#include "library/formats/phylip.hpp"

namespace seqloom::formats {

const GeneIO* gene_io(FileFormat format) {
    // Static storage keeps the returned pointers valid across calls; callers do not own them.
    static const GeneIO fasta_io{FileFormat::Fasta, &fasta::gene_from_path, &fasta::gene_to_path, &fasta::rows_to_path};
    static const GeneIO phylip_io{FileFormat::Phylip, &phylip::gene_from_path, &phylip::gene_to_path, &phylip::rows_to_path};
    static const GeneIO ali_io{FileFormat::Ali, &ali::gene_from_path, &ali::gene_to_path, &ali::rows_to_path};
    switch (format) {
        case FileFormat::Fasta: return &fasta_io;
        case FileFormat::Phylip: return &phylip_io;
        case FileFormat::Ali: return &ali_io;
        default: return nullptr;
    }
}

}  // namespace seqloom::formats
