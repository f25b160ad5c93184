#include "library/operators/index_operators.hpp"

#include <iostream>

#include "core/error.hpp"
#include "core/text_utils.hpp"
#include "library/operators/operator_support.hpp"

namespace seqloom {

using operator_support::column_of;
using operator_support::param;
using operator_support::with_column;

const ParamSchema& OpIndexMerge::class_schema() {
    static const ParamSchema s = Operator::class_schema().extend({param("index", "seqid"), param("glue", "_")});
    return s;
}

OpIndexMerge::OpIndexMerge(std::string index, std::string glue) {
    set("index", std::move(index));
    set("glue", std::move(glue));
}

GenePtr OpIndexMerge::call(const GenePtr& gene) {
    const std::string& index = text_param("index");
    const std::string& glue = text_param("glue");
    const SequenceColumn& column = column_of(*gene);
    KeyLevels levels{index};
    if (column.levels().size() == 1) {
        if (column.levels() == levels) return gene;
        return with_column(*gene, column.with_keys(std::move(levels), column.keys()));
    }
    std::vector<SampleKey> keys;
    keys.reserve(column.size());
    for (const SampleKey& key : column.keys()) keys.push_back(make_key(join_key(key, glue)));
    return with_column(*gene, column.with_keys(std::move(levels), std::move(keys)));
}

GenePtr OpIndexFilter::call(const GenePtr& gene) {
    const SequenceColumn& column = column_of(*gene);
    const KeyLevels& levels = column.levels();
    std::size_t level = levels.size();
    for (std::size_t i = 0; i < levels.size(); ++i)
        if (levels[i] == "seqid") {
            level = i;
            break;
        }
    if (level == levels.size()) throw KeyError("seqid");
    if (levels.size() == 1) return gene;
    std::vector<SampleKey> keys;
    keys.reserve(column.size());
    for (const SampleKey& key : column.keys()) keys.push_back(SampleKey{key[level]});
    return with_column(*gene, column.with_keys(KeyLevels{levels[level]}, std::move(keys)));
}

namespace {

void print_key_table(const SequenceColumn& column) {
    for (std::size_t i = 0; i < column.levels().size(); ++i)
        std::cout << (i ? "\t" : "") << column.levels()[i].value_or("");
    std::cout << '\n';
    for (const SampleKey& key : column.keys()) std::cout << join_key(key, "\t") << '\n';
    std::cout.flush();
}

}  // namespace

GenePtr OpSanitizeSpeciesNames::call(const GenePtr& gene) {
    const SequenceColumn& column = column_of(*gene);
    std::vector<SampleKey> keys;
    bool changed = false;
    try {
        keys.reserve(column.size());
        for (const SampleKey& key : column.keys()) {
            SampleKey clean = key;
            for (KeyValue& value : clean) {
                if (!value) continue;
                std::string text = sanitize(*value);
                if (text == *value) continue;
                *value = std::move(text);
                changed = true;
            }
            keys.push_back(std::move(clean));
        }
    } catch (...) {
        print_key_table(column);
        throw;
    }
    if (!changed) return gene;
    return with_column(*gene, column.with_keys(column.levels(), std::move(keys)));
}

}  // namespace seqloom
