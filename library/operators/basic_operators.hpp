#pragma once
// The simplest members of the operator family: pass, block, tags and the two
// wrappers around caller-supplied functions.

#include <functional>
#include <string>

#include "core/operator.hpp"

namespace seqloom {

// Returns every gene unchanged.
class OpPass : public Operator {
public:
    GenePtr call(const GenePtr& gene) override { return gene; }
};

// Drops every gene.
class OpBlock : public Operator {
public:
    GenePtr call(const GenePtr&) override { return nullptr; }
};

// A copy whose tag `tag` is set to `value`. `tag` must be an identifier
// (checked when called: PreconditionError).
class OpTagSet : public Operator {
public:
    OpTagSet() = default;
    OpTagSet(std::string tag, Value value);
    static const ParamSchema& class_schema();
    GenePtr call(const GenePtr& gene) override;

protected:
    const ParamSchema& schema() const override { return class_schema(); }
};

// A copy without the tag `tag`; KeyError when the gene does not carry it.
// `tag` must be an identifier (checked when called: PreconditionError).
class OpTagDelete : public Operator {
public:
    OpTagDelete() = default;
    explicit OpTagDelete(std::string tag);
    static const ParamSchema& class_schema();
    GenePtr call(const GenePtr& gene) override;

protected:
    const ParamSchema& schema() const override { return class_schema(); }
};

// Returns whatever `func` returns for the gene (nullptr drops it); without a
// function the gene passes unchanged. Progress and cancellation hook in here.
class OpApplyToGene : public Operator {
public:
    using Func = std::function<GenePtr(const GenePtr&)>;
    OpApplyToGene() = default;
    explicit OpApplyToGene(Func func) : func_(std::move(func)) {}
    const Func& func() const { return func_; }
    void set_func(Func func) { func_ = std::move(func); }
    GenePtr call(const GenePtr& gene) override;

private:
    Func func_;
};

// A copy whose column is what `func` returns for the gene's column; without a
// function the gene passes unchanged.
class OpApplyToSeries : public Operator {
public:
    using Func = std::function<SequenceColumn(const SequenceColumn&)>;
    OpApplyToSeries() = default;
    explicit OpApplyToSeries(Func func) : func_(std::move(func)) {}
    const Func& func() const { return func_; }
    void set_func(Func func) { func_ = std::move(func); }
    GenePtr call(const GenePtr& gene) override;

private:
    Func func_;
};

}  // namespace seqloom
