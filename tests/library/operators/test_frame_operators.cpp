/*
 * Tests the operators that bring genes to a plain reading frame and lay them end to end. Padding
 * and reversing work on a copy and leave the input gene as it was, or return the same pointer when
 * the frame needs no change. OpExtractCharsets passes genes through and records their spans, each
 * starting at the cursor the one before left behind.
 */
#include <gtest/gtest.h>

#include "library/operators/frame_operators.hpp"
#include "tests/library/operators/gene_fixtures.hpp"

using namespace seqloom;
using namespace seqloom::testing;
using Strings = std::vector<std::string>;

TEST(OpPadReadingFrames, PadsBySizeAndSignOfTheFrame) {
    struct Case {
        ReadingFrame frame;
        std::string missing;
        std::string padding;
        Strings expected;
        ReadingFrame frame_after;
    };
    const Case cases[] = {
        {ReadingFrame::P2, "Nn?", "", {"??ACG", "??"}, ReadingFrame::P1},
        {ReadingFrame::P3, "Nn?", "", {"?ACG", "?"}, ReadingFrame::P1},
        {ReadingFrame::N3, "N", "", {"ACGN", "N"}, ReadingFrame::N1},
        {ReadingFrame::N2, "nN", "", {"ACGnn", "nn"}, ReadingFrame::N1},
        {ReadingFrame::P2, "Nn?", "-", {"--ACG", "--"}, ReadingFrame::P1},
        {ReadingFrame::N2, "N", "*", {"ACG**", "**"}, ReadingFrame::N1},
    };
    for (const auto& c : cases) {
        auto g = gene("COI", {{"a", "ACG"}, {"b", ""}}, c.frame, c.missing);
        auto out = OpPadReadingFrames(c.padding)(g);
        EXPECT_EQ(sequences(*out), c.expected) << label(c.frame) << " " << c.missing;
        EXPECT_EQ(out->reading_frame, c.frame_after);
        EXPECT_EQ(g->reading_frame, c.frame);
        EXPECT_EQ(sequences(*g), (Strings{"ACG", ""}));
    }
    for (ReadingFrame f : {ReadingFrame::Unknown, ReadingFrame::P1, ReadingFrame::N1}) {
        auto g = gene("COI", {{"a", "ACG"}}, f);
        EXPECT_EQ(OpPadReadingFrames()(g), g);
    }
}

TEST(OpPadReadingFrames, RefusesALongPaddingAndReportsAMissingFill) {
    EXPECT_THROW(OpPadReadingFrames("??"), PreconditionError);
    // With `missing` empty and no padding given there is nothing to fill with, and the error names
    // the gene. An explicit N makes the same gene work below.
    auto g = gene("COI", {{"a", "ACG"}}, ReadingFrame::P2, "", "-");
    try {
        OpPadReadingFrames()(g);
        FAIL();
    } catch (const ValueError& e) {
        EXPECT_NE(std::string(e.what()).find("'COI'"), std::string::npos);
    }
    EXPECT_EQ(sequences(*OpPadReadingFrames("N")(g)), (Strings{"NNACG"}));
}

TEST(OpReverseNegativeReadingFrames, TurnsNegativeFramesPositive) {
    auto g = gene("COI", {{"a", "AACGT-"}}, ReadingFrame::N2);
    auto out = OpReverseNegativeReadingFrames()(g);
    EXPECT_EQ(out->reading_frame, ReadingFrame::P2);
    // AACGT- reversed is -TGCAA, and its complement is -ACGTT; the gap stays a gap.
    EXPECT_EQ(sequences(*out), (Strings{"-ACGTT"}));
    EXPECT_EQ(g->reading_frame, ReadingFrame::N2);
    EXPECT_EQ(sequences(*g), (Strings{"AACGT-"}));
    // Sequences that read the same reverse-complemented still change frame, on a copy.
    auto palindrome = gene("COI", {{"a", "ACGT"}}, ReadingFrame::N3);
    auto turned = OpReverseNegativeReadingFrames()(palindrome);
    EXPECT_EQ(turned->reading_frame, ReadingFrame::P3);
    EXPECT_EQ(palindrome->reading_frame, ReadingFrame::N3);
    EXPECT_TRUE(turned->series->cell(0).shares(palindrome->series->cell(0)));
    for (ReadingFrame f : {ReadingFrame::Unknown, ReadingFrame::P1, ReadingFrame::P3}) {
        auto p = gene("COI", {{"a", "ACG"}}, f);
        EXPECT_EQ(OpReverseNegativeReadingFrames()(p), p);
    }
}

TEST(OpExtractCharsets, RecordsConsecutiveSpans) {
    OpExtractCharsets op;
    auto coi = gene("COI", {{"a", "ACGTACGTAC"}, {"b", "----------"}}, ReadingFrame::P2);
    coi->codon_names = {"a1", "a2", "a3"};
    auto s16 = gene("16S", {{"a", "ACGTA"}});
    EXPECT_EQ(op(coi), coi);
    EXPECT_EQ(op(s16), s16);
    ASSERT_EQ(op.charsets().size(), 2u);
    const Charset& first = op.charsets()[0];
    // Ten characters from position 1 end at 10, so the five of 16S take 11 to 15 and the cursor
    // stops at 16. The sample made of gaps counts like any other.
    EXPECT_EQ(first.text(), "COI = 1-10;");
    EXPECT_EQ(first.frame, 2);
    EXPECT_EQ(first.codons, (CodonNames{"a1", "a2", "a3"}));
    EXPECT_EQ(op.charsets()[1].text(), "16S = 11-15;");
    EXPECT_EQ(op.charsets()[1].frame, 0);
    EXPECT_EQ(op.cursor(), 16);
    // A fresh instance starts at 1 again.
    OpExtractCharsets fresh;
    fresh(s16);
    EXPECT_EQ(fresh.charsets()[0].position, 1);
}

TEST(OpExtractCharsets, UnequalLengthsBreakThePrecondition) {
    OpExtractCharsets op;
    EXPECT_THROW(op(gene("COI", {{"a", "ACG"}, {"b", "AC"}})), PreconditionError);
    // The refused gene leaves no span behind.
    EXPECT_TRUE(op.charsets().empty());
}
