/*
 * Prepares genes of coding markers and records where each one lies in a concatenated matrix. The
 * two frame operators return the same gene when its frame needs no work and otherwise put the new
 * frame on a new gene. Recording spans alters no gene but advances a cursor, so genes must arrive
 * in the order in which they are concatenated.
 */
#include "library/operators/frame_operators.hpp"

#include <cstring>

#include "library/operators/cell_block.hpp"
#include "library/operators/operator_support.hpp"
#include "library/operators/sequence_operators.hpp"

namespace seqloom {

using operator_support::column_of;
using operator_support::param;
using operator_support::require_at_most_one_char;
using operator_support::with_column;

GenePtr OpReverseNegativeReadingFrames::call(const GenePtr& gene) {
    const int frame = to_int(gene->reading_frame);
    if (frame >= 0) return gene;
    GenePtr out = OpReverseComplement().call(gene);
    // Without this copy the new frame would be written into the caller's own gene.
    if (out == gene) out = gene->copy();  // every sequence was its own reverse complement
    out->reading_frame = reading_frame_from_int(-frame);
    return out;
}

const ParamSchema& OpPadReadingFrames::class_schema() {
    static const ParamSchema s = Operator::class_schema().extend({param("padding", "")});
    return s;
}

OpPadReadingFrames::OpPadReadingFrames() = default;

OpPadReadingFrames::OpPadReadingFrames(std::string padding) {
    require_at_most_one_char(padding, "OpPadReadingFrames needs a padding of at most one character");
    set("padding", std::move(padding));
}

GenePtr OpPadReadingFrames::call(const GenePtr& gene) {
    const std::string& padding = text_param("padding");
    require_at_most_one_char(padding, "OpPadReadingFrames needs a padding of at most one character");
    const int frame = to_int(gene->reading_frame);
    // These frames need no padding, so a gene without missing characters still passes here.
    if (frame >= -1 && frame <= 1) return gene;

    char fill;
    if (!padding.empty())
        fill = padding[0];
    else if (gene->missing.find('?') != std::string::npos)
        fill = '?';
    else if (!gene->missing.empty())
        fill = gene->missing[0];
    else
        throw ValueError("Cannot pad the reading frame of gene '" + gene->name() +
                         "': no padding character is set and the gene has no missing character");

    const std::size_t count = (frame == 2 || frame == -2) ? 2 : 1;
    const bool at_start = frame > 0;
    const SequenceColumn& column = column_of(*gene);
    // The block must hold the old bytes plus count per cell, or add() fails. Three cells of 4
    // bytes in frame 2 need 12 + 3 * 2 = 18.
    CellBlock block(column.size() * count + [&] {
        std::size_t bytes = 0;
        for (const Cell& cell : column.cells()) bytes += cell.size();
        return bytes;
    }());
    std::vector<Cell> cells;
    cells.reserve(column.size());
    for (const Cell& cell : column.cells()) {
        const std::string_view s = cell.view();
        cells.push_back(block.add(s.size() + count, [&](char* out) {
            std::memset(at_start ? out : out + s.size(), fill, count);
            // An empty view may have a null data pointer, which memcpy must not be given even for
            // zero bytes; such a cell becomes padding alone.
            if (!s.empty()) std::memcpy(at_start ? out + count : out, s.data(), s.size());
        }));
    }
    GenePtr out = with_column(*gene, column.with_cells(std::move(cells)));
    out->reading_frame = at_start ? ReadingFrame::P1 : ReadingFrame::N1;
    return out;
}

GenePtr OpExtractCharsets::call(const GenePtr& gene) {
    const SequenceColumn& column = column_of(*gene);
    require(column.min_length() == column.max_length(),
            "OpExtractCharsets needs sequences of one length in every gene");
    const long length = static_cast<long>(column.first().size());
    Charset charset;
    charset.name = gene->name();
    // Genes of length 300 and 200 get positions 1 and 301 and leave the cursor at 501, one past
    // the last column.
    charset.position = cursor_;
    charset.length = length;
    charset.frame = to_int(gene->reading_frame);
    charset.codons = gene->codon_names;
    charsets_.push_back(std::move(charset));
    cursor_ += length;
    return gene;
}

}  // namespace seqloom
