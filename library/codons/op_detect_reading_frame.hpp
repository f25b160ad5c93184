#pragma once
// The operator that sets each gene's reading frame from its stop codons.

#include "core/operator.hpp"

namespace seqloom {

// A copy whose reading frame is final_column_reading_frame of the gene's
// sequences under its genetic code and present frame (the gene itself when
// that frame is already the answer). NoReadingFrames, BadReadingFrame and
// AmbiguousReadingFrame propagate to the stream's consumer.
class OpDetectReadingFrame : public Operator {
public:
    GenePtr call(const GenePtr& gene) override;
};

}  // namespace seqloom
