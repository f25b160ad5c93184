/*
 * Checks rules that operators share, whatever each one does. The first test runs a table of
 * operators, each on a fresh copy of one deliberately irregular gene, and compares snapshots taken
 * before and after the call to show that the input did not change. Where the result is a changed
 * copy with as many entries, it also checks that unchanged sequences still share their storage.
 * The second test covers how parameters are given, by position or by key.
 */
#include <gtest/gtest.h>

#include "library/codons/op_detect_reading_frame.hpp"
#include "library/operators/operators.hpp"
#include "tests/library/operators/gene_fixtures.hpp"

using namespace seqloom;
using namespace seqloom::testing;

namespace {

// Everything observable about a gene, to compare before and after.
struct Snapshot {
    // The fields hold their own values and no pointer to the gene, so a later change to the gene
    // cannot alter the snapshot as well.
    std::string name;
    int code, frame;
    CodonNames codons;
    std::string missing, gap;
    KeyLevels levels;
    std::vector<SampleKey> keys;
    std::vector<std::string> sequences;
    AttrDict tags;
    // The defaulted comparison covers every member, so a field added here is compared without
    // further code.
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

Snapshot snapshot(const GeneSeries& g) {
    // The values are matched to the fields by position. Code and frame are both int, missing and
    // gap both strings, so swapping either pair would still compile.
    return {g.name(), g.genetic_code.id(), to_int(g.reading_frame), g.codon_names, g.missing, g.gap,
            g.series->levels(), g.series->keys(), sequences(g), g.tags};
}

// Built to give many operators something to do: a space in the gene name and in a key, an absent
// voucher, mixed case, a leading gap, missing symbols and an empty sequence.
GenePtr awkward_gene() {
    std::vector<SampleKey> keys = {
        {KeyValue("A 1"), std::nullopt}, {KeyValue("B"), KeyValue("v-2")}, {KeyValue("C"), KeyValue("v3")}};
    // Lengths 8, 4 and 0, so padding to a uniform length has work to do.
    std::vector<Cell> cells = {Cell("-acgTNn?"), Cell("ACGT"), Cell("")};
    auto g = make_gene(SequenceColumn("cox 1", KeyLevels{std::string("seqid"), std::string("voucher")},
                                      std::move(keys), std::move(cells)));
    // A negative frame, so that the operators concerned with frame direction do not simply pass
    // the gene on.
    g->reading_frame = ReadingFrame::N2;
    g->genetic_code = GeneticCode::from_id(1);
    // OpTagDelete needs this tag, because deleting an absent one throws.
    g->tags.set("PaddedLength", false);
    return g;
}

}  // namespace

TEST(OperatorContract, NoOperatorChangesTheGeneItIsGiven) {
    // Operators that select by gene name are given "cox 1", the name awkward_gene uses; with
    // another name they would not act on the gene and the check would prove little.
    const std::vector<std::pair<std::string, std::shared_ptr<Operator>>> ops = {
        {"OpPass", std::make_shared<OpPass>()},
        {"OpBlock", std::make_shared<OpBlock>()},
        {"OpCheckDuplicates", std::make_shared<OpCheckDuplicates>()},
        {"OpCheckValid", std::make_shared<OpCheckValid>()},
        {"OpTagSet", std::make_shared<OpTagSet>("MafftRealigned", true)},
        {"OpTagDelete", std::make_shared<OpTagDelete>("PaddedLength")},
        {"OpIndexMerge", std::make_shared<OpIndexMerge>()},
        {"OpIndexFilter", std::make_shared<OpIndexFilter>()},
        {"OpDropEmpty", std::make_shared<OpDropEmpty>()},
        {"OpDropIfAllEmpty", std::make_shared<OpDropIfAllEmpty>()},
        {"OpMakeUniform", std::make_shared<OpMakeUniform>("-")},
        {"OpTranslateSequences", std::make_shared<OpTranslateSequences>(std::map<char, char>{{'T', 'U'}})},
        {"OpTranslateMissing", std::make_shared<OpTranslateMissing>("?")},
        {"OpTranslateGap", std::make_shared<OpTranslateGap>("*")},
        {"OpFilterGenes", std::make_shared<OpFilterGenes>(std::unordered_set<std::string>{"cox 1"})},
        {"OpStencilGenes", std::make_shared<OpStencilGenes>(std::make_shared<OpReverseComplement>(),
                                                            std::vector<std::string>{"cox 1"})},
        {"OpTranslateGenes", std::make_shared<OpTranslateGenes>(OpTranslateGenes::Translation{{"cox 1", "COI"}})},
        {"OpChainGenes", std::make_shared<OpChainGenes>()},
        {"OpSanitizeGeneNames", std::make_shared<OpSanitizeGeneNames>()},
        {"OpSanitizeSpeciesNames", std::make_shared<OpSanitizeSpeciesNames>()},
        {"OpSequenceCase", std::make_shared<OpSequenceCase>(TextCase::Upper)},
        {"OpSpreadsheetCompatibility", std::make_shared<OpSpreadsheetCompatibility>()},
        {"OpReverseComplement", std::make_shared<OpReverseComplement>()},
        {"OpReverseNegativeReadingFrames", std::make_shared<OpReverseNegativeReadingFrames>()},
        {"OpPadReadingFrames", std::make_shared<OpPadReadingFrames>()},
        {"OpUpdateMetadata",
         std::make_shared<OpUpdateMetadata>(GeneMetas{{"cox 1", {ReadingFrame::P3, MissingChars{"N"}}}})},
        {"OpApplyToSeries", std::make_shared<OpApplyToSeries>([](const SequenceColumn& c) { return c.lower(); })},
    };
    for (const auto& [name, op] : ops) {
        // A new gene for each operator, so one that did change its input could not disturb the
        // checks of the next.
        const GenePtr g = awkward_gene();
        const Snapshot before = snapshot(*g);
        const GenePtr out = op->call(g);
        EXPECT_EQ(snapshot(*g), before) << name << " changed its input";
        // A dropped gene or the input itself leaves no copy to examine.
        if (!out || out == g) continue;
        // A changed copy keeps sharing every sequence it did not change.
        if (out->series->size() != g->series->size()) continue;
        // The entry counts are equal here, so index i means the same sample in both genes.
        // OpDropEmpty, for example, removes the empty third entry and does not get this far.
        for (std::size_t i = 0; i < g->series->size(); ++i) {
            // Skips sequences the operator changed, and empty ones, which have no bytes to share.
            if (out->series->sequence(i) != g->series->sequence(i) || g->series->cell(i).empty()) continue;
            EXPECT_TRUE(out->series->cell(i).shares(g->series->cell(i))) << name << " copied cell " << i;
        }
    }
}

TEST(OperatorContract, ParametersByPositionOrByKey) {
    OpIndexMerge merge;
    // The positional value fills the first parameter, the level name, and the key sets the glue.
    merge.update({Value("sample")}, {{"glue", Value("+")}});
    auto out = merge(awkward_gene());
    EXPECT_EQ(out->series->levels(), (KeyLevels{std::string("sample")}));
    // The voucher is absent, so the key is "A 1", the glue "+" and an empty text.
    EXPECT_EQ(out->series->key(0), make_key("A 1+"));
    EXPECT_EQ(merge.params()->field("glue").value(), Value("+"));
    // "index" is the parameter already filled by position, and giving it twice is an error.
    EXPECT_THROW(merge.update({Value("sample")}, {{"index", Value("x")}}), TypeError);
    // Parameters declare no type: any value is accepted when the operator is built.
    OpMakeUniform uniform;
    EXPECT_NO_THROW(uniform.update({Value(5)}));
}
