#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "core/gene_stream.hpp"
#include "library/operators/sequence_operators.hpp"
#include "tests/library/operators/gene_fixtures.hpp"

using namespace seqloom;
using namespace seqloom::testing;
using Strings = std::vector<std::string>;

TEST(OpTranslateMissing, ReplacesTheGenesMissingSetAndAdoptsTheCharacter) {
    auto g = gene("COI", {{"a", "AnNT?"}, {"b", "ACGT"}});
    auto out = OpTranslateMissing("?")(g);
    ASSERT_NE(out, g);
    EXPECT_EQ(sequences(*out), (Strings{"A??T?", "ACGT"}));
    EXPECT_EQ(out->missing, "?");
    // The untouched sequence keeps sharing its storage with the input.
    EXPECT_TRUE(out->series->cell(1).shares(g->series->cell(1)));
    EXPECT_EQ(sequences(*g), (Strings{"AnNT?", "ACGT"}));
    EXPECT_EQ(g->missing, "Nn?");
}

TEST(OpTranslateMissing, PassesTheGeneWhenThereIsNothingToDo) {
    auto g = gene("COI", {{"a", "AN?"}});
    EXPECT_EQ(OpTranslateMissing("")(g), g);
    auto no_missing = gene("COI", {{"a", "AN?"}}, ReadingFrame::Unknown, "", "-");
    EXPECT_EQ(OpTranslateMissing("?")(no_missing), no_missing);
    auto already = gene("COI", {{"a", "A?"}}, ReadingFrame::Unknown, "?", "-");
    EXPECT_EQ(OpTranslateMissing("?")(already), already);
    EXPECT_EQ(OpTranslateMissing().get("missing"), Value("?"));
}

TEST(OpTranslateGap, ReplacesTheGapSet) {
    auto g = gene("COI", {{"a", "A*-C"}}, ReadingFrame::Unknown, "?", "*-");
    auto out = OpTranslateGap("-")(g);
    EXPECT_EQ(sequences(*out), (Strings{"A--C"}));
    EXPECT_EQ(out->gap, "-");
    EXPECT_EQ(g->gap, "*-");
    auto plain = gene("COI", {{"a", "A-C"}});
    EXPECT_EQ(OpTranslateGap("-")(plain), plain);
}

TEST(SingleCharacterParameters, LongerValuesBreakThePrecondition) {
    EXPECT_THROW(OpTranslateMissing("??"), PreconditionError);
    EXPECT_THROW(OpTranslateGap("--"), PreconditionError);
    EXPECT_THROW(OpMakeUniform("--"), PreconditionError);
    // A value set after construction is refused when the operator runs.
    OpMakeUniform op;
    op.set("padding", "ab");
    EXPECT_THROW(op(gene("COI", {{"a", "A"}, {"b", "AC"}})), PreconditionError);
}

TEST(OpTranslateSequences, MapsBytesAndKeepsOthers) {
    auto g = gene("COI", {{"a", "ACGU"}, {"b", "AC"}});
    auto out = OpTranslateSequences(std::map<char, char>{{'U', 'T'}, {'u', 't'}})(g);
    EXPECT_EQ(sequences(*out), (Strings{"ACGT", "AC"}));
    EXPECT_EQ(OpTranslateSequences(std::map<char, char>{{'U', 'T'}})(gene("X", {{"a", "AC"}}))->name(), "X");
    auto plain = gene("X", {{"a", "AC"}});
    EXPECT_EQ(OpTranslateSequences()(plain), plain);
}

TEST(OpSequenceCase, AppliesTheChosenCase) {
    auto g = gene("COI", {{"a", "acGT-n"}, {"b", "ACGT"}});
    EXPECT_EQ(OpSequenceCase(TextCase::Unchanged)(g), g);
    auto upper = OpSequenceCase(TextCase::Upper)(g);
    EXPECT_EQ(sequences(*upper), (Strings{"ACGT-N", "ACGT"}));
    EXPECT_TRUE(upper->series->cell(1).shares(g->series->cell(1)));
    EXPECT_EQ(sequences(*OpSequenceCase(TextCase::Lower)(g)), (Strings{"acgt-n", "acgt"}));
    auto already = gene("COI", {{"a", "ACGT"}});
    EXPECT_EQ(OpSequenceCase(TextCase::Upper)(already), already);
}

TEST(OpSpreadsheetCompatibility, ReplacesOnlyALeadingGap) {
    auto g = gene("COI", {{"a", "-A"}, {"b", "A-"}, {"c", "--AC"}, {"d", ""}});
    auto out = OpSpreadsheetCompatibility()(g);
    EXPECT_EQ(sequences(*out), (Strings{"NA", "A-", "N-AC", ""}));
    auto clean = gene("COI", {{"b", "A-"}});
    EXPECT_EQ(OpSpreadsheetCompatibility()(clean), clean);
}

TEST(OpReverseComplement, ReverseComplementsEverySequence) {
    auto g = gene("COI", {{"a", "ACGTNacgt-"}, {"b", ""}, {"c", "AACGTT"}});
    auto out = OpReverseComplement()(g);
    EXPECT_EQ(sequences(*out), (Strings{"-acgtNACGT", "", "AACGTT"}));
    EXPECT_TRUE(out->series->cell(2).shares(g->series->cell(2)));
    auto palindromes = gene("COI", {{"a", "AT"}, {"b", "GGATCC"}});
    EXPECT_EQ(OpReverseComplement()(palindromes), palindromes);
}

TEST(OpDropEmpty, RemovesEntriesOfOnlyMissingAndGapSymbols) {
    // Only empty-looking entries: the gene goes.
    EXPECT_EQ(OpDropEmpty()(gene("COI", {{"a", "N"}, {"b", "--"}, {"c", ""}, {"d", "?n-N"}})), nullptr);
    EXPECT_EQ(OpDropEmpty()(gene("COI", {})), nullptr);
    // One real entry keeps the gene, without the empty ones, order kept.
    auto g = gene("COI", {{"a", "N"}, {"b", "N-A"}, {"c", "--"}, {"d", "AC"}, {"e", ""}});
    auto out = OpDropEmpty()(g);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(key_texts(*out), (Strings{"b", "d"}));
    EXPECT_EQ(sequences(*out), (Strings{"N-A", "AC"}));
    EXPECT_EQ(g->series->size(), 5u);
    // With empty symbol sets only the empty texts go.
    auto bare = gene("COI", {{"a", "N"}, {"b", ""}}, ReadingFrame::Unknown, "", "");
    EXPECT_EQ(sequences(*OpDropEmpty()(bare)), (Strings{"N"}));
    auto full = gene("COI", {{"a", "AC"}});
    EXPECT_EQ(OpDropEmpty()(full), full);
}

TEST(OpDropIfAllEmpty, DropsOnlyWhenNothingIsLeft) {
    EXPECT_EQ(OpDropIfAllEmpty()(gene("COI", {{"a", "N"}, {"b", "--"}, {"c", ""}})), nullptr);
    auto g = gene("COI", {{"a", "N"}, {"b", "N-A"}, {"c", ""}});
    EXPECT_EQ(OpDropIfAllEmpty()(g), g);
}

TEST(OpMakeUniform, PadsOnTheSideGivenByTheFrame) {
    const Pairs pairs = {{"a", "AC"}, {"b", "ACGT"}, {"c", ""}};
    struct Case {
        ReadingFrame frame;
        Strings expected;
    };
    const Case cases[] = {
        {ReadingFrame::N1, {"--AC", "ACGT", "----"}},
        {ReadingFrame::N3, {"--AC", "ACGT", "----"}},
        {ReadingFrame::Unknown, {"AC--", "ACGT", "----"}},
        {ReadingFrame::P2, {"AC--", "ACGT", "----"}},
    };
    for (const auto& c : cases) {
        auto g = gene("COI", pairs, c.frame);
        auto out = OpMakeUniform("-")(g);
        EXPECT_EQ(sequences(*out), c.expected) << to_int(c.frame);
        EXPECT_TRUE(out->series->cell(1).shares(g->series->cell(1)));
    }
    auto g = gene("COI", pairs);
    EXPECT_EQ(OpMakeUniform("")(g), g);
    auto uniform = gene("COI", {{"a", "AC"}, {"b", "GT"}});
    EXPECT_EQ(OpMakeUniform("-")(uniform), uniform);
}

namespace {

// A gene whose sequences lie one after another in one buffer that nothing
// else holds, as a reader leaves them; `overlap` lists the first sequence twice.
GenePtr gene_over_one_buffer(const Strings& texts, bool overlap = false) {
    std::string all;
    for (const auto& t : texts) all += t;
    std::shared_ptr<const char[]> buffer(new char[all.size()]);
    std::memcpy(const_cast<char*>(buffer.get()), all.data(), all.size());
    std::vector<Cell> cells;
    std::vector<SampleKey> keys;
    std::size_t at = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        cells.push_back(Cell::alias(buffer, buffer.get() + at, texts[i].size()));
        keys.push_back(make_key("s" + std::to_string(i)));
        at += texts[i].size();
    }
    if (overlap) {
        cells.push_back(cells.front());
        keys.push_back(make_key("again"));
    }
    auto g = make_gene(SequenceColumn("COI", KeyLevels{std::string("seqid")}, keys, cells));
    g->missing = "Nn?";
    g->gap = "-";
    return g;
}

const char* first_byte(const GeneSeries& g) { return g.series->sequence(0).data(); }

}  // namespace

// A stream hands each gene on (take): a gene nobody else holds is rewritten
// where its bytes lie, while anything still held elsewhere (the gene, its
// column, one cell) keeps its bytes. Operators called directly never rewrite.
TEST(SequenceRewrites, HappenInPlaceOnlyForAGeneNobodyElseCanSee) {
    // A cycle A->B->C->A: applied twice to one byte, it would give a wrong result.
    const std::map<char, char> cycle{{'A', 'B'}, {'B', 'C'}, {'C', 'A'}};
    const Strings texts{std::string(100, 'A') + "NnCB", "", "ACN-?"};
    const Strings cycled{std::string(100, 'B') + "NnAC", "", "BAN-?"};
    auto through_stream = [](GenePtr g, std::shared_ptr<Operator> op) {
        std::vector<GenePtr> genes;
        genes.push_back(std::move(g));
        return GeneStream::from_genes(std::move(genes)).pipe(std::move(op)).collect().at(0);
    };

    {  // Sole holder: in place.
        auto g = gene_over_one_buffer(texts);
        const char* bytes = first_byte(*g);
        auto out = through_stream(std::move(g), std::make_shared<OpTranslateSequences>(cycle));
        EXPECT_EQ(sequences(*out), cycled);
        EXPECT_EQ(first_byte(*out), bytes);
    }
    {  // Missing, gap and case: in place too, and in a chain.
        auto g = gene_over_one_buffer({"acnNt-", "gg?"});
        const char* bytes = first_byte(*g);
        std::vector<GenePtr> genes;
        genes.push_back(std::move(g));
        auto stream = GeneStream::from_genes(std::move(genes))
                          .pipe(std::make_shared<OpTranslateMissing>("?"))
                          .pipe(std::make_shared<OpTranslateGap>("*"))
                          .pipe(std::make_shared<OpSequenceCase>(TextCase::Upper));
        auto out = stream.collect().at(0);
        EXPECT_EQ(sequences(*out), (Strings{"AC??T*", "GG?"}));
        EXPECT_EQ(out->missing, "?");
        EXPECT_EQ(first_byte(*out), bytes);
    }
    {  // The gene is still held.
        auto g = gene_over_one_buffer(texts);
        auto out = through_stream(g, std::make_shared<OpTranslateSequences>(cycle));
        EXPECT_EQ(sequences(*out), cycled);
        EXPECT_EQ(sequences(*g), texts);
    }
    {  // A copy of the gene (sharing its column's cells) is still held.
        auto g = gene_over_one_buffer(texts);
        auto kept = g->copy();
        auto out = through_stream(std::move(g), std::make_shared<OpTranslateSequences>(cycle));
        EXPECT_EQ(sequences(*out), cycled);
        EXPECT_EQ(sequences(*kept), texts);
    }
    {  // One cell of it lives on in another column.
        auto g = gene_over_one_buffer(texts);
        const Cell kept = g->series->cell(2);
        auto out = through_stream(std::move(g), std::make_shared<OpTranslateSequences>(cycle));
        EXPECT_EQ(sequences(*out), cycled);
        EXPECT_EQ(kept.view(), "ACN-?");
    }
    {  // Two entries over the same bytes: translated once each, never twice.
        auto g = gene_over_one_buffer(texts, true);
        auto out = through_stream(std::move(g), std::make_shared<OpTranslateSequences>(cycle));
        Strings expected = cycled;
        expected.push_back(cycled[0]);
        EXPECT_EQ(sequences(*out), expected);
    }
    {  // A direct call leaves its argument alone even when nothing else holds it.
        auto g = gene_over_one_buffer(texts);
        auto out = OpTranslateSequences(cycle)(g);
        EXPECT_EQ(sequences(*out), cycled);
        EXPECT_EQ(sequences(*g), texts);
    }
}
