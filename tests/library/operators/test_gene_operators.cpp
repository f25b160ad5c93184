/*
 * Tests the operators that act on a gene as a whole: passing, dropping, renaming, filtering,
 * metadata, tags and caller-supplied functions. An operator takes a gene and returns a gene, or
 * null to drop it; a stream leaves dropped genes out. Order-dependent behaviour is tested by
 * sending several genes through one operator in a stream and comparing the names that come out.
 * The other tests call the operator directly and compare pointers, because an operator with
 * nothing to change must return the very gene it was given, while a change must appear on a copy.
 */
#include <gtest/gtest.h>

#include "core/gene_stream.hpp"
#include "library/operators/basic_operators.hpp"
#include "library/operators/check_operators.hpp"
#include "library/operators/gene_operators.hpp"
#include "tests/library/operators/gene_fixtures.hpp"

using namespace seqloom;
using namespace seqloom::testing;
using Strings = std::vector<std::string>;

namespace {

// The genes all carry the same single sample, so only their names and order can influence a test.
std::vector<GenePtr> named(const Strings& names) {
    std::vector<GenePtr> out;
    for (const auto& n : names) out.push_back(gene(n, {{"a", "ACGT"}}));
    return out;
}

// One operator instance sees all the genes in turn, so whatever it remembers carries over from one
// to the next. A dropped gene leaves no entry, which makes the result shorter than the input.
Strings names_through(const std::shared_ptr<Operator>& op, const Strings& names) {
    Strings out;
    for (const GenePtr& g : GeneStream::from_genes(named(names)).pipe(op)) out.push_back(g->name());
    return out;
}

}  // namespace

TEST(OpPassAndOpBlock, PassOrDropEverything) {
    auto g = gene("COI", {{"a", "A"}});
    EXPECT_EQ(OpPass()(g), g);
    EXPECT_EQ(OpBlock()(g), nullptr);
}

TEST(OpChainGenes, KeepsTheFirstGeneOfEachNameWhereOpCheckValidFails) {
    EXPECT_EQ(names_through(std::make_shared<OpChainGenes>(), {"COI", "16S", "COI", "16S", "cytb"}),
              (Strings{"COI", "16S", "cytb"}));
    // With true, a repeated name is let through instead of dropped.
    EXPECT_EQ(names_through(std::make_shared<OpChainGenes>(true), {"COI", "COI"}), (Strings{"COI", "COI"}));

    auto first = gene("COI", {{"a", "A"}});
    auto second = gene("COI", {{"b", "C"}});
    OpCheckValid check;
    // The call is made for its side effect: the instance now remembers "COI". The second gene has
    // another sample and sequence and is still refused, so the name alone decides.
    check(first);
    EXPECT_THROW(check(second), InvalidGeneSeries);
    // Fresh instances know nothing of each other.
    EXPECT_EQ(OpChainGenes()(second), second);
    EXPECT_EQ(OpCheckValid()(second), second);
}

TEST(Pipe, IsLazyAndStatefulOperatorsAccumulate) {
    int calls = 0;
    auto counter = std::make_shared<OpApplyToGene>([&](const GenePtr& g) {
        ++calls;
        return g;
    });
    GeneStream stream = GeneStream::from_genes(named({"COI", "16S", "COI"})).pipe(counter);
    // Building the pipeline pulls nothing; genes move only when next() asks for one.
    EXPECT_EQ(calls, 0);
    auto check = std::make_shared<OpCheckValid>();
    GeneStream checked = stream.pipe(check);
    EXPECT_EQ(checked.next()->name(), "COI");
    // One next() draws a single gene through both operators, so the counter stands at 1 and not at
    // 3.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(checked.next()->name(), "16S");
    // The third gene repeats "COI", remembered since the first next(), and the operator's
    // exception comes out of next() itself.
    EXPECT_THROW(checked.next(), InvalidGeneSeries);
}

TEST(OpFilterGenes, KeepsOnlyTheNamedGenes) {
    EXPECT_EQ(names_through(std::make_shared<OpFilterGenes>(std::unordered_set<std::string>{"16S", "cytb"}),
                            {"COI", "16S", "cytb", "ND1"}),
              (Strings{"16S", "cytb"}));
    // An empty set of names means that nothing passes, not that filtering is off.
    EXPECT_TRUE(names_through(std::make_shared<OpFilterGenes>(), {"COI"}).empty());
}

TEST(OpStencilGenes, AppliesTheWrappedOperatorToTheNamedGenesOnly) {
    // The renamer knows both names, so "16S" coming out unchanged shows that the stencil kept it
    // away from the renamer.
    auto renamer = std::make_shared<OpTranslateGenes>(OpTranslateGenes::Translation{{"COI", "cox1"}, {"16S", "rrnL"}});
    EXPECT_EQ(names_through(std::make_shared<OpStencilGenes>(renamer, Strings{"COI"}), {"COI", "16S"}),
              (Strings{"cox1", "16S"}));
    // A null from the wrapped operator drops the gene, here only "16S".
    EXPECT_EQ(names_through(std::make_shared<OpStencilGenes>(std::make_shared<OpBlock>(), Strings{"16S"}),
                            {"COI", "16S", "cytb"}),
              (Strings{"COI", "cytb"}));
    auto g = gene("COI", {{"a", "A"}});
    EXPECT_EQ(OpStencilGenes()(g), g);
    // A default-made stencil passes genes on, but an explicit null operator is refused, even with
    // no genes named.
    EXPECT_THROW(OpStencilGenes(nullptr, {}), PreconditionError);
}

TEST(OpTranslateGenes, RenamesDropsOrPasses) {
    // The three outcomes: a mapped name is replaced, nullopt drops the gene, and a name that is
    // not listed passes.
    auto op = std::make_shared<OpTranslateGenes>(
        OpTranslateGenes::Translation{{"COI", "cox1"}, {"16S", std::nullopt}});
    EXPECT_EQ(names_through(op, {"COI", "16S", "cytb"}), (Strings{"cox1", "cytb"}));
    auto g = gene("COI", {{"a", "A"}});
    auto out = op->call(g);
    EXPECT_EQ(g->name(), "COI");
    // Renaming copies the gene but not its sequence bytes.
    EXPECT_TRUE(out->series->cell(0).shares(g->series->cell(0)));
    auto other = gene("cytb", {{"a", "A"}});
    EXPECT_EQ(op->call(other), other);
}

TEST(OpSanitizeGeneNames, CleansTheName) {
    auto g = gene("  cox 1 (partial)", {{"a", "A"}});
    auto out = OpSanitizeGeneNames()(g);
    // The leading spaces vanish, the inner space becomes "_", the pair " (" gives a single "_",
    // and the closing bracket leaves nothing behind.
    EXPECT_EQ(out->name(), "cox_1_partial");
    EXPECT_EQ(g->name(), "  cox 1 (partial)");
    auto clean = gene("COI", {{"a", "A"}});
    EXPECT_EQ(OpSanitizeGeneNames()(clean), clean);
}

TEST(OpUpdateMetadata, AppliesTheSettingsOfTheNamedGeneInOrder) {
    const GeneticCode code = GeneticCode::from_id(5);
    // Settings carry no field names: the type of each one selects the field it sets. The reading
    // frame is listed twice to test the order.
    OpUpdateMetadata op(GeneMetas{
        {"COI",
         {code, ReadingFrame::P3, CodonNames{"c1", "c2", "c3"}, MissingChars{"?"}, GapChars{"*"},
          ReadingFrame::N2}},
    });
    auto g = gene("COI", {{"a", "ACGT"}});
    auto out = op(g);
    ASSERT_NE(out, g);
    EXPECT_EQ(out->genetic_code, code);
    EXPECT_EQ(out->reading_frame, ReadingFrame::N2);  // the later setting wins
    EXPECT_EQ(out->codon_names, (CodonNames{"c1", "c2", "c3"}));
    EXPECT_EQ(out->missing, "?");
    EXPECT_EQ(out->gap, "*");
    EXPECT_EQ(g->reading_frame, ReadingFrame::Unknown);
    EXPECT_FALSE(g->genetic_code);
    auto other = gene("16S", {{"a", "A"}});
    EXPECT_EQ(op(other), other);
}

TEST(OpTags, SetAndDeleteOnACopy) {
    auto g = gene("COI", {{"a", "A"}});
    auto tagged = OpTagSet("PaddedLength", true)(g);
    EXPECT_EQ(tagged->tags.get("PaddedLength"), Value(true));
    EXPECT_FALSE(g->tags.contains("PaddedLength"));
    auto untagged = OpTagDelete("PaddedLength")(tagged);
    EXPECT_FALSE(untagged->tags.contains("PaddedLength"));
    EXPECT_TRUE(tagged->tags.contains("PaddedLength"));
    // The tag was set on a copy, so g never had it, and deleting an absent tag is an error.
    EXPECT_THROW(OpTagDelete("PaddedLength")(g), KeyError);
    for (const char* bad : {"", "1st", "a-b"}) {
        EXPECT_THROW(OpTagSet(std::string(bad), 1)(g), PreconditionError) << bad;
        // The gene has no tag of this name either, yet the name rule must answer before the lookup
        // can raise KeyError.
        EXPECT_THROW(OpTagDelete{std::string(bad)}(tagged), PreconditionError) << bad;
    }
    // Parameters can be given positionally too, in declaration order.
    OpTagSet positional;
    positional.update({Value("MafftRealigned"), Value(false)});
    EXPECT_EQ(positional(g)->tags.get("MafftRealigned"), Value(false));
}

TEST(OpApply, FunctionsDecideTheResult) {
    auto g = gene("COI", {{"a", "ac"}});
    EXPECT_EQ(OpApplyToGene()(g), g);
    // A null from the function drops the gene, just as one from an operator does.
    EXPECT_EQ(OpApplyToGene([](const GenePtr&) { return GenePtr(); })(g), nullptr);
    EXPECT_THROW(OpApplyToGene([](const GenePtr&) -> GenePtr { throw ValueError("stop"); })(g), ValueError);
    EXPECT_EQ(OpApplyToSeries()(g), g);
    auto out = OpApplyToSeries([](const SequenceColumn& c) { return c.upper(); })(g);
    EXPECT_EQ(sequences(*out), (Strings{"AC"}));
    EXPECT_EQ(sequences(*g), (Strings{"ac"}));
}
