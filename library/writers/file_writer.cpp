/*
 * Supplies what the writers share: the common parameters, the operator chain built from them, and
 * the running of the filter list. A concrete writer's call() passes its stream through
 * apply_filters(), which reaches the virtual filter() through an empty list entry, so a subclass's
 * longer chain is used without changing the list. Parameters are read when the chain is built, so
 * they must be set before the writer is called.
 */
#include "library/writers/file_writer.hpp"

#include "library/operators/operators.hpp"

namespace seqloom {

// The base is constructed before the members, so description() must read the parameters, which
// hide the members of the same names here.
WriterNotFound::WriterNotFound(FileType type, FileFormat format)
    : Error("No writer for " + std::string(description(type)) + " and " + std::string(description(format))),
      type(type),
      format(format) {}

const ParamSchema& FileWriter::class_schema() {
    // Extends the parent's schema, and subclasses extend this one in turn, so a field added here
    // reaches all of them. It appears in a form only if presented() also lists its key.
    static const ParamSchema s = ConfigurableCallable::class_schema().extend({
        Field("case", {.label = "Nucleotide Case",
                       .doc = "Transform all nucleotides to UPPERCASE/lowercase.",
                       .type = ValueType::TextCase,
                       .list = {{TextCase::Unchanged, "Unchanged"},
                                {TextCase::Upper, "Uppercase"},
                                {TextCase::Lower, "Lowercase"}},
                       .default_value = TextCase::Unchanged}),
        Field("padding", {.label = "Padding",
                          .doc = "Used when making sequence length uniform \nor filling empty sequences.",
                          .type = ValueType::Text,
                          .list = {{"-", "-"}, {"?", "?"}, {"*", "*"}, {"N", "N"}, {"n", "n"}, {"", "Unpadded"}},
                          .default_value = "-"}),
        Field("translate_missing", {.label = "Missing",
                                    .doc = "Character used to indicate a missing nucleotide.\nEnforced globally.",
                                    .type = ValueType::Text,
                                    .list = {{"", "Unchanged"}, {"?", "?"}, {"N", "N"}, {"n", "n"}},
                                    .default_value = ""}),
        Field("translate_gap", {.label = "Gap",
                                .doc = "Character used to indicate a sequence gap.\nEnforced globally.",
                                .type = ValueType::Text,
                                .list = {{"", "Unchanged"}, {"-", "-"}, {"*", "*"}},
                                .default_value = ""}),
        Field("sanitize", {.label = "Sanitize names",
                           .doc = "Replace unusual characters from species and gene names,\n"
                                  "either by an underscore or a similar ASCII character.",
                           .type = ValueType::Bool,
                           .default_value = true}),
    });
    return s;
}

GeneStream FileWriter::filter(GeneStream stream) const {
    // The validity check comes first, so it sees the sequences as they arrived, before any
    // translation, case change or renaming.
    stream = stream.pipe(std::make_shared<OpCheckValid>());
    // A parameter left at "Unchanged" adds no operator, so the chain holds only the steps that do
    // something.
    if (const auto& missing = text_param("translate_missing"); !missing.empty())
        stream = stream.pipe(std::make_shared<OpTranslateMissing>(missing));
    if (const auto& gap = text_param("translate_gap"); !gap.empty())
        stream = stream.pipe(std::make_shared<OpTranslateGap>(gap));
    // Case is changed after the translations, so it also applies to the characters they put in:
    // Missing set to "n" with Uppercase ends as "N".
    if (const TextCase c = case_param(); c != TextCase::Unchanged)
        stream = stream.pipe(std::make_shared<OpSequenceCase>(c));
    if (bool_param("sanitize")) {
        stream = stream.pipe(std::make_shared<OpSanitizeGeneNames>());
        stream = stream.pipe(std::make_shared<OpSanitizeSpeciesNames>());
    }
    return stream;
}

GeneStream FileWriter::apply_filters(GeneStream stream) const {
    // The constructor puts in one empty entry, which runs the writer's own chain once. A caller
    // that replaces it must call filter() itself, or that chain is skipped; a second empty entry
    // would run it twice.
    for (const auto& f : filters_) stream = f ? f(std::move(stream)) : filter(std::move(stream));
    return stream;
}

std::shared_ptr<Group> FileWriter::params() const {
    auto root = Group::create("root");
    for (const auto& key : presented()) {
        // The outer loop runs over the keys, so the group follows the order of presented() rather
        // than that of the schema. A key without a matching field is left out silently.
        for (const auto& f : fields())
            if (f->key() == key) root->add(f);
    }
    return root;
}

}  // namespace seqloom
