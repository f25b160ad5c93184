// The pieces under the analysis: number texts, statistics, the sampling order,
// CSV fields, log handlers, and the outlier operator of exports.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <sstream>

#include "core/gene_stream.hpp"
#include "sequence_bouncer/bouncer_outputs.hpp"
#include "sequence_bouncer/bouncer_stats.hpp"
#include "sequence_bouncer/op_sequence_bouncer.hpp"
#include "tests/sequence_bouncer/bouncer_test_support.hpp"

namespace seqloom {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The expected texts are the shortest digits that read back as the same double, with ".0" on whole
// numbers. The pairs 1e-4 and 1e-5, and 9999999999999998 and 1e16, pin the places where the
// notation changes to an exponent, which has at least two digits. Negative zero keeps its sign.
TEST(BouncerParts, NumberTexts) {
    const std::vector<std::pair<double, std::string>> cases = {
        {0.0, "0.0"},          {1.0, "1.0"},       {2.0, "2.0"},         {100.0, "100.0"},
        {0.02, "0.02"},        {0.5, "0.5"},       {1.0 / 3, "0.3333333333333333"},
        {123456.0, "123456.0"}, {1e-4, "0.0001"},  {1e-5, "1e-05"},      {1.5e-7, "1.5e-07"},
        {1e16, "1e+16"},       {1.25e20, "1.25e+20"}, {9999999999999998.0, "9999999999999998.0"},
        {-2.5, "-2.5"},        {-0.0, "-0.0"},     {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(bouncer::format_number(value), text) << text;
}

// With four values the position is the percentage of 3: 25 falls at 0.75 and gives 1.75, 75 falls
// at 2.25 and gives 3.25. A single value is every percentile of itself. The percentile input must
// be sorted already, while the median accepts any order.
TEST(BouncerParts, PercentilesAndMedians) {
    const std::vector<double> v = {1, 2, 3, 4};
    EXPECT_DOUBLE_EQ(bouncer::percentile_sorted(v, 25), 1.75);
    EXPECT_DOUBLE_EQ(bouncer::percentile_sorted(v, 75), 3.25);
    EXPECT_DOUBLE_EQ(bouncer::percentile_sorted(v, 0), 1);
    EXPECT_DOUBLE_EQ(bouncer::percentile_sorted(v, 100), 4);
    const std::vector<double> one = {7};
    EXPECT_DOUBLE_EQ(bouncer::percentile_sorted(one, 25), 7);
    EXPECT_DOUBLE_EQ(bouncer::median({5, 1, 3}), 3);
    EXPECT_DOUBLE_EQ(bouncer::median({4, 1, 3, 2}), 2.5);
    EXPECT_DOUBLE_EQ(bouncer::median({0, 0, 0, 9}), 0);
}

TEST(BouncerParts, SamplingPermutationIsASeededShuffle) {
    const auto a = bouncer::sampling_permutation(42, 100);
    EXPECT_EQ(a, bouncer::sampling_permutation(42, 100));
    EXPECT_NE(a, bouncer::sampling_permutation(43, 100));
    // A hundred distinct values with a maximum of 99 can only be the numbers 0 to 99, each once,
    // so these two checks together prove a permutation.
    EXPECT_EQ(std::set<std::size_t>(a.begin(), a.end()).size(), 100u);
    EXPECT_EQ(*std::max_element(a.begin(), a.end()), 99u);
    // Depths 0 and 1 are valid and leave nothing to shuffle.
    EXPECT_TRUE(bouncer::sampling_permutation(1, 0).empty());
    EXPECT_EQ(bouncer::sampling_permutation(1, 1), (std::vector<std::size_t>{0}));
}

// Quotes appear only around a field that needs them, and a quote inside such a field is doubled.
TEST(BouncerParts, CsvFields) {
    EXPECT_EQ(bouncer::csv_field("plain name"), "plain name");
    EXPECT_EQ(bouncer::csv_field("a,b"), "\"a,b\"");
    EXPECT_EQ(bouncer::csv_field("say \"hi\""), "\"say \"\"hi\"\"\"");
}

TEST(BouncerParts, LogHandlersAndLevels) {
    std::vector<std::string> out;  // one call per message
    BouncerLog log;
    log.add_handler(std::make_unique<PrintHandler>([&out](std::string_view text) { out.emplace_back(text); }));
    log.add_handler(std::make_unique<PrintHandler>(TextSink()));  // takes nothing, fails nothing
    log.info("\rSequences analyzed: 25");
    log.warning("");
    log.warning("***WARNING");
    // Each message arrives as one call with a newline added, an empty message as the newline
    // alone. The order holds across info and warning.
    EXPECT_EQ(out, (std::vector<std::string>{"\rSequences analyzed: 25\n", "\n", "***WARNING\n"}));

    // Declared before the log that writes to it, so it is destroyed after the handler.
    std::ostringstream warnings_only;
    BouncerLog filtered;
    // The level is a threshold: messages below it are dropped by this handler.
    filtered.add_handler(std::make_unique<StreamHandler>(warnings_only, LogLevel::Warning));
    filtered.info("info");
    filtered.warning("warn");
    EXPECT_EQ(warnings_only.str(), "warn\n");

    EXPECT_THROW(FileHandler("/nonexistent-folder/x.log"), IOError);
}

// Builds a marker from pairs of sample name and sequence, in the order given.
GenePtr gene(const std::string& name, const std::vector<std::pair<std::string, std::string>>& pairs) {
    return make_gene(SequenceColumn::from_pairs(name, pairs));
}

TEST(OpSequenceBouncer, CollectsOutliersPerMarkerAndErrorsInsteadOfFailing) {
    // Shared, because the stream gets the operator while the test goes on to read the outliers it
    // collected.
    auto op = std::make_shared<OpSequenceBouncer>();
    EXPECT_EQ(op->get("iqr"), Value(1.0));
    const std::vector<GenePtr> genes = {
        gene("COI", {{"a", "ACGTACGTAC"}, {"b", "ACGTACGTAC"}, {"c", "ACGTACGTAC"}, {"d", "ACGTACGTAC"}, {"e", "ACGAACCTAC"}}),
        gene("16S", {{"a", "ACGT"}, {"b", "ACG"}}),
        gene("cytb", {{"x", "AC--"}, {"y", "AC--"}}),  // all-gap columns are kept
    };
    std::string printed;
    op->set_log([&printed](std::string_view text) { printed += text; });
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    GeneStream out = GeneStream::from_genes(genes).pipe(op);
    std::vector<GenePtr> passed;
    for (const GenePtr& g : out) passed.push_back(g);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");  // the log goes to its sink only
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    ASSERT_EQ(passed.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(passed[i], genes[i]);  // the very same markers
    EXPECT_THAT(printed, HasSubstr("Analyzing 'COI'."));
    // The operator runs with a cut of 100, not the 2.0 default of a direct run. A gap fraction
    // cannot exceed 1, so no column is dropped.
    EXPECT_THAT(printed, HasSubstr("--gap_percent_cut: 100.0"));

    // One entry per marker in order of arrival. The outcome holds either the names of the outliers
    // or, when the analysis failed, the error text.
    const auto& entries = op->outliers();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].gene, "COI");
    EXPECT_EQ(std::get<std::vector<std::string>>(entries[0].outcome), std::vector<std::string>{"e"});
    EXPECT_EQ(entries[1].gene, "16S");
    // The unequal lengths are recorded here, and the marker itself has still passed through above,
    // so one bad marker does not stop the stream.
    EXPECT_EQ(std::get<std::string>(entries[1].outcome),
              "Sequences of unequal length in '16S': 'b' has 3 characters, 'a' has 4");
    EXPECT_TRUE(std::get<std::vector<std::string>>(entries[2].outcome).empty());

    // A marker that passes again replaces its entry in place. Without a sink
    // the analysis is silent.
    op->set_log(TextSink());
    ::testing::internal::CaptureStdout();
    // The first COI had the outlier e and this one has none, so an empty list at index 0 shows
    // that the entry was replaced, and the size of 3 that none was added.
    op->call(gene("COI", {{"a", "ACGT"}, {"b", "ACGT"}}));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(op->outliers().size(), 3u);
    EXPECT_EQ(op->outliers()[0].gene, "COI");
    EXPECT_TRUE(std::get<std::vector<std::string>>(op->outliers()[0].outcome).empty());
    EXPECT_NE(op->find("16S"), nullptr);
    EXPECT_EQ(op->find("none"), nullptr);
}

TEST(OpSequenceBouncer, CoefficientAndKeysReachTheAnalysis) {
    // Medians 0, 0, 0, 1, 3 (in units of Hmax): Q1 0, Q3 1; the last is an
    // outlier with coefficient 1 (cut-off 2) but not with 2 (cut-off 3).
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"a", "AAAAAAAA"}, {"b", "AAAAAAAA"}, {"c", "AAAAAAAA"}, {"d", "AAAAAAAC"}, {"e", "CCCAAAAA"}};
    // Counting mismatches, a, b and c each have distances 0, 0, 0, 1, 3 and median 0; d has 1, 1,
    // 1, 0, 4 and median 1; e has 3, 3, 3, 4, 0 and median 3. With coefficient 2 the last lies
    // exactly on the cut-off, which does not count as above it.
    OpSequenceBouncer low(1.0), high(2.0), text;
    // Setting a text value is accepted at this point. The failure surfaces when a marker is
    // analysed, as an error entry that quotes the value.
    text.set("iqr", Value("wide"));
    low.call(gene("m", pairs));
    high.call(gene("m", pairs));
    text.call(gene("m", pairs));
    // A two-level key names its sample by its parts joined with "_".
    auto two_level = make_gene(SequenceColumn(
        "k", KeyLevels{std::string("seqid"), std::string("voucher")},
        {SampleKey{std::string("a"), std::string("v1")}, SampleKey{std::string("b"), std::string("v2")},
         SampleKey{std::string("c"), std::string("v3")}, SampleKey{std::string("d"), std::string("v4")},
         SampleKey{std::string("e"), std::nullopt}},
        {Cell("AAAA"), Cell("AAAA"), Cell("AAAA"), Cell("AAAA"), Cell("CCCC")}));
    // This marker is named "k", not "m", so it adds a second entry to the operator.
    low.call(two_level);

    EXPECT_EQ(std::get<std::vector<std::string>>(low.outliers()[0].outcome), std::vector<std::string>{"e"});
    EXPECT_TRUE(std::get<std::vector<std::string>>(high.outliers()[0].outcome).empty());
    EXPECT_THAT(std::get<std::string>(text.outliers()[0].outcome), HasSubstr("wide"));
    // The outlier's second key part is empty, so its name is plain "e", without a joining "_".
    EXPECT_EQ(std::get<std::vector<std::string>>(low.outliers()[1].outcome), std::vector<std::string>{"e"});
}

}  // namespace
}  // namespace seqloom
