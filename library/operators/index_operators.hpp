#pragma once
// Operators on the sample keys of a gene: merging the key levels into one,
// keeping only the seqid level, and cleaning the key texts.

#include <memory>
#include <string>
#include <unordered_map>

#include "core/error.hpp"
#include "core/operator.hpp"
#include "core/text_sink.hpp"

namespace seqloom {

// The keys an operator made from the last keys it was given. The markers of
// one input usually list the same samples, so the next marker's keys are
// often equal to the last ones and can share their result.
class KeyMemo {
public:
    // The remembered result when `keys` equal the remembered input; else nullptr.
    std::shared_ptr<const ColumnKeys> find(const std::shared_ptr<const ColumnKeys>& keys) const;
    void remember(std::shared_ptr<const ColumnKeys> keys, std::shared_ptr<const ColumnKeys> result);
    // The remembered keys came out as they went in.
    bool kept_as_they_were() const { return input_ && input_ == result_; }

private:
    std::shared_ptr<const ColumnKeys> input_;
    std::shared_ptr<const ColumnKeys> result_;
};

// A copy keyed by one level named `index`: each key's level values, absent
// ones as empty texts, joined with `glue`. A one-level key keeps its values
// and only takes the new level name.
class OpIndexMerge : public Operator {
public:
    OpIndexMerge() = default;
    OpIndexMerge(std::string index, std::string glue);
    static const ParamSchema& class_schema();
    GenePtr call(const GenePtr& gene) override;

protected:
    const ParamSchema& schema() const override { return class_schema(); }

private:
    ColumnKeys merged(const ColumnKeys& keys, const std::string& index, const std::string& glue) const;
    KeyMemo memo_;
    std::string memo_index_, memo_glue_;
};

// A copy whose keys keep only their "seqid" level; KeyError "seqid" when the
// keys have no such level.
class OpIndexFilter : public Operator {
public:
    GenePtr call(const GenePtr& gene) override;
};

// A copy in which every present key value of every level is sanitized; level
// names, level order and the pairing of keys with sequences stay. When
// sanitizing fails, the key table goes to the log sink (if any) and the error
// propagates.
// Two samples of a marker whose names sanitizing makes equal ("Gómez" and
// "Gomez"): they could no longer be told apart in the output.
SEQLOOM_ERROR_KIND(NameCollision, ValueError);

class OpSanitizeSpeciesNames : public Operator {
public:
    OpSanitizeSpeciesNames() = default;
    explicit OpSanitizeSpeciesNames(TextSink log) : log_(std::move(log)) {}
    void set_log(TextSink log) { log_ = std::move(log); }

    GenePtr call(const GenePtr& gene) override;

private:
    TextSink log_;
    // The markers of a stream share their samples, so each distinct key text
    // is cleaned once per instance.
    const std::string& clean(const std::string& text);
    std::unordered_map<std::string, std::string> cleaned_;
    KeyMemo memo_;
};

}  // namespace seqloom
