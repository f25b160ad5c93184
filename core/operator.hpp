#pragma once
// Base of every transformation on genes. An operator never changes the gene it
// is given: it returns that very gene when nothing changes, a changed copy
// (GeneSeries::copy) otherwise, or nullptr to drop the gene. (Through take, a
// gene that nobody else can see any more may be reused for the result.)

#include "core/configurable.hpp"
#include "core/gene_series.hpp"

namespace seqloom {

class Operator : public ConfigurableCallable {
public:
    virtual GenePtr call(const GenePtr& gene) = 0;
    GenePtr operator()(const GenePtr& gene) { return call(gene); }
    // The same for a gene its caller gives up (a stream passing genes on).
    // An operator that rewrites sequences may then reuse the gene's storage
    // when nobody else holds the gene; the result is the one call gives.
    virtual GenePtr take(GenePtr gene) { return call(gene); }
};

}  // namespace seqloom
