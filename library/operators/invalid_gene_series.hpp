#pragma once
// The failure of the checking operators (OpCheckDuplicates, OpCheckValid):
// the message says what is wrong and `gene` is the object that failed.

#include <string>
#include <utility>

#include "core/error.hpp"
#include "core/gene_series.hpp"

namespace seqloom {

class InvalidGeneSeries : public Error {
public:
    // `gene` may be nullptr when there was no gene to check at all.
    InvalidGeneSeries(GenePtr gene, const std::string& message) : Error(message), gene(std::move(gene)) {}
    const char* type_name() const noexcept override { return "InvalidGeneSeries"; }

    GenePtr gene;
};

}  // namespace seqloom
