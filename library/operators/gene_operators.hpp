#pragma once
// Operators that select, rename, deduplicate and annotate whole genes by name.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include "core/operator.hpp"

namespace seqloom {

// Passes the genes whose names are in `genes` unchanged, drops all others.
class OpFilterGenes : public Operator {
public:
    OpFilterGenes() = default;
    explicit OpFilterGenes(std::unordered_set<std::string> genes) : genes_(std::move(genes)) {}
    const std::unordered_set<std::string>& genes() const { return genes_; }
    void set_genes(std::unordered_set<std::string> genes) { genes_ = std::move(genes); }
    GenePtr call(const GenePtr& gene) override;

private:
    std::unordered_set<std::string> genes_;
};

// Hands the genes whose names are in `genes` to the wrapped operator and
// returns its result (nullptr drops); every other gene passes unchanged.
class OpStencilGenes : public Operator {
public:
    OpStencilGenes();  // wraps an OpPass
    OpStencilGenes(std::shared_ptr<Operator> op, std::vector<std::string> genes);
    const std::shared_ptr<Operator>& op() const { return op_; }
    void set_operator(std::shared_ptr<Operator> op);
    const std::vector<std::string>& genes() const { return genes_; }
    void set_genes(std::vector<std::string> genes);
    GenePtr call(const GenePtr& gene) override;

private:
    std::shared_ptr<Operator> op_;
    std::vector<std::string> genes_;
    std::unordered_set<std::string> lookup_;
};

// Renames genes by the map: a name mapped to nothing drops that gene, a name
// mapped to a text gives a renamed copy; names not in the map pass unchanged.
class OpTranslateGenes : public Operator {
public:
    using Translation = std::map<std::string, std::optional<std::string>>;
    OpTranslateGenes() = default;
    explicit OpTranslateGenes(Translation translation) : translation_(std::move(translation)) {}
    const Translation& translation() const { return translation_; }
    void set_translation(Translation translation) { translation_ = std::move(translation); }
    GenePtr call(const GenePtr& gene) override;

private:
    Translation translation_;
};

// Keeps the first gene of each name and drops later ones, unless
// `allow_duplicates` is set. Names are remembered for the instance's life.
class OpChainGenes : public Operator {
public:
    OpChainGenes() = default;
    explicit OpChainGenes(bool allow_duplicates);
    static const ParamSchema& class_schema();
    GenePtr call(const GenePtr& gene) override;

protected:
    const ParamSchema& schema() const override { return class_schema(); }

private:
    std::unordered_set<std::string> seen_;
};

// A copy whose name is sanitized; unchanged when the name is already clean.
class OpSanitizeGeneNames : public Operator {
public:
    GenePtr call(const GenePtr& gene) override;
};

// One metadata setting that OpUpdateMetadata applies to a gene. The
// alternative held names the attribute: a genetic code, a reading frame,
// codon-set names, or the missing or gap characters.
struct MissingChars {
    std::string chars;
    friend bool operator==(const MissingChars&, const MissingChars&) = default;
};
struct GapChars {
    std::string chars;
    friend bool operator==(const GapChars&, const GapChars&) = default;
};
using MetaSetting = std::variant<GeneticCode, ReadingFrame, CodonNames, MissingChars, GapChars>;
// Gene name -> the settings for that gene, applied in list order.
using GeneMetas = std::map<std::string, std::vector<MetaSetting>>;

// Genes named in `metas` come back as copies with their settings applied;
// all others pass unchanged.
class OpUpdateMetadata : public Operator {
public:
    OpUpdateMetadata() = default;
    explicit OpUpdateMetadata(GeneMetas metas) : metas_(std::move(metas)) {}
    const GeneMetas& metas() const { return metas_; }
    void set_metas(GeneMetas metas) { metas_ = std::move(metas); }
    GenePtr call(const GenePtr& gene) override;

private:
    GeneMetas metas_;
};

}  // namespace seqloom
