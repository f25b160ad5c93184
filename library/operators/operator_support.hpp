#pragma once
// Helpers shared by the operator implementations.

#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/field.hpp"
#include "core/gene_series.hpp"

namespace seqloom::operator_support {

// A declared parameter: a key and an initial value, nothing else, so that any
// value is accepted when the operator is built.
inline Field param(std::string key, Value initial) {
    FieldOptions options;
    options.default_value = std::move(initial);
    return Field(std::move(key), std::move(options));
}

// Operators work on genes that carry a sequence column.
inline const SequenceColumn& column_of(const GeneSeries& gene) {
    require(gene.series.has_value(), "the operator needs a gene with a sequence column");
    return *gene.series;
}

// A copy of `gene` holding `column` instead of its own.
inline GenePtr with_column(const GeneSeries& gene, SequenceColumn column) {
    GenePtr out = gene.copy();
    out->series = std::move(column);
    return out;
}

// Padding and translation characters are single bytes (or empty where allowed).
inline void require_at_most_one_char(std::string_view text, const char* what) { require(text.size() <= 1, what); }

// True when both columns hold the very same cells, so nothing changed.
inline bool same_cells(const SequenceColumn& a, const SequenceColumn& b) {
    return a.shared_cells() == b.shared_cells();
}

}  // namespace seqloom::operator_support
