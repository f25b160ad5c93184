#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/formats/record_builder.hpp"

using namespace seqloom;
using namespace seqloom::formats;

TEST(SequenceArena, CellsSurviveBlocksOutgrownByLaterSequences) {
    // No size known, or one that is far too small: blocks are added as needed
    // and a sequence that crosses a block end moves along whole.
    for (std::optional<std::uint64_t> hint : {std::optional<std::uint64_t>(), std::optional<std::uint64_t>(10)}) {
        SequenceArena arena(hint);
        std::vector<std::string> expected;
        std::vector<Cell> cells;
        for (int i = 0; i < 300; ++i) {
            std::string seq;
            const int pieces = 1 + i % 7;
            for (int p = 0; p < pieces; ++p) {
                const std::string piece(static_cast<std::size_t>(1000 * (i % 13) + p), static_cast<char>('A' + (i + p) % 26));
                arena.append(piece);
                seq += piece;
            }
            expected.push_back(seq);
            cells.push_back(arena.take());
        }
        cells.push_back(arena.take());  // nothing appended: an empty cell
        expected.emplace_back();
        ASSERT_EQ(cells.size(), expected.size());
        for (std::size_t i = 0; i < cells.size(); ++i) ASSERT_EQ(cells[i].view(), expected[i]) << i;
    }
}

TEST(EntryCollector, LaterDuplicatesReplaceInPlaceAcrossGrowth) {
    EntryCollector entries;
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 5000; ++i)
            entries.add(SampleKey{std::to_string(i), std::nullopt}, Cell(std::to_string(round)));
    entries.add(SampleKey{std::string("0"), std::string("")}, Cell("x"));  // absent and empty differ
    const SequenceColumn column =
        std::move(entries).column("M", {std::string("seqid"), std::string("ali_tag")});
    ASSERT_EQ(column.size(), 5001u);
    EXPECT_EQ(column.key(4999), (SampleKey{std::string("4999"), std::nullopt}));
    EXPECT_EQ(column.sequence(4999), "2");
    EXPECT_EQ(column.sequence(5000), "x");
}

TEST(RecordText, WhiteSpaceRules) {
    EXPECT_EQ(rstrip("AC \t\x0b\x0c\x1c\x1f\r"), "AC");
    EXPECT_EQ(rstrip("AC\xC2\xA0\xE2\x80\x83\xE3\x80\x80"), "AC");  // NBSP, em space, ideographic space
    EXPECT_EQ(rstrip("AC\xE2\x80\x8B"), "AC\xE2\x80\x8B");            // a zero-width space is no space
    EXPECT_EQ(rstrip("AC\xA0"), "AC\xA0");                            // a stray byte is no space
    EXPECT_EQ(lstrip("\xC2\x85 \tAC "), "AC ");
    EXPECT_TRUE(is_blank(" \t\xC2\xA0"));
}
