/*
 * Uses a gene's name to decide whether it passes, is dropped, goes to a wrapped operator or comes
 * back altered. A null result drops the gene, an unaffected gene returns as the same pointer, and
 * changes are made on a copy so that other holders of the input do not see them. The chaining
 * operator remembers earlier names, so its outcome depends on the order of the genes.
 */
#include "library/operators/gene_operators.hpp"

#include "core/text_utils.hpp"
#include "library/operators/basic_operators.hpp"
#include "library/operators/operator_support.hpp"

namespace seqloom {

using operator_support::param;

GenePtr OpFilterGenes::call(const GenePtr& gene) {
    return genes_.count(gene->name()) ? gene : nullptr;
}

OpStencilGenes::OpStencilGenes() : op_(std::make_shared<OpPass>()) {}

// Goes through the setters so that a null operator is refused and the lookup set is filled.
OpStencilGenes::OpStencilGenes(std::shared_ptr<Operator> op, std::vector<std::string> genes) {
    set_operator(std::move(op));
    set_genes(std::move(genes));
}

void OpStencilGenes::set_operator(std::shared_ptr<Operator> op) {
    require(op != nullptr, "OpStencilGenes needs an operator to wrap");
    op_ = std::move(op);
}

// The list keeps the given order and repeats for genes(), while call() consults the set; both must
// change together.
void OpStencilGenes::set_genes(std::vector<std::string> genes) {
    genes_ = std::move(genes);
    lookup_ = std::unordered_set<std::string>(genes_.begin(), genes_.end());
}

GenePtr OpStencilGenes::call(const GenePtr& gene) {
    if (!lookup_.count(gene->name())) return gene;
    return op_->call(gene);
}

GenePtr OpTranslateGenes::call(const GenePtr& gene) {
    const auto it = translation_.find(gene->name());
    if (it == translation_.end()) return gene;
    if (!it->second) return nullptr;
    GenePtr out = gene->copy();
    out->set_name(*it->second);
    return out;
}

const ParamSchema& OpChainGenes::class_schema() {
    static const ParamSchema s = Operator::class_schema().extend({param("allow_duplicates", false)});
    return s;
}

OpChainGenes::OpChainGenes(bool allow_duplicates) { set("allow_duplicates", allow_duplicates); }

GenePtr OpChainGenes::call(const GenePtr& gene) {
    // Returns before the insert, so names that pass while duplicates are allowed are not
    // remembered.
    if (bool_param("allow_duplicates")) return gene;
    return seen_.insert(gene->name()).second ? gene : nullptr;
}

GenePtr OpSanitizeGeneNames::call(const GenePtr& gene) {
    std::string clean = sanitize(gene->name());
    if (clean == gene->name()) return gene;
    GenePtr out = gene->copy();
    out->set_name(std::move(clean));
    return out;
}

namespace {

// std::visit needs a matching overload for each alternative of MetaSetting, so a new alternative
// needs one here.
struct ApplySetting {
    GeneSeries& gene;
    void operator()(GeneticCode code) const { gene.genetic_code = code; }
    void operator()(ReadingFrame frame) const { gene.reading_frame = frame; }
    void operator()(const CodonNames& names) const { gene.codon_names = names; }
    void operator()(const MissingChars& missing) const { gene.missing = missing.chars; }
    void operator()(const GapChars& gap) const { gene.gap = gap.chars; }
};

}  // namespace

GenePtr OpUpdateMetadata::call(const GenePtr& gene) {
    const auto it = metas_.find(gene->name());
    if (it == metas_.end()) return gene;
    GenePtr out = gene->copy();
    // When two settings name the same attribute, the later one wins.
    for (const MetaSetting& setting : it->second) std::visit(ApplySetting{*out}, setting);
    return out;
}

}  // namespace seqloom
