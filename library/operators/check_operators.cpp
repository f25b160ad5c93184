/*
 * Each operator returns the gene it was given or throws InvalidGeneSeries with it; the full check
 * ends in the duplicate check, so a name is recorded only once the gene has passed everything
 * else.
 */
#include "library/operators/check_operators.hpp"

namespace seqloom {

GenePtr OpCheckDuplicates::call(const GenePtr& gene) {
    const std::string& name = gene->name();
    if (!seen_.insert(name).second) throw InvalidGeneSeries(gene, "Duplicate gene: '" + name + "'");
    return gene;
}

GenePtr OpCheckValid::call(const GenePtr& gene) {
    // The null tests come first because the later ones dereference the gene and its series.
    if (!gene) throw InvalidGeneSeries(gene, "Not a GeneSeries!");
    if (!gene->series) throw InvalidGeneSeries(gene, "Gene series is not a SequenceColumn!");
    if (repeats_a_key(gene->series->keys(), slots_)) throw InvalidGeneSeries(gene, "Duplicate indices");
    if (gene->name().empty()) throw InvalidGeneSeries(gene, "Missing gene data: \"name\"");
    if (gene->missing.empty()) throw InvalidGeneSeries(gene, "Missing gene data: \"missing\"");
    if (gene->gap.empty()) throw InvalidGeneSeries(gene, "Missing gene data: \"gap\"");
    return duplicates_.call(gene);
}

}  // namespace seqloom
