/*
 * Checks how stop codons decide in which of six reading frames, three forward and three reverse, a
 * sequence can be read. The tests climb from the stops in one sequence, through the frames and
 * genetic codes these leave, to one frame for a whole column and the operation that sets it on a
 * gene. Two stops in a frame rule it out under a code, one is tolerated, and ties in a column are
 * settled by whether its sequences end with a stop.
 */
#include <gtest/gtest.h>

#include "core/gene_series.hpp"
#include "library/codons/op_detect_reading_frame.hpp"
#include "library/codons/reading_frame_detection.hpp"

using namespace seqloom;
using Frames = std::vector<ReadingFrame>;
using RF = ReadingFrame;

namespace {

const std::set<std::string> kStandardStops = {"TAA", "TAG", "TGA"};

GeneticCode standard() { return GeneticCode::from_id(1); }

SequenceColumn column(const std::string& name, const std::vector<std::string>& sequences) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (std::size_t i = 0; i < sequences.size(); ++i) pairs.emplace_back(std::to_string(i), sequences[i]);
    return SequenceColumn::from_pairs(name, pairs);
}

std::string lower(std::string s) {
    // The cast is needed because tolower is undefined for negative values, which a plain char may
    // have.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Columns whose sequences together allow exactly the frames noted, each
// sequence ruling out some frames with two stop codons (standard code).
const std::vector<std::string> kEndsInPlus1 = {"GTCACTGATAGGTAA", "GGGCTACCCTCAGGGTAA", "GTTACTAGTCACTAA"};
// Allows +1 and +2 like the set above, but +1 ends with GCC in each sequence.
const std::vector<std::string> kEndsInNeither = {"GTCACTGATAGGGCC", "GGGCTACCCTCAGGGGCC", "GGCTACCCTCAGGCC",
                                                 "GTCATCATAACTAGGGCC"};
// Each sequence starts with TTA and ends with TAA, so it ends with a stop read from either side.
const std::vector<std::string> kEndsInPlus1AndMinus1 = {"TTAGTGACTAGGTAA", "TTAGCTAATAATAACTAA",
                                                        "TTAGTTACTAGTCACTAA", "TTAGCTATCATAGCGTAA"};

}  // namespace

TEST(StopCodons, ForwardAndReverseFindsWithTheirFrames) {
    // TGA starts at 1 and TAA at 6; the start modulo 3 gives +2 and +1. Hits come in order of
    // position, not of frame.
    EXPECT_EQ(detect_stop_codons("ATGAAATAA", kStandardStops),
              (StopCodonHits{{"TGA", RF::P2}, {"TAA", RF::P1}}));
    EXPECT_TRUE(detect_reverse_stop_codons("ATGAAATAA", kStandardStops).empty());
    // Overlapping finds all count, and case does not matter.
    EXPECT_EQ(detect_stop_codons("taatag", kStandardStops), (StopCodonHits{{"TAA", RF::P1}, {"TAG", RF::P1}}));
    // TTA is the reverse complement of TAA; its frame depends on the distance to the end.
    EXPECT_EQ(detect_reverse_stop_codons("TTA", kStandardStops), (StopCodonHits{{"TAA", RF::N1}}));
    // One base follows TTA, hence -2; the two in TTAGC below give -3.
    EXPECT_EQ(detect_reverse_stop_codons("TTAC", kStandardStops), (StopCodonHits{{"TAA", RF::N2}}));
    EXPECT_EQ(detect_reverse_stop_codons("GCtta", kStandardStops), (StopCodonHits{{"TAA", RF::N1}}));
    EXPECT_EQ(detect_reverse_stop_codons("TTAGC", kStandardStops), (StopCodonHits{{"TAA", RF::N3}}));
    EXPECT_TRUE(detect_stop_codons("TAATAG", {}).empty());
    EXPECT_TRUE(detect_stop_codons("TA", kStandardStops).empty());
    // Gaps are positions like any other.
    EXPECT_EQ(detect_stop_codons("-TAA", kStandardStops), (StopCodonHits{{"TAA", RF::P2}}));
}

TEST(DetectReadingFrame, UnderAGivenCode) {
    const Frames all = {RF::P1, RF::P2, RF::P3, RF::N1, RF::N2, RF::N3};
    EXPECT_EQ(detect_reading_frame("ATGAAATAA", standard()), all);
    // TAA at 0 and at 3 makes two stops in +1, which rules it out; the other frames have none.
    EXPECT_EQ(detect_reading_frame("TAATAAC", standard()), (Frames{RF::P2, RF::P3, RF::N1, RF::N2, RF::N3}));
    // One stop codon anywhere in a frame is tolerated.
    EXPECT_EQ(detect_reading_frame("CCCTAACCC", standard()), all);
    const auto combos = detect_reading_combinations("TAATAAC", standard());
    EXPECT_EQ(combos.size(), 5u);
    EXPECT_FALSE(combos.count({standard(), RF::P1}));
    EXPECT_TRUE(combos.count({standard(), RF::N3}));
}

TEST(DetectReadingFrame, LowerCaseGivesTheSameFrames) {
    for (const std::string s : {"TAATAAC", "GTCACTGATAGGTAA", "TTAGCTAATAATAACTAA", "TGATGACCATCA"}) {
        EXPECT_EQ(detect_reading_frame(lower(s), standard()), detect_reading_frame(s, standard())) << s;
        EXPECT_EQ(detect_reading_frame(lower(s)), detect_reading_frame(s)) << s;
        EXPECT_EQ(detect_reading_combinations(lower(s)), detect_reading_combinations(s)) << s;
    }
}

TEST(DetectReadingFrame, UnknownCodeExcludesOnlyTheTablesWithRepeatedStops) {
    const auto& index = genetic_codes().stop_index();
    // +1 has TGA twice and loses the tables in which TGA is a stop; +2 has a single stop and loses
    // none. Frames without hits are in the result too, which makes six entries.
    const auto tables = allowed_translations({{"TGA", RF::P1}, {"TGA", RF::P1}, {"TAA", RF::P2}}, index);
    ASSERT_EQ(tables.size(), 6u);
    // TGA is a stop in the standard code but not in the vertebrate mitochondrial one.
    EXPECT_FALSE(tables.at(RF::P1).count(1));
    EXPECT_TRUE(tables.at(RF::P1).count(2));
    for (int id : index.at("TGA")) EXPECT_FALSE(tables.at(RF::P1).count(id));
    EXPECT_EQ(tables.at(RF::P2), genetic_codes().all_ids());
    // A frame stays as long as one table is left, so +1 is kept here; in the next call its set is
    // empty and it goes.
    EXPECT_EQ(choose_frame(tables), (Frames{RF::P1, RF::P2, RF::P3, RF::N1, RF::N2, RF::N3}));
    EXPECT_EQ(choose_frame({{RF::P1, {}}, {RF::N2, {1}}}), (Frames{RF::N2}));

    // Two TGA in frame +1: the standard code no longer reads +1, other codes still do.
    const auto combos = detect_reading_combinations("TGATGA");
    EXPECT_FALSE(combos.count({standard(), RF::P1}));
    EXPECT_TRUE(combos.count({GeneticCode::from_id(2), RF::P1}));
    EXPECT_EQ(detect_reading_frame("TGATGA", standard()), (Frames{RF::P2, RF::P3, RF::N1, RF::N2, RF::N3}));
    EXPECT_EQ(detect_reading_frame("TGATGA").front(), RF::P1);
}

TEST(LastCodon, TakesTheLastWholeCodonOfTheFrame) {
    const std::string s = "ACGTACGTT";  // length 9
    // The reverse frames read AACGTACGT, the reverse complement of s. For -2 one base is skipped
    // and ACG TAC is read, which leaves GT over, so the answer is TAC.
    const std::vector<std::pair<ReadingFrame, std::optional<std::string>>> cases = {
        {RF::P1, "GTT"}, {RF::P2, "ACG"},  // offset 1, leftover 2: from position 4
        {RF::P3, "CGT"}, {RF::N1, "CGT"},  // reverse complement of ACG
        {RF::N2, "TAC"}, {RF::N3, "ACG"}, {RF::Unknown, std::nullopt},
    };
    for (const auto& [frame, expected] : cases) EXPECT_EQ(last_codon(s, frame), expected) << label(frame);
    EXPECT_EQ(last_codon("ATGAAATAA", RF::P1), "TAA");
    EXPECT_EQ(last_codon("ACG", RF::P1), "ACG");
    EXPECT_EQ(last_codon("ACG", RF::P2), std::nullopt);
    EXPECT_EQ(last_codon("ACGT", RF::N3), std::nullopt);
}

TEST(FilterByLastCodons, KeepsCombinationsUnderWhichEverySequenceEndsWithAStop) {
    ReadingCombinations combos = {{standard(), RF::P1}, {standard(), RF::P2}, {standard(), RF::N1}};
    // Changes combos in place. In +2 the first sequence reads TAG GGT, so that frame goes; in -1
    // the two read TTA CCC TAA and CTA CCC TAG, both ending with stops.
    filter_by_last_codons(column("X", {"TTAGGGtaa", "CTAGGGTAG"}), combos);
    EXPECT_EQ(combos, (ReadingCombinations{{standard(), RF::P1}, {standard(), RF::N1}}));
    // A sequence too short for a frame removes that frame.
    filter_by_last_codons(column("X", {"TTAGGGTAA", "TAA"}), combos);
    // The second call worked on what the first had left. TAA reads as TTA in -1, which is no stop,
    // so +1 alone remains.
    EXPECT_EQ(combos, (ReadingCombinations{{standard(), RF::P1}}));
}

TEST(ColumnReadingCombinations, IntersectsOverTheColumn) {
    const auto combos = column_reading_combinations(column("COI", kEndsInPlus1), standard());
    // The three sequences rule out +3, then -1, then -2 and -3, each by two stops.
    EXPECT_EQ(extract_frames(combos), (ReadingFrameSet{RF::P1, RF::P2}));
    EXPECT_THROW(column_reading_combinations(column("COI", {}), standard()), PreconditionError);
}

TEST(FinalColumnReadingFrame, SettlesTiesByLastCodonsOrFails) {
    // Of the two frames left, +1 ends with TAA in each sequence and +2 does not.
    EXPECT_EQ(final_column_reading_frame(column("COI", kEndsInPlus1), standard()), RF::P1);
    // TAATAAC ends with AAC in +2, no stop: a given frame only has to pass the stop count.
    EXPECT_EQ(final_column_reading_frame(column("COI", {"TAATAAC"}), standard(), RF::P2), RF::P2);
    // A given frame that the column allows is kept, even among others.
    EXPECT_EQ(final_column_reading_frame(column("COI", kEndsInNeither), standard(), RF::P2), RF::P2);
    // Only -3 allowed: returned although its last codons are no stops.
    const std::vector<std::string> only_minus3 = {"TAATAACTTATCA", "TAACCTAACCTTATTAGTCA", "ATAATAATTATTATTAT"};
    EXPECT_EQ(final_column_reading_frame(column("COI", only_minus3), standard()), RF::N3);

    try {
        // FAIL() after the call ends the test when nothing was thrown. Here +1 and +2 pass the
        // stop count but neither ends with stops, so no frame is left.
        final_column_reading_frame(column("COI", kEndsInNeither), standard());
        FAIL();
    } catch (const NoReadingFrames& e) {
        EXPECT_EQ(e.gene_name, "COI");
        EXPECT_STREQ(e.what(), "No possible reading frames exist for gene 'COI'");
    }
    try {
        // Both +1 and -1 end with stops, so the last codons cannot choose and the exception
        // carries the two candidates.
        final_column_reading_frame(column("16S", kEndsInPlus1AndMinus1), standard());
        FAIL();
    } catch (const AmbiguousReadingFrame& e) {
        EXPECT_EQ(e.reading_frame_set, (ReadingFrameSet{RF::P1, RF::N1}));
        EXPECT_STREQ(e.what(),
                     "Ambiguous reading frame for gene '16S': possible values: "
                     "{ReadingFrame.P1 (+1), ReadingFrame.N1 (-1)}");
    }
    try {
        // The third sequence reads TAG TGA in -2, so the given frame is refused; no other is put
        // in its place.
        final_column_reading_frame(column("COI", kEndsInPlus1), standard(), RF::N2);
        FAIL();
    } catch (const BadReadingFrame& e) {
        EXPECT_EQ(e.reading_frame, RF::N2);
        EXPECT_STREQ(e.what(),
                     "Bad reading frame for gene 'COI': multiple stop codons detected for ReadingFrame.N2 (-2)");
    }
    try {
        // Unlike column_reading_combinations, which throws PreconditionError, this reports an
        // empty column as ambiguous with an empty set.
        final_column_reading_frame(column("empty", {}));
        FAIL();
    } catch (const AmbiguousReadingFrame& e) {
        EXPECT_TRUE(e.reading_frame_set.empty());
        EXPECT_STREQ(e.type_name(), "AmbiguousReadingFrame");
    }
    // Every frame ruled out by repeated stops.
    std::vector<std::string> none_allowed = only_minus3;
    // In -3 this sequence reads ACC TAG TGA TGA TAG, which rules out the one frame the others
    // left.
    none_allowed.push_back("GCTATCATCACTAGGTAA");
    EXPECT_THROW(final_column_reading_frame(column("COI", none_allowed), standard()), NoReadingFrames);
}

TEST(OpDetectReadingFrame, SetsTheFrameOnACopy) {
    auto g = make_gene(column("COI", kEndsInPlus1));
    g->genetic_code = standard();
    auto out = OpDetectReadingFrame()(g);
    EXPECT_EQ(out->reading_frame, RF::P1);
    EXPECT_EQ(g->reading_frame, RF::Unknown);
    EXPECT_TRUE(out->series->cell(0).shares(g->series->cell(0)));
    // A gene whose frame is already set and allowed comes back as the same object.
    EXPECT_EQ(OpDetectReadingFrame()(out), out);
    // The third sequence reads AGT GAC TAG TAA in -3, so a frame already set on the gene is
    // checked and reported, not replaced.
    g->reading_frame = RF::N3;
    EXPECT_THROW(OpDetectReadingFrame()(g), BadReadingFrame);
}
