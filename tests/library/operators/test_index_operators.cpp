/*
 * Tests the operators that rewrite the sample keys of a gene's column: joining the levels into
 * one, keeping only "seqid", and cleaning the names. A key has one part per level, and a part may
 * be absent. The operators put new keys on a copy and leave the sequences and the input gene as
 * they were. One instance also remembers keys it has made, so genes listing the same samples can
 * share one new key list; the last test covers when that memory may be used.
 */
#include <gtest/gtest.h>

#include "library/operators/index_operators.hpp"
#include "tests/library/operators/gene_fixtures.hpp"

using namespace seqloom;
using namespace seqloom::testing;
using Strings = std::vector<std::string>;

namespace {

// The first sample has no voucher; the second has a space, a hyphen, an umlaut and an apostrophe.
// Together they cover absent parts and characters to be cleaned.
GenePtr multi_level_gene() {
    std::vector<SampleKey> keys = {
        {KeyValue("A1"), std::nullopt, KeyValue("Homo sapiens")},
        {KeyValue("B 2"), KeyValue("V-7"), KeyValue("Müller's frog")},
    };
    // Cells belong to keys by position, so both lists need the same length and order.
    std::vector<Cell> cells = {Cell("ACGT"), Cell("AC")};
    return make_gene(SequenceColumn("COI", KeyLevels{std::string("seqid"), std::string("voucher"), std::string("species")},
                                    std::move(keys), std::move(cells)));
}

}  // namespace

TEST(OpIndexMerge, JoinsAllLevelsWithAbsentPartsAsEmpty) {
    auto g = multi_level_gene();
    auto out = OpIndexMerge()(g);
    EXPECT_EQ(out->series->levels(), (KeyLevels{std::string("seqid")}));
    // The glue stands between all levels, present or not: "A1", "_", an empty voucher, "_" and
    // "Homo sapiens" give the double underscore.
    EXPECT_EQ(key_texts(*out), (Strings{"A1__Homo sapiens", "B 2_V-7_Müller's frog"}));
    EXPECT_TRUE(out->series->cell(0).shares(g->series->cell(0)));
    EXPECT_EQ(g->series->levels().size(), 3u);

    // Two levels with the second absent: the value, the glue and an empty text.
    auto pair = make_gene(SequenceColumn("COI", KeyLevels{std::string("seqid"), std::string("voucher")},
                                         {SampleKey{KeyValue("A1"), std::nullopt}}, {Cell("AC")}));
    EXPECT_EQ(OpIndexMerge()(pair)->series->key(0), make_key("A1_"));

    auto glued = OpIndexMerge("sample", "|")(g);
    EXPECT_EQ(glued->series->levels(), (KeyLevels{std::string("sample")}));
    // key_texts shows the unmerged key as this same text, so the key itself is compared with a
    // one-level key.
    EXPECT_EQ(glued->series->key(0), make_key("A1||Homo sapiens"));
}

TEST(OpIndexMerge, AOneLevelKeyOnlyTakesTheNewName) {
    auto g = gene("COI", {{"x y", "A"}});
    // The only level already has the default name "seqid", so there is nothing to change.
    EXPECT_EQ(OpIndexMerge()(g), g);
    auto out = OpIndexMerge("taxon", "_")(g);
    EXPECT_EQ(out->series->levels(), (KeyLevels{std::string("taxon")}));
    // Merging does not clean: the space in the name stays.
    EXPECT_EQ(key_texts(*out), (Strings{"x y"}));
    EXPECT_EQ(g->series->levels(), (KeyLevels{std::string("seqid")}));
}

TEST(OpIndexFilter, KeepsTheSeqidLevel) {
    auto out = OpIndexFilter()(multi_level_gene());
    EXPECT_EQ(out->series->levels(), (KeyLevels{std::string("seqid")}));
    EXPECT_EQ(key_texts(*out), (Strings{"A1", "B 2"}));
    auto one = gene("COI", {{"a", "A"}});
    EXPECT_EQ(OpIndexFilter()(one), one);
    // Even a single level is not taken as a substitute when it is not called "seqid".
    auto no_seqid = make_gene(SequenceColumn::from_pairs("COI", {{"a", "A"}}, "taxon"));
    EXPECT_THROW(OpIndexFilter()(no_seqid), KeyError);
}

TEST(OpSanitizeSpeciesNames, CleansEveryPresentValue) {
    auto g = multi_level_gene();
    auto out = OpSanitizeSpeciesNames()(g);
    // An absent voucher stays absent and does not become an empty text. In the last name "ü"
    // becomes "ue", while the apostrophe and the space become one "_" each.
    const std::vector<SampleKey> expected = {
        {KeyValue("A1"), std::nullopt, KeyValue("Homo_sapiens")},
        {KeyValue("B_2"), KeyValue("V_7"), KeyValue("Mueller_s_frog")},
    };
    EXPECT_EQ(out->series->keys(), expected);
    EXPECT_EQ(out->series->levels(), g->series->levels());
    EXPECT_EQ(sequences(*out), (Strings{"ACGT", "AC"}));
    EXPECT_EQ(key_texts(*g)[0], "A1||Homo sapiens");
    auto clean = gene("COI", {{"Homo_sapiens", "A"}});
    EXPECT_EQ(OpSanitizeSpeciesNames()(clean), clean);
}

// Samples that sanitizing would make equal stop the export with both names,
// the marker and the rule; a name that is already clean beside its cleaned
// twin is no collision when the two were one sample.
TEST(OpSanitizeSpeciesNames, SamplesThatWouldBecomeOneAreRefused) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> samples;
        // The two clashing names in order of appearance, then the cleaned name they share.
        std::string first, second, as;
    };
    // The second case puts another sample between the clashing ones, so comparing neighbours would
    // not find it. In the third, two spaces shrink to one "_", which makes "a  b" equal to the
    // cleaned "a-b".
    const std::vector<Case> cases = {
        {{{"G\xc3\xb3mez", "ACGT"}, {"Gomez", "ACGA"}}, "G\xc3\xb3mez", "Gomez", "Gomez"},
        {{{"Homo sapiens", "ACGT"}, {"x", "A"}, {"Homo_sapiens", "ACGA"}}, "Homo sapiens", "Homo_sapiens", "Homo_sapiens"},
        {{{"a-b", "ACGT"}, {"a  b", "ACGA"}}, "a-b", "a  b", "a_b"},
    };
    for (const auto& c : cases) {
        // The exception is caught by hand because the whole message is compared, not only its
        // type.
        try {
            OpSanitizeSpeciesNames()(gene("gz", c.samples));
            // Reached only when nothing was thrown; it records the failure and lets the remaining
            // cases run.
            ADD_FAILURE() << c.first;
        } catch (const NameCollision& e) {
            EXPECT_EQ(std::string(e.what()),
                      "The samples \"" + c.first + "\" and \"" + c.second + "\" of marker \"gz\" would both be written as \"" +
                          c.as + "\": sanitizing names replaces unusual characters by similar ASCII ones or \"_\". "
                                 "Rename one of them, or turn \"Sanitize names\" off (--set sanitize=false)");
        }
    }
    // An accented name alone is no reason to refuse: "Gomez" and "Gomes" still differ after
    // cleaning.
    EXPECT_EQ(key_texts(*OpSanitizeSpeciesNames()(gene("gz", {{"G\xc3\xb3mez", "A"}, {"Gomes", "C"}}))),
              (Strings{"Gomez", "Gomes"}));
}

TEST(KeyOperators, MarkersListingTheSameSamplesShareTheirNewKeys) {
    // Both genes must go through the same two instances, since a fresh one has no keys to reuse.
    OpSanitizeSpeciesNames sanitize;
    OpIndexMerge merge;
    auto first = multi_level_gene();
    auto second = multi_level_gene();  // equal keys in a separate key list
    second->set_name("16S");
    auto a = merge(sanitize(first));
    auto b = merge(sanitize(second));
    EXPECT_EQ(key_texts(*b), (Strings{"A1__Homo_sapiens", "B_2_V_7_Mueller_s_frog"}));
    // Equal texts would not be enough here: both genes must hold the same key list.
    EXPECT_EQ(a->series->shared_keys(), b->series->shared_keys());
    EXPECT_EQ(b->name(), "16S");
    // Different samples are not mistaken for the remembered ones.
    auto other = merge(sanitize(gene("cytb", {{"x y", "A"}})));
    EXPECT_EQ(key_texts(*other), (Strings{"x_y"}));
    // Already clean keys give back the very gene, also when remembered.
    OpSanitizeSpeciesNames clean_check;
    auto c1 = gene("COI", {{"Homo_sapiens", "A"}});
    auto c2 = gene("16S", {{"Homo_sapiens", "C"}});
    EXPECT_EQ(clean_check(c1), c1);
    EXPECT_EQ(clean_check(c2), c2);
    // A changed setting does not reuse keys made under the old one.
    OpIndexMerge glue_changes;
    // This call fills the memory with keys glued by "_"; without it the changed glue would have
    // nothing stale to avoid.
    glue_changes(multi_level_gene());
    glue_changes.set("glue", "|");
    EXPECT_EQ(key_texts(*glue_changes(multi_level_gene()))[0], "A1||Homo sapiens");
}
