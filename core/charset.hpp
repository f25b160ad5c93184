#pragma once
// A marker's span in a concatenated matrix, and its codon-position sets.

#include <array>
#include <string>

#include "core/gene_series.hpp"

namespace seqloom {

// Every third column from `position` to `position_end`.
struct CodonSet {
    std::string name;
    long position = 0;
    long position_end = 0;
    // "{name} = {position}-{position_end}\3;"
    std::string text() const;
    friend bool operator==(const CodonSet&, const CodonSet&) = default;
};

struct Charset {
    std::string name;
    long position = 1;  // first column, 1-based
    long length = 0;
    int frame = 0;      // reading frame -3..3, 0 = none
    CodonNames codons = gene_defaults().codon_names;

    long position_end() const { return position + length - 1; }
    // "{name} = {position}-{position_end};"
    std::string text() const;
    // The sets of the columns at offsets 0, 1, 2, each named after the codon
    // position that column has in the charset's frame.
    std::array<CodonSet, 3> codon_sets() const;
    friend bool operator==(const Charset&, const Charset&) = default;
};

}  // namespace seqloom
