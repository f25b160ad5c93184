/*
 * Tests two operators that return the very gene they were given when it passes, and otherwise
 * raise InvalidGeneSeries with that gene and an exact message. Both remember names per instance,
 * so whether a test reuses an operator or builds a new one is part of what it checks.
 */
#include <gtest/gtest.h>

#include "library/operators/check_operators.hpp"
#include "tests/library/operators/gene_fixtures.hpp"

using namespace seqloom;
using namespace seqloom::testing;

namespace {

// Expects `op(g)` to fail with InvalidGeneSeries carrying `g` and `message`.
template <typename Op>
void expect_invalid(Op& op, const GenePtr& g, const std::string& message) {
    try {
        op.call(g);
        // FAIL() returns from this helper alone; the calling test goes on with its next case.
        FAIL() << "no InvalidGeneSeries for: " << message;
    } catch (const InvalidGeneSeries& e) {
        EXPECT_EQ(e.what(), message);
        EXPECT_EQ(e.gene, g);
        EXPECT_STREQ(e.type_name(), "InvalidGeneSeries");
    }
}

}  // namespace

TEST(OpCheckValid, PassesAValidGeneUnchanged) {
    OpCheckValid op;
    // The two sequences differ in length, which this check accepts.
    auto g = gene("COI", {{"a", "ACGT"}, {"b", "AC"}});
    EXPECT_EQ(op(g), g);
}

TEST(OpCheckValid, EachCheckHasItsMessage) {
    auto no_series = make_gene();
    auto dup_keys = gene("COI", {{"a", "AC"}, {"b", "AC"}, {"a", "GT"}});
    auto no_name = gene("", {{"a", "AC"}});
    auto no_missing = gene("COI", {{"a", "AC"}}, ReadingFrame::Unknown, "", "-");
    auto no_gap = gene("COI", {{"a", "AC"}}, ReadingFrame::Unknown, "?", "");
    // Several faults at once: the earliest check wins.
    auto dup_and_unnamed = gene("", {{"a", "AC"}, {"a", "AC"}}, ReadingFrame::Unknown, "", "");
    // Together with the case above, this fixes the order: duplicate keys, then name, then missing.
    auto unnamed_no_missing = gene("", {{"a", "AC"}}, ReadingFrame::Unknown, "", "");
    const std::vector<std::pair<GenePtr, std::string>> cases = {
        {nullptr, "Not a GeneSeries!"},
        {no_series, "Gene series is not a SequenceColumn!"},
        {dup_keys, "Duplicate indices"},
        {no_name, "Missing gene data: \"name\""},
        {no_missing, "Missing gene data: \"missing\""},
        {no_gap, "Missing gene data: \"gap\""},
        {dup_and_unnamed, "Duplicate indices"},
        {unnamed_no_missing, "Missing gene data: \"name\""},
    };
    // A new operator for each case keeps remembered names out of it, as several genes are called
    // COI.
    for (const auto& [g, message] : cases) {
        OpCheckValid op;
        expect_invalid(op, g, message);
    }
}

TEST(OpCheckValid, SecondGeneOfANameFailsOnlyWithinOneInstance) {
    auto first = gene("COI", {{"a", "AC"}});
    auto second = gene("COI", {{"b", "GT"}});
    OpCheckValid op;
    EXPECT_EQ(op(first), first);
    expect_invalid(op, second, "Duplicate gene: 'COI'");
    // An invalid gene is not recorded: a later valid gene of its name passes.
    OpCheckValid fresh;
    expect_invalid(fresh, gene("16S", {{"a", "A"}}, ReadingFrame::Unknown, "", "-"), "Missing gene data: \"missing\"");
    EXPECT_NE(fresh(gene("16S", {{"a", "A"}})), nullptr);
    // The gene refused above passes here, because this instance has not yet seen a COI.
    EXPECT_EQ(OpCheckValid()(second), second);
}

TEST(OpCheckDuplicates, RemembersNamesForItsLifetime) {
    OpCheckDuplicates op;
    auto a = gene("COI", {{"a", "AC"}});
    auto b = gene("16S", {{"a", "AC"}});
    EXPECT_EQ(op(a), a);
    EXPECT_EQ(op(b), b);
    // These genes have no samples, so the name alone decides. Asking for 16S and then COI shows
    // that earlier names are kept too, not just the latest.
    expect_invalid(op, gene("16S", {}), "Duplicate gene: '16S'");
    expect_invalid(op, gene("COI", {}), "Duplicate gene: 'COI'");
}
