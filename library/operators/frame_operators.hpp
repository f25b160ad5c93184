#pragma once
// Operators for coding markers: turning negative reading frames into positive
// ones, padding sequences to start with a first codon position, and recording
// each gene's span (character set) in a concatenated matrix.

#include <string>
#include <vector>

#include "core/charset.hpp"
#include "core/operator.hpp"

namespace seqloom {

// Frame -k: a copy in frame +k whose sequences are reverse-complemented.
// Frames 0 and positive pass unchanged.
class OpReverseNegativeReadingFrames : public Operator {
public:
    GenePtr call(const GenePtr& gene) override;
};

// Frames +2/-2 get two padding characters, +3/-3 one, at the start for
// positive frames and at the end for negative ones; the copy's frame becomes
// +1 or -1. The character is `padding`, else "?" when it is one of the gene's
// missing characters, else the first missing character. A `padding` longer
// than one character is a PreconditionError at construction.
class OpPadReadingFrames : public Operator {
public:
    OpPadReadingFrames();
    explicit OpPadReadingFrames(std::string padding);
    static const ParamSchema& class_schema();
    GenePtr call(const GenePtr& gene) override;

protected:
    const ParamSchema& schema() const override { return class_schema(); }
};

// Records one Charset per gene, at consecutive 1-based positions, and passes
// the gene unchanged. Sequences of unequal length are a PreconditionError.
// The caller keeps the instance and reads `charsets()` once the stream is done.
class OpExtractCharsets : public Operator {
public:
    GenePtr call(const GenePtr& gene) override;
    const std::vector<Charset>& charsets() const { return charsets_; }
    long cursor() const { return cursor_; }

private:
    std::vector<Charset> charsets_;
    long cursor_ = 1;
};

}  // namespace seqloom
