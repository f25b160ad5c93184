/*
 * Runs a column of varied cells through ByteTranslation and through SequenceColumn::translate with
 * the same map, and demands equal bytes from both. Storage is compared as well: a cell the map
 * leaves unchanged must share with its source, and a changed one must not. Maps and cells draw on
 * one generator with a fixed seed, so an added draw shifts the data that follows.
 */
#include <gtest/gtest.h>

#include <random>

#include "library/operators/byte_translation.hpp"

using namespace seqloom;

namespace {

// Maps of the kinds operators build, and some that stress the run splitting.
std::vector<ByteMap> sample_maps(std::mt19937& rng) {
    std::vector<ByteMap> maps;
    maps.push_back(ByteMap());
    maps.push_back(ByteMap::upper());
    maps.push_back(ByteMap::lower());
    ByteMap missing;  // N, n -> ?, and ? -> ? unchanged
    missing.set('N', '?');
    missing.set('n', '?');
    maps.push_back(missing);
    ByteMap chained;  // sources that are also targets must not cascade
    chained.set('A', 'B');
    chained.set('B', 'C');
    chained.set('C', 'A');
    maps.push_back(chained);
    ByteMap everything;  // one run over all 256 bytes
    // The cast turns 256 into 0, so byte 255 maps to 0 and no byte maps to itself.
    for (int c = 0; c < 256; ++c) everything.set(static_cast<unsigned char>(c), static_cast<unsigned char>(c + 1));
    maps.push_back(everything);
    for (int k = 0; k < 20; ++k) {
        ByteMap random;
        const int changes = 1 + static_cast<int>(rng() % 40);
        for (int i = 0; i < changes; ++i)
            random.set(static_cast<unsigned char>(rng()), static_cast<unsigned char>(rng()));
        maps.push_back(random);
    }
    return maps;
}

}  // namespace

TEST(ByteTranslation, AgreesWithTheTableAndSharesUnchangedCells) {
    std::mt19937 rng(11);
    std::vector<Cell> cells;
    // Lengths sit on, just below and just above 64 and 128, where whole blocks end; 200 leaves 8
    // bytes after three stretches of 64.
    for (std::size_t length : {0, 1, 63, 64, 65, 127, 128, 200, 1000}) {
        for (int variant = 0; variant < 3; ++variant) {
            std::string s(length, 'x');
            for (char& c : s)
                c = variant == 0 ? "ACGT"[rng() % 4] : variant == 1 ? "ACGTNn?-acgt"[rng() % 11]
                                                                     : static_cast<char>(rng());
            cells.emplace_back(s);
        }
    }
    // A cell whose only change is the very last byte, past the last whole block.
    cells.emplace_back(std::string(130, 'C') + "n");
    // The keys are all alike, as translation concerns the cells alone.
    const SequenceColumn column("X", KeyLevels{std::string("seqid")},
                                std::vector<SampleKey>(cells.size(), make_key("k")), cells);

    for (const ByteMap& map : sample_maps(rng)) {
        const ByteTranslation fast(map);
        EXPECT_EQ(fast.is_identity(), map.is_identity());
        const SequenceColumn expected = column.translate(map);
        const SequenceColumn got = fast.apply(column);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got.sequence(i), expected.sequence(i)) << "cell " << i;
            EXPECT_EQ(got.cell(i).shares(column.cell(i)), got.sequence(i) == column.sequence(i)) << "cell " << i;
        }
    }
    const SequenceColumn plain("X", KeyLevels{std::string("seqid")}, {make_key("a")}, {Cell("ACGT")});
    // Upper-casing changes nothing in ACGT, so the result must hand back the column's own cell
    // storage.
    EXPECT_EQ(ByteTranslation(ByteMap::upper()).apply(plain).shared_cells(), plain.shared_cells());
}
