#pragma once
// Operators that validate genes on their way through a stream. Both remember
// the names they have seen for as long as the instance lives.

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/operator.hpp"
#include "library/operators/invalid_gene_series.hpp"

namespace seqloom {

// Passes every gene unchanged; a name seen before fails with
// InvalidGeneSeries "Duplicate gene: '{name}'".
class OpCheckDuplicates : public Operator {
public:
    GenePtr call(const GenePtr& gene) override;

private:
    std::unordered_set<std::string> seen_;
};

// Checks, in order, that the gene exists, has a sequence column without
// duplicate sample keys, a name, and non-empty `missing` and `gap`, then that
// its name is new to this instance. The first failing check raises
// InvalidGeneSeries carrying the gene.
class OpCheckValid : public Operator {
public:
    GenePtr call(const GenePtr& gene) override;

private:
    OpCheckDuplicates duplicates_;
    // Open-addressing table of key indices (+1), kept between calls so that a
    // stream of columns is checked without allocating per key.
    std::vector<std::uint32_t> slots_;
};

}  // namespace seqloom
