#include "library/operators/check_operators.hpp"

namespace seqloom {

GenePtr OpCheckDuplicates::call(const GenePtr& gene) {
    const std::string& name = gene->name();
    if (!seen_.insert(name).second) throw InvalidGeneSeries(gene, "Duplicate gene: '" + name + "'");
    return gene;
}

bool OpCheckValid::has_duplicate_keys(const SequenceColumn& column) {
    const std::vector<SampleKey>& keys = column.keys();
    if (keys.size() >= (std::size_t{1} << 30)) return column.has_duplicate_keys();
    std::size_t size = 16;
    while (size < 2 * keys.size()) size *= 2;
    slots_.assign(size, 0);
    const std::size_t mask = size - 1;
    const SampleKeyHash hash;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        std::size_t slot = hash(keys[i]) & mask;
        for (; slots_[slot] != 0; slot = (slot + 1) & mask)
            if (keys[slots_[slot] - 1] == keys[i]) return true;
        slots_[slot] = static_cast<std::uint32_t>(i + 1);
    }
    return false;
}

GenePtr OpCheckValid::call(const GenePtr& gene) {
    if (!gene) throw InvalidGeneSeries(gene, "Not a GeneSeries!");
    if (!gene->series) throw InvalidGeneSeries(gene, "Gene series is not a SequenceColumn!");
    if (has_duplicate_keys(*gene->series)) throw InvalidGeneSeries(gene, "Duplicate indices");
    if (gene->name().empty()) throw InvalidGeneSeries(gene, "Missing gene data: \"name\"");
    if (gene->missing.empty()) throw InvalidGeneSeries(gene, "Missing gene data: \"missing\"");
    if (gene->gap.empty()) throw InvalidGeneSeries(gene, "Missing gene data: \"gap\"");
    return duplicates_.call(gene);
}

}  // namespace seqloom
