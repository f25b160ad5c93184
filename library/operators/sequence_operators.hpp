#pragma once
// Operators that rewrite the sequences of a gene: character translation,
// missing and gap symbols, letter case, spreadsheet-safe starts, reverse
// complement, dropping empty entries and padding to a uniform length.
//
// All of them work through 256-entry byte tables on the cells and leave every
// cell they do not change shared with the input gene.

#include <map>
#include <string>

#include "core/operator.hpp"

namespace seqloom {

// A copy in which every byte of every sequence is mapped through
// `translation`; bytes without an entry stay. Unchanged when nothing maps.
class OpTranslateSequences : public Operator {
public:
    OpTranslateSequences() = default;
    explicit OpTranslateSequences(const std::map<char, char>& translation);
    explicit OpTranslateSequences(const ByteMap& translation) : translation_(translation) {}
    const ByteMap& translation() const { return translation_; }
    void set_translation(const ByteMap& translation) { translation_ = translation; }
    GenePtr call(const GenePtr& gene) override { return translated(gene, false); }
    GenePtr take(GenePtr gene) override { return translated(gene, gene.use_count() == 1); }

private:
    GenePtr translated(const GenePtr& gene, bool sole_reference);
    ByteMap translation_;
};

// Replaces every character of the gene's `missing` set by the `missing`
// parameter and makes that the gene's `missing`. Unchanged when either is
// empty. A parameter longer than one character is a PreconditionError.
class OpTranslateMissing : public Operator {
public:
    OpTranslateMissing();
    explicit OpTranslateMissing(std::string missing);
    static const ParamSchema& class_schema();
    GenePtr call(const GenePtr& gene) override { return translated(gene, false); }
    GenePtr take(GenePtr gene) override { return translated(gene, gene.use_count() == 1); }

protected:
    const ParamSchema& schema() const override { return class_schema(); }

private:
    GenePtr translated(const GenePtr& gene, bool sole_reference);
};

// The same for the gene's `gap` set and the `gap` parameter.
class OpTranslateGap : public Operator {
public:
    OpTranslateGap();
    explicit OpTranslateGap(std::string gap);
    static const ParamSchema& class_schema();
    GenePtr call(const GenePtr& gene) override { return translated(gene, false); }
    GenePtr take(GenePtr gene) override { return translated(gene, gene.use_count() == 1); }

protected:
    const ParamSchema& schema() const override { return class_schema(); }

private:
    GenePtr translated(const GenePtr& gene, bool sole_reference);
};

// Upper- or lower-cases every sequence (`case`); Unchanged passes the gene.
class OpSequenceCase : public Operator {
public:
    OpSequenceCase() = default;
    explicit OpSequenceCase(TextCase text_case);
    static const ParamSchema& class_schema();
    GenePtr call(const GenePtr& gene) override { return translated(gene, false); }
    GenePtr take(GenePtr gene) override { return translated(gene, gene.use_count() == 1); }

protected:
    const ParamSchema& schema() const override { return class_schema(); }

private:
    GenePtr translated(const GenePtr& gene, bool sole_reference);
};

// A leading "-" becomes "N", so that spreadsheets do not read the sequence
// as a formula: --AC becomes N-AC.
class OpSpreadsheetCompatibility : public Operator {
public:
    GenePtr call(const GenePtr& gene) override;
};

// Every sequence replaced by its reverse complement.
class OpReverseComplement : public Operator {
public:
    GenePtr call(const GenePtr& gene) override;
};

// A copy without the entries that are empty or hold nothing but missing and
// gap characters; the gene is dropped when no entry is left.
class OpDropEmpty : public Operator {
public:
    GenePtr call(const GenePtr& gene) override;
};

// Drops the gene when OpDropEmpty would; otherwise passes it unchanged.
class OpDropIfAllEmpty : public Operator {
public:
    GenePtr call(const GenePtr& gene) override;
};

// Pads every sequence with `padding` to the longest one's length: on the left
// for negative reading frames, on the right otherwise. Empty `padding` passes
// the gene; a longer one is a PreconditionError at construction.
class OpMakeUniform : public Operator {
public:
    OpMakeUniform();
    explicit OpMakeUniform(std::string padding);
    static const ParamSchema& class_schema();
    GenePtr call(const GenePtr& gene) override;

protected:
    const ParamSchema& schema() const override { return class_schema(); }
};

// True when the sequence is empty or consists only of bytes of `symbols`
// (used with a gene's missing and gap characters).
bool is_empty_sequence(std::string_view sequence, const ByteSet& symbols);

}  // namespace seqloom
