/*
 * Tag operators keep their arguments as named parameters and read them back at each call, so a bad
 * tag name surfaces only when a gene arrives; they then edit a copy, while the function wrappers
 * delegate to a stored callable.
 */
#include "library/operators/basic_operators.hpp"

#include "library/operators/operator_support.hpp"

namespace seqloom {

using operator_support::column_of;
using operator_support::param;
using operator_support::with_column;

const ParamSchema& OpTagSet::class_schema() {
    // Built once, on the first call, so the returned reference stays valid.
    static const ParamSchema s = Operator::class_schema().extend({param("tag", ""), param("value", Value())});
    return s;
}

OpTagSet::OpTagSet(std::string tag, Value value) {
    set("tag", std::move(tag));
    set("value", std::move(value));
}

GenePtr OpTagSet::call(const GenePtr& gene) {
    const std::string& tag = text_param("tag");
    require(is_identifier(tag), "OpTagSet needs a tag that is an identifier");
    GenePtr out = gene->copy();
    out->tags.set(tag, get("value"));
    return out;
}

const ParamSchema& OpTagDelete::class_schema() {
    static const ParamSchema s = Operator::class_schema().extend({param("tag", "")});
    return s;
}

OpTagDelete::OpTagDelete(std::string tag) { set("tag", std::move(tag)); }

GenePtr OpTagDelete::call(const GenePtr& gene) {
    const std::string& tag = text_param("tag");
    require(is_identifier(tag), "OpTagDelete needs a tag that is an identifier");
    GenePtr out = gene->copy();
    out->tags.erase(tag);
    return out;
}

GenePtr OpApplyToGene::call(const GenePtr& gene) {
    // Calling an empty std::function would throw std::bad_function_call.
    if (!func_) return gene;
    return func_(gene);
}

GenePtr OpApplyToSeries::call(const GenePtr& gene) {
    // This return comes before any dereference; once a function is set, `gene` must not be null.
    if (!func_) return gene;
    return with_column(*gene, func_(column_of(*gene)));
}

}  // namespace seqloom
