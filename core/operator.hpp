#pragma once
// Base of every transformation on genes. An operator never changes the gene it
// is given: it returns that very gene when nothing changes, a changed copy
// (GeneSeries::copy) otherwise, or nullptr to drop the gene.

#include "core/configurable.hpp"
#include "core/gene_series.hpp"

namespace seqloom {

class Operator : public ConfigurableCallable {
public:
    virtual GenePtr call(const GenePtr& gene) = 0;
    GenePtr operator()(const GenePtr& gene) { return call(gene); }
};

}  // namespace seqloom
