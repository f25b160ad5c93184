/*
 * Settles the reading frame of a gene passing through, using its own genetic code and present
 * frame; a copy is made only when the frame changes, and the incoming gene's frame is never
 * overwritten.
 */
#include "library/codons/op_detect_reading_frame.hpp"

#include "library/codons/reading_frame_detection.hpp"
#include "library/operators/operator_support.hpp"

namespace seqloom {

GenePtr OpDetectReadingFrame::call(const GenePtr& gene) {
    const SequenceColumn& column = operator_support::column_of(*gene);
    const ReadingFrame frame = final_column_reading_frame(column, gene->genetic_code, gene->reading_frame);
    if (frame == gene->reading_frame) return gene;
    GenePtr out = gene->copy();
    out->reading_frame = frame;
    return out;
}

}  // namespace seqloom
