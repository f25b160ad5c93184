#pragma once
// Operators on the sample keys of a gene: merging the key levels into one,
// keeping only the seqid level, and cleaning the key texts.

#include <string>

#include "core/operator.hpp"

namespace seqloom {

// A copy keyed by one level named `index`: each key's level values, absent
// ones as empty texts, joined with `glue`. A one-level key keeps its values
// and only takes the new level name.
class OpIndexMerge : public Operator {
public:
    OpIndexMerge() = default;
    OpIndexMerge(std::string index, std::string glue);
    static const ParamSchema& class_schema();
    GenePtr call(const GenePtr& gene) override;

protected:
    const ParamSchema& schema() const override { return class_schema(); }
};

// A copy whose keys keep only their "seqid" level; KeyError "seqid" when the
// keys have no such level.
class OpIndexFilter : public Operator {
public:
    GenePtr call(const GenePtr& gene) override;
};

// A copy in which every present key value of every level is sanitized; level
// names, level order and the pairing of keys with sequences stay. When
// sanitizing fails, the key table is printed to standard output and the error
// propagates.
class OpSanitizeSpeciesNames : public Operator {
public:
    GenePtr call(const GenePtr& gene) override;
};

}  // namespace seqloom
