// The analysis against its literal step-by-step reference, and the cases of
// the method that matter: ties, identical sequences, tiny markers, gap
// cut-offs, case, bad input and sampling mode.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "sequence_bouncer/mismatch_kernel.hpp"
#include "tests/sequence_bouncer/alignment_generator.hpp"
#include "tests/sequence_bouncer/bouncer_test_support.hpp"
#include "tests/sequence_bouncer/literal_reference.hpp"

namespace seqloom {
namespace {

using testing::records;
using testing::silent;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// What one run returned and what it left in the object, held by value so that both outlive the
// bouncer.
struct Outcome {
    RetentionFlags flags;
    BouncerResult result;
};

// Carries the reference's settings over to the real parameters field by field, so both sides
// analyse the same case. A subsample size of 0 means full mode on both. A setting added to the
// reference has to be passed on here as well, or the two would drift apart.
Outcome run(const std::vector<std::string>& seqs, const literal::Settings& s) {
    SequenceBouncerParams p = silent(records("aln", seqs));
    p.gap_percent_cut = s.gap_percent_cut;
    p.IQR_coefficient = s.iqr_coefficient;
    p.subsample_size = static_cast<std::int64_t>(s.subsample_size);
    p.trials = s.trials;
    p.stringency = s.stringency;
    p.random_seed = s.seed;
    testing::RecordingBouncer bouncer(std::move(p));
    Outcome r;
    r.flags = bouncer();
    r.result = bouncer.result();
    return r;
}

// Every observable result equals the reference's. Scores are compared to the
// last bits only where the reference's float sums can round differently.
void expect_same(const Outcome& fast, const literal::Result& ref, bool exact) {
    // Has to stop the comparison, since the loop below indexes both sides by the reference's size.
    ASSERT_EQ(fast.result.rows.size(), ref.retained.size());
    EXPECT_EQ(fast.result.columns_kept, ref.columns_kept);
    // Compared to the last bit even when exact is false, so a change to how the column entropies
    // are summed can fail here although it is harmless to the scores.
    EXPECT_EQ(fast.result.hmax, ref.hmax);
    for (std::size_t i = 0; i < ref.retained.size(); ++i) {
        const BouncerRow& row = fast.result.rows[i];
        EXPECT_EQ(row.selected_for_retention, ref.retained[i]) << "sequence " << i;
        EXPECT_EQ(row.total_trials, ref.total_trials[i]) << "sequence " << i;
        EXPECT_EQ(row.outlier_instances, ref.outlier_instances[i]) << "sequence " << i;
        // The analysis leaves this vector empty in sampling mode, where the reference holds zeros
        // instead.
        if (!fast.result.median_scores.empty()) {
            if (exact)
                EXPECT_EQ(fast.result.median_scores[i], ref.median_scores[i]) << "sequence " << i;
            else
                EXPECT_NEAR(fast.result.median_scores[i], ref.median_scores[i], 1e-9 * (1 + ref.median_scores[i]));
        }
    }
    if (exact)
        EXPECT_EQ(fast.result.upper_cutoff, ref.upper_cutoff);
    else
        EXPECT_NEAR(fast.result.upper_cutoff, ref.upper_cutoff, 1e-9 * (1 + std::fabs(ref.upper_cutoff)));
}

// The generator's shape, the gap cut in percent and the coefficient of the interquartile range.
struct RealisticCase {
    testing::AlignmentShape shape;
    double gap_cut;
    double iqr;
};

class AgreesWithLiteral : public ::testing::TestWithParam<RealisticCase> {};

// The subsample size stays 0, so these cases cover full mode with its medians and cut-off.
TEST_P(AgreesWithLiteral, OnGeneratedAlignments) {
    const RealisticCase& c = GetParam();
    const auto aln = testing::generate_alignment(c.shape);
    literal::Settings s;
    s.gap_percent_cut = c.gap_cut;
    s.iqr_coefficient = c.iqr;
    s.seed = 3;
    const Outcome fast = run(aln.sequences, s);
    expect_same(fast, literal::sequence_bouncer(aln.sequences, s), false);
    // The planted outliers are found (the unrelated ones at least).
    for (std::size_t k = 0; k < aln.planted.size(); k += 2)
        EXPECT_FALSE(fast.result.rows[aln.planted[k]].selected_for_retention) << "planted " << aln.planted[k];
}

// Depths 60 and 61 cover both branches of the median, the average of two middle values and the
// single one. The gap cut of 100 keeps all columns, and the coefficient of 20 puts the cut-off far
// out, where the unrelated sequences must still be caught.
INSTANTIATE_TEST_SUITE_P(Shapes, AgreesWithLiteral,
                         ::testing::Values(RealisticCase{{60, 250, 4, 11}, 2.0, 1.0},
                                           RealisticCase{{61, 250, 4, 12}, 2.0, 1.0},
                                           RealisticCase{{150, 320, 6, 13}, 2.0, 1.0},
                                           RealisticCase{{97, 200, 3, 14}, 50.0, 1.5},
                                           RealisticCase{{120, 180, 5, 15}, 100.0, 0.5},
                                           RealisticCase{{80, 300, 2, 16}, 10.0, 20.0}));

// Columns whose entropies are 0, 1 or 2 bits make every float sum exact, so
// the reference is exact too and ties (medians on the cut-off) must come out
// the same, to the last bit, in both full and sampling mode.
std::vector<std::string> dyadic_alignment(std::mt19937_64& rng, std::size_t columns) {
    // Eight sequences make the shares 1, 1/2 or 1/4, whose logarithms are whole numbers.
    std::vector<std::string> seqs(8, std::string(columns, 'a'));
    const char alphabet[] = "acgt-";
    for (std::size_t c = 0; c < columns; ++c) {
        std::vector<int> slots = {0, 1, 2, 3, 4, 5, 6, 7};
        // Gives the groups to different sequences in each column; otherwise the same ones would
        // stay together throughout the alignment.
        std::shuffle(slots.begin(), slots.end(), rng);
        const int kind = static_cast<int>(rng() % 3);  // constant, two halves, four pairs
        const char first = alphabet[rng() % 5];
        for (int k = 0; k < 8; ++k) {
            // Constant columns have group 0 alone, halves have 0 and 1, and pairs have 0 to 3.
            const int group = kind == 0 ? 0 : kind == 1 ? k / 4 : k / 2;
            // Steps through the alphabet from the first character, wrapping at 5. With '-' first,
            // group 1 gets 'a' and group 2 gets 'c'. Groups go up to 3, so no two of them share a
            // character.
            seqs[static_cast<std::size_t>(slots[static_cast<std::size_t>(k)])][c] =
                group == 0 ? first : alphabet[(strchr(alphabet, first) - alphabet + group) % 5];
        }
    }
    return seqs;
}

TEST(SequenceBouncer, EqualsExactReferenceWithTies) {
    std::mt19937_64 rng(99);
    int ties = 0;
    for (int round = 0; round < 150; ++round) {
        const auto seqs = dyadic_alignment(rng, 3 + rng() % 12);
        literal::Settings s;
        // At 30 a column with gaps in two of eight sequences (25 %) stays and one with gaps in
        // four (50 %) goes. At 100 all columns stay.
        s.gap_percent_cut = (round % 3 == 0) ? 30.0 : 100.0;
        s.iqr_coefficient = (round % 4) * 0.5;
        s.seed = static_cast<std::uint64_t>(round);
        // Odd rounds run in sampling mode, with samples of 3, 3 and 2, and go through the three
        // stringency values. Even rounds run in full mode.
        if (round % 2 == 1) {
            s.subsample_size = 3;
            s.trials = 4;
            s.stringency = 1 + round % 3;
        }
        const literal::Result ref = literal::sequence_bouncer(seqs, s);
        // The reference carries on with no columns left, while the analysis is expected to throw,
        // so there is no result to compare in such a round.
        if (ref.columns_kept == 0) {
            EXPECT_THROW(run(seqs, s), AllColumnsRemovedAsGaps);
            continue;
        }
        SCOPED_TRACE("round " + std::to_string(round));
        const Outcome fast = run(seqs, s);
        expect_same(fast, ref, true);
        // Sampling rounds are left out, because the reference stores no medians for them and its
        // zeros would be counted as ties.
        for (double m : ref.median_scores) ties += m == ref.upper_cutoff && s.subsample_size == 0;
    }
    // Guards the fixture: without enough ties the comparison above would pass and prove little
    // about them.
    EXPECT_GT(ties, 20) << "the fixture should put medians exactly on the cut-off";
}

TEST(SequenceBouncer, MedianOnTheCutOffIsNeverAnOutlier) {
    // Scores are Hmax times whole or half counts, and quartiles add quarters at
    // most, so two different values lie at least Hmax / 8 apart: a median that
    // is this close to the cut-off is on it, and must not count as above it,
    // whatever the rounding of Hmax times a count.
    int ties = 0;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        // Depths run from 40 to 56, so both even and odd counts occur.
        const auto aln = testing::generate_alignment({40 + seed % 17, 60, 2, seed});
        for (double iqr : {0.0, 1.0, 1.5}) {
            literal::Settings s;
            s.iqr_coefficient = iqr;
            s.gap_percent_cut = 100;
            const Outcome r = run(aln.sequences, s);
            const double cutoff = r.result.upper_cutoff;
            for (std::size_t i = 0; i < r.result.rows.size(); ++i) {
                const double m = r.result.median_scores[i];
                // Medians farther away are clearly on one side of the cut-off and say nothing
                // about ties. The window is narrow against the spacing of distinct values, so
                // whatever falls inside counts as equal to the cut-off.
                if (std::fabs(m - cutoff) > r.result.hmax / 64) continue;
                ++ties;
                EXPECT_TRUE(r.result.rows[i].selected_for_retention) << "seed " << seed << " sequence " << i;
            }
        }
    }
    // Makes sure the window above was hit often enough for the test to mean something.
    EXPECT_GT(ties, 50);
}

TEST(SequenceBouncer, IdenticalSequencesAndOneThatDiffers) {
    const std::vector<std::string> seqs = {"ACGTACGTAC", "ACGTACGTAC", "ACGTACGTAC", "ACGTACGTAC", "ACGAACCTAC"};
    // The coefficient cannot matter here. The medians are 0 four times and one positive value, so
    // both quartiles are 0, and 0 times any coefficient leaves the cut-off at 0.
    for (double iqr : {0.0, 1.0, 20.0}) {
        literal::Settings s;
        s.iqr_coefficient = iqr;
        const Outcome r = run(seqs, s);
        EXPECT_EQ(r.result.upper_cutoff, 0.0);
        EXPECT_THAT(r.result.median_scores, ElementsAre(0, 0, 0, 0, ::testing::Gt(0.0)));
        EXPECT_THAT(r.flags, ElementsAre(std::pair<std::string, bool>{"s1", true}, std::pair<std::string, bool>{"s2", true},
                                         std::pair<std::string, bool>{"s3", true}, std::pair<std::string, bool>{"s4", true},
                                         std::pair<std::string, bool>{"s5", false}));
    }
}

TEST(SequenceBouncer, SmallAndUniformMarkersHaveNoOutlier) {
    // A single sequence has median 0 and cut-off 0. Two sequences that differ in three columns
    // both get the median of 0 and 3 * Hmax, which is 1.5 * Hmax; the cut-off is that same value,
    // and neither lies above it.
    const std::vector<std::vector<std::string>> cases = {
        {"ACGT"},
        {"ACGT", "TTTT"},
        {"AAAA", "AAAA", "AAAA", "aaaa"},            // one character per column: Hmax 0
        {"ACGTAC", "acgtac", "AcGtAc", "ACGTAC"},    // case is ignored
    };
    for (const auto& seqs : cases) {
        const Outcome r = run(seqs, {});
        for (const auto& [name, retained] : r.flags) EXPECT_TRUE(retained) << name;
        for (double m : r.result.median_scores) EXPECT_EQ(m, r.result.median_scores.front());
    }
    // With Hmax 0 all distances vanish, and the run must still finish normally.
    EXPECT_EQ(run({"AAAA", "AAAA", "aaaa"}, {}).result.hmax, 0.0);
    EXPECT_EQ(run({"ACGTAC", "acgtac"}, {}).result.median_scores, (std::vector<double>{0.0, 0.0}));
}

TEST(SequenceBouncer, GapCutOff) {
    // Every column holds a gap in one of four sequences (25 %).
    const std::vector<std::string> seqs = {"-AAA", "A-CA", "AA-G", "AAA-"};
    literal::Settings all;
    all.gap_percent_cut = 100;
    EXPECT_EQ(run(seqs, all).result.columns_kept, 4u);
    literal::Settings quarter;
    quarter.gap_percent_cut = 25;  // not exceeded: kept
    EXPECT_EQ(run(seqs, quarter).result.columns_kept, 4u);

    // All four columns have 25 % gaps, far above the default, so none is left to analyse.
    testing::RecordingBouncer bouncer(silent(records("gappy", seqs)));  // default cut 2 %
    // Written as try and catch because the message is checked too. The log is examined afterwards,
    // so the bouncer has to outlive the exception.
    try {
        bouncer();
        FAIL() << "expected AllColumnsRemovedAsGaps";
    } catch (const AllColumnsRemovedAsGaps& e) {
        EXPECT_STREQ(e.what(),
                     "All columns were removed as gaps. Choose a larger value for --gap_percent_cut to continue.");
    }
    // The same advice must reach the log as well as the exception, there as two separate lines.
    EXPECT_THAT(bouncer.lines(), ::testing::IsSupersetOf({std::string("All columns were removed as gaps."),
                                                          std::string("Choose a larger value for --gap_percent_cut to continue.")}));
}

TEST(SequenceBouncer, BadInputFails) {
    struct Case {
        std::vector<std::string> seqs;
        const char* message;
    };
    // The second case ends in a two-byte UTF-8 character, so it has four bytes like its neighbour.
    // The length check lets it through, and the character check has to catch it.
    const std::vector<Case> cases = {
        {{"ACGT", "ACG"}, "Sequences of unequal length in 'aln': 's2' has 3 characters, 's1' has 4"},
        {{"ACGT", "AC\xc3\xa9"}, "Sequence 's2' in 'aln' holds a character outside the 7-bit character set"},
        {{}, "No sequences to analyze in 'aln'"},
        {{"", ""}, "The sequences of 'aln' are empty"},
    };
    for (const auto& c : cases) {
        try {
            // Default settings throughout, so the sequences are the sole cause of each error.
            run(c.seqs, {});
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const ValueError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    SequenceBouncerParams nothing;
    nothing.write_none = true;
    // No input was set. The object is built and called in one expression, so the error may come
    // from either step.
    EXPECT_THROW(SequenceBouncer(std::move(nothing))(), InvalidInput);
    // The unary plus turns each lambda into a plain function pointer. The lambdas have different
    // types, and the braced list needs a single one.
    for (auto change : {+[](SequenceBouncerParams& p) { p.stringency = 4; }, +[](SequenceBouncerParams& p) { p.trials = 0; },
                        +[](SequenceBouncerParams& p) { p.subsample_size = -1; }}) {
        SequenceBouncerParams p = silent(records("aln", {"AC"}));
        change(p);
        // Constructed but not called, unlike above: bad settings must be refused by the
        // constructor.
        EXPECT_THROW(SequenceBouncer{std::move(p)}, ValueError);
    }
}

TEST(SequenceBouncer, SamplingModeIsReproducibleAndCountsEveryTrial) {
    const auto aln = testing::generate_alignment({10, 120, 2, 5});
    literal::Settings s;
    s.subsample_size = 4;  // samples of 4, 4 and 2
    s.trials = 6;
    s.seed = 42;
    s.gap_percent_cut = 100;
    const Outcome a = run(aln.sequences, s);
    const Outcome b = run(aln.sequences, s);
    expect_same(a, literal::sequence_bouncer(aln.sequences, s), false);
    for (std::size_t i = 0; i < a.result.rows.size(); ++i) {
        // A sequence is in one sample per trial, so the count equals the number of trials, also
        // for those in the short sample of 2.
        EXPECT_EQ(a.result.rows[i].total_trials, 6);
        EXPECT_EQ(a.result.rows[i].outlier_instances, b.result.rows[i].outlier_instances);
    }
    // Each sample gives a sequence another median, so there is no single value to report in this
    // mode.
    EXPECT_TRUE(a.result.median_scores.empty());

    // The seed decides the samples: another seed changes some outcome.
    bool differs = false;
    // Ends at the first seed whose outlier counts differ from those of seed 42. The seeds tried on
    // the way are checked against the reference as well.
    for (std::uint64_t seed = 0; seed < 10 && !differs; ++seed) {
        s.seed = seed;
        const Outcome c = run(aln.sequences, s);
        expect_same(c, literal::sequence_bouncer(aln.sequences, s), false);
        for (std::size_t i = 0; i < c.result.rows.size(); ++i)
            differs |= c.result.rows[i].outlier_instances != a.result.rows[i].outlier_instances;
    }
    EXPECT_TRUE(differs);
}

TEST(SequenceBouncer, StringencyRules) {
    // Some sequences are outliers in some of their samples only.
    const auto aln = testing::generate_alignment({40, 150, 4, 21});
    for (int stringency : {1, 2, 3}) {
        literal::Settings s;
        // Forty sequences give five samples of 7 and one of 5 in each trial.
        s.subsample_size = 7;
        s.trials = 9;
        s.seed = 5;
        s.stringency = stringency;
        const Outcome r = run(aln.sequences, s);
        bool partial = false;
        for (const auto& row : r.result.rows) {
            const double f = row.fraction_positive;
            // Compared exactly: the fraction must be the plain quotient of count and trials, since
            // the rules below test it against 0, 0.5 and 1.
            EXPECT_EQ(f, static_cast<double>(row.outlier_instances) / 9.0);
            const bool expected = stringency == 1 ? f < 1.0 : stringency == 2 ? f <= 0.5 : f == 0.0;
            EXPECT_EQ(row.selected_for_retention, expected);
            partial |= f > 0 && f < 1;
        }
        // Needed because fractions of 0 and 1 alone would satisfy all three rules alike and could
        // not tell them apart.
        EXPECT_TRUE(partial) << "fixture should have sequences called outliers in some samples only";
    }
}

TEST(SequenceBouncer, DuplicateNamesKeepOneFlag) {
    // The name "a" stands at positions 0, 2 and 4, and the last of these is the sequence that
    // deviates, so the flag kept for "a" must turn to false.
    SequenceBouncerParams p = silent(records("aln", {"ACGTACGT", "ACGTACGT", "ACGTACGT", "ACGTACGT", "TTTTTTTT"},
                                             {"a", "b", "a", "c", "a"}));
    testing::RecordingBouncer bouncer(std::move(p));
    const RetentionFlags flags = bouncer();
    // First place, last flag.
    EXPECT_THAT(flags, ElementsAre(std::pair<std::string, bool>{"a", false}, std::pair<std::string, bool>{"b", true},
                                   std::pair<std::string, bool>{"c", true}));
    // The rows are not merged: five sequences give five rows, though only three flags.
    EXPECT_EQ(bouncer.result().rows.size(), 5u);
}

TEST(MismatchKernel, EveryInstructionSetCountsExactly) {
    std::mt19937_64 rng(8);
    // The column counts lie just below, at and above 64, to catch errors in how a block's
    // remainder is handled. 70000 exceeds what a 16-bit count can hold.
    const std::vector<std::pair<std::size_t, std::size_t>> shapes = {
        {1, 1}, {2, 63}, {3, 64}, {5, 65}, {6, 100}, {9, 1500}, {7, 8200}, {5, 70000}};
    // Selecting a kernel outlasts the call, so the one in use is remembered here and put back at
    // the end for the tests that follow.
    const auto original = bouncer::mismatch_kernel_name();
    for (std::string_view name : bouncer::available_mismatch_kernels()) {
        ASSERT_TRUE(bouncer::use_mismatch_kernel(name));
        for (const auto& [rows, cols] : shapes) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(rows) + "x" + std::to_string(cols));
            bouncer::CodeMatrix m(rows, cols);
            for (std::size_t r = 0; r < rows; ++r)
                for (std::size_t c = 0; c < cols; ++c) m.row(r)[c] = static_cast<std::uint8_t>("acgt-"[rng() % (r % 2 ? 5 : 2)]);
            std::vector<std::size_t> order(rows);
            // Reversed, so that a kernel that ignores the order and reads the rows as stored gives
            // wrong counts.
            for (std::size_t r = 0; r < rows; ++r) order[r] = rows - 1 - r;  // any order of rows
            // Filled with 99 so that cells a kernel leaves unwritten show up, above all on the
            // diagonal, where 0 is due.
            std::vector<std::uint32_t> wide(rows * rows, 99);
            std::vector<std::size_t> announced;
            // The callback must report each row's position in the given order, from 0 upwards, not
            // the row's number in the matrix.
            bouncer::mismatch_matrix(m, order, wide.data(), [&](std::size_t i) { announced.push_back(i); });
            std::vector<std::uint16_t> narrow(rows * rows, 99);
            // A count is at most the number of columns, so up to 65535 columns fit into 16 bits.
            // This call also passes an empty callback, which must be accepted.
            if (cols < 65536) bouncer::mismatch_matrix(m, order, narrow.data(), {});
            for (std::size_t x = 0; x < rows; ++x) {
                EXPECT_EQ(announced[x], x);
                for (std::size_t y = 0; y < rows; ++y) {
                    std::uint32_t diff = 0;
                    // Plain counting over the reordered rows is the expected value. Checking all x
                    // and y covers both triangles, so the matrix must come out symmetric.
                    for (std::size_t c = 0; c < cols; ++c) diff += m.row(order[x])[c] != m.row(order[y])[c];
                    ASSERT_EQ(wide[x * rows + y], diff) << x << "," << y;
                    if (cols < 65536) {
                        ASSERT_EQ(narrow[x * rows + y], diff) << x << "," << y;
                    }
                }
            }
        }
    }
    bouncer::use_mismatch_kernel(original);
}

}  // namespace
}  // namespace seqloom
