/*
 * Builds genes from key and sequence pairs, and turns their sequences and keys back into plain
 * strings that tests compare with literals.
 */
#pragma once
// Small genes for the operator tests.

#include <string>
#include <utility>
#include <vector>

#include "core/gene_series.hpp"

namespace seqloom::testing {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The defaults fill in everything but the reading frame; passing an empty `name`, `missing` or
// `gap` builds an incomplete gene for the failure cases.
inline GenePtr gene(const std::string& name, const Pairs& pairs, ReadingFrame frame = ReadingFrame::Unknown,
                    const std::string& missing = "Nn?", const std::string& gap = "-") {
    auto g = make_gene(SequenceColumn::from_pairs(name, pairs));
    g->reading_frame = frame;
    g->missing = missing;
    g->gap = gap;
    return g;
}

inline std::vector<std::string> sequences(const GeneSeries& g) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < g.series->size(); ++i) out.emplace_back(g.series->sequence(i));
    return out;
}

inline std::vector<std::string> key_texts(const GeneSeries& g) {
    std::vector<std::string> out;
    for (const auto& k : g.series->keys()) out.push_back(join_key(k, "|"));
    return out;
}

}  // namespace seqloom::testing
