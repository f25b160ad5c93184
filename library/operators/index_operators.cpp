/*
 * Gives a gene's column new sample keys while its cells stay as they are, matched to the keys by
 * position. Merging and sanitizing first consult a memo of the last keys, so consecutive markers
 * with equal keys share one key object; filtering builds its keys anew. Calls update the memos and
 * the cache of cleaned texts without a lock, so an instance must not be called from several
 * threads at once.
 */
#include "library/operators/index_operators.hpp"

#include <algorithm>
#include <string>

#include "core/error.hpp"
#include "core/text_utils.hpp"
#include "library/operators/operator_support.hpp"

namespace seqloom {

using operator_support::column_of;
using operator_support::param;
using operator_support::with_column;

std::shared_ptr<const ColumnKeys> KeyMemo::find(const std::shared_ptr<const ColumnKeys>& keys) const {
    if (!input_ || !keys) return nullptr;
    // The pointer test settles markers that share one key object; only separate objects are
    // compared in full.
    if (input_ == keys || (input_->levels == keys->levels && input_->keys == keys->keys)) return result_;
    return nullptr;
}

// Just one pair is held, so markers that alternate between two sample lists miss each time.
void KeyMemo::remember(std::shared_ptr<const ColumnKeys> keys, std::shared_ptr<const ColumnKeys> result) {
    input_ = std::move(keys);
    result_ = std::move(result);
}

const ParamSchema& OpIndexMerge::class_schema() {
    static const ParamSchema s = Operator::class_schema().extend({param("index", "seqid"), param("glue", "_")});
    return s;
}

OpIndexMerge::OpIndexMerge(std::string index, std::string glue) {
    set("index", std::move(index));
    set("glue", std::move(glue));
}

ColumnKeys OpIndexMerge::merged(const ColumnKeys& in, const std::string& index, const std::string& glue) const {
    ColumnKeys out{KeyLevels{index}, {}};
    // A single level is copied unjoined, so an absent value stays absent instead of becoming an
    // empty text. With two levels and glue "_", the key (a, b) becomes a_b.
    if (in.levels.size() == 1) {
        out.keys = in.keys;
        return out;
    }
    out.keys.reserve(in.keys.size());
    for (const SampleKey& key : in.keys) out.keys.push_back(make_key(join_key(key, glue)));
    return out;
}

GenePtr OpIndexMerge::call(const GenePtr& gene) {
    const std::string& index = text_param("index");
    const std::string& glue = text_param("glue");
    const SequenceColumn& column = column_of(*gene);
    if (column.levels().size() == 1 && column.levels()[0] == index) return gene;
    // A remembered result holds only for the index and glue it was made with, so a change of
    // either empties the memo.
    if (index != memo_index_ || glue != memo_glue_) {
        memo_ = KeyMemo();
        memo_index_ = index;
        memo_glue_ = glue;
    }
    auto keys = memo_.find(column.shared_keys());
    if (!keys) {
        keys = std::make_shared<const ColumnKeys>(merged(*column.shared_keys(), index, glue));
        memo_.remember(column.shared_keys(), keys);
    }
    // The cells are shared with the input column; they still match because merging keeps the
    // number and order of the keys.
    return with_column(*gene, SequenceColumn(column.name(), keys, column.shared_cells()));
}

GenePtr OpIndexFilter::call(const GenePtr& gene) {
    const SequenceColumn& column = column_of(*gene);
    const KeyLevels& levels = column.levels();
    // One past the last level stands for "not found".
    std::size_t level = levels.size();
    for (std::size_t i = 0; i < levels.size(); ++i)
        if (levels[i] == "seqid") {
            level = i;
            break;
        }
    // Tested before the one-level shortcut, so that a single level of another name fails instead
    // of passing.
    if (level == levels.size()) throw KeyError("seqid");
    if (levels.size() == 1) return gene;
    std::vector<SampleKey> keys;
    keys.reserve(column.size());
    for (const SampleKey& key : column.keys()) keys.push_back(SampleKey{key[level]});
    return with_column(*gene, column.with_keys(KeyLevels{levels[level]}, std::move(keys)));
}

namespace {

// Tab-separated: the level names, then one line per key.
void print_key_table(const SequenceColumn& column, const TextSink& out) {
    if (!out) return;
    std::string line;
    for (std::size_t i = 0; i < column.levels().size(); ++i) {
        if (i) line += '\t';
        line += column.levels()[i].value_or("");
    }
    line += '\n';
    out(line);
    for (const SampleKey& key : column.keys()) {
        line = join_key(key, "\t");
        line += '\n';
        out(line);
    }
}

// Samples that were apart must stay apart once their names are cleaned.
void check_distinct(const SequenceColumn& column, const std::vector<SampleKey>& cleaned) {
    std::unordered_map<SampleKey, std::size_t, SampleKeyHash> first;
    first.reserve(cleaned.size());
    for (std::size_t i = 0; i < cleaned.size(); ++i) {
        const auto [it, added] = first.try_emplace(cleaned[i], i);
        // try_emplace keeps the first position of each cleaned key. If keys 0 and 3 clean to the
        // same key, their originals are compared: equal ones were never apart and pass, different
        // ones throw.
        if (added || column.key(it->second) == column.key(i)) continue;
        throw NameCollision("The samples \"" + join_key(column.key(it->second), " ") + "\" and \"" +
                            join_key(column.key(i), " ") + "\" of marker \"" + column.name() +
                            "\" would both be written as \"" + join_key(cleaned[i], " ") +
                            "\": sanitizing names replaces unusual characters by similar ASCII ones or \"_\". "
                            "Rename one of them, or turn \"Sanitize names\" off (--set sanitize=false)");
    }
}

}  // namespace

const std::string& OpSanitizeSpeciesNames::clean(const std::string& text) {
    auto it = cleaned_.find(text);
    // Adding entries to an unordered_map does not move existing ones, so the pointers that call()
    // collects stay valid while later texts are cleaned.
    if (it == cleaned_.end()) it = cleaned_.emplace(text, sanitize(text)).first;
    return it->second;
}

GenePtr OpSanitizeSpeciesNames::call(const GenePtr& gene) {
    const SequenceColumn& column = column_of(*gene);
    // A hit skips the collision check too, since keys are remembered only after passing it or when
    // cleaning changed nothing.
    if (auto keys = memo_.find(column.shared_keys())) {
        if (memo_.kept_as_they_were()) return gene;
        return with_column(*gene, SequenceColumn(column.name(), keys, column.shared_cells()));
    }
    try {
        // The cleaned text of every present value, in key order; nullptr where
        // the value is absent.
        std::vector<const std::string*> cleaned;
        // Comparing before building means that samples with clean names cost no new keys.
        bool changed = false;
        for (const SampleKey& key : column.keys())
            for (const KeyValue& value : key) {
                cleaned.push_back(value ? &clean(*value) : nullptr);
                changed = changed || (value && *cleaned.back() != *value);
            }
        if (!changed) {
            // Storing the same pointer as input and result is what kept_as_they_were() recognizes.
            memo_.remember(column.shared_keys(), column.shared_keys());
            return gene;
        }
        ColumnKeys out{column.levels(), {}};
        out.keys.reserve(column.size());
        // Walks the flat list in the order in which it was filled: with two levels per key, level
        // 1 of key 2 is entry 2 * 2 + 1 = 5.
        std::size_t next = 0;
        for (const SampleKey& key : column.keys()) {
            SampleKey& clean_key = out.keys.emplace_back();
            clean_key.reserve(key.size());
            for (std::size_t level = 0; level < key.size(); ++level, ++next)
                clean_key.push_back(cleaned[next] ? KeyValue(*cleaned[next]) : std::nullopt);
        }
        // Must come before remember(), or the next marker with these keys would take the colliding
        // result from the memo.
        check_distinct(column, out.keys);
        auto keys = std::make_shared<const ColumnKeys>(std::move(out));
        memo_.remember(column.shared_keys(), keys);
        return with_column(*gene, SequenceColumn(column.name(), keys, column.shared_cells()));
    } catch (...) {
        // The column still holds the original keys, so the table shows the names as they came in.
        print_key_table(column, log_);
        throw;
    }
}

}  // namespace seqloom
