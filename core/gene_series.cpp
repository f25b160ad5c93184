/*
 * Gives a gene its name through its sequence column, copies it, and compares the metadata that
 * decides whether two genes may merge.
 */
#include "core/gene_series.hpp"

#include "core/error.hpp"

namespace seqloom {

const std::string& GeneSeries::name() const {
    require(series.has_value(), "the gene has no series column to take its name from");
    return series->name();
}

void GeneSeries::set_name(std::string name) {
    require(series.has_value(), "the gene has no series column to rename");
    series->set_name(std::move(name));
}

GenePtr GeneSeries::copy() const { return std::make_shared<GeneSeries>(*this); }

// Name, tags and stream are left out. Strings compare character by character, so "Nn?" and "?Nn"
// count as different.
bool GeneSeries::same_metadata(const GeneSeries& other) const {
    return genetic_code == other.genetic_code && reading_frame == other.reading_frame &&
           codon_names == other.codon_names && missing == other.missing && gap == other.gap;
}

}  // namespace seqloom
