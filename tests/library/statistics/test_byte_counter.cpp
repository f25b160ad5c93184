#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/statistics/byte_counter.hpp"

using namespace seqloom;

// Every way of counting the processor has (both counts, and the members
// alone), against a plain loop: arbitrary
// bytes, lengths around the vector widths and the counters' overflow block,
// starts off any alignment, missing sets that share half-bytes with G and C
// ('W', 'S', 'c' + 0x80) or with each other, of every size the paths handle,
// and a set with the byte 0.
TEST(ByteCounter, EveryPathCountsEveryByteValueLikeAPlainLoop) {
    std::uint32_t state = 12345;
    // Half of the bytes from the symbols the sets are made of, so that every
    // block, and the ends of sequences, hold members.
    const std::string common = "ACGTNacgtn?-WS.~";
    auto next_byte = [&] {
        state = state * 1664525u + 1013904223u;
        const auto r = static_cast<unsigned>(state >> 24);
        return r % 2 ? common[(r >> 1) % common.size()] : static_cast<char>(r ^ (state >> 8));
    };
    const std::vector<std::string> missing_sets = {"",      "N",     "N-",       "N?-",      "WS?-",
                                                   "\xE3Nn", "N?-.~", "abcdefgh", "abcdefghi", "NN--",
                                                   std::string("N\0", 2)};
    int paths = 0;
    for (const CountingPath path : {CountingPath::Portable, CountingPath::Avx2}) {
        if (!ByteCounter::has_path(path)) continue;
        ++paths;
        for (const std::size_t length : {1u, 31u, 32u, 33u, 63u, 64u, 65u, 95u, 127u, 128u, 8160u, 8161u, 8191u, 20000u}) {
            std::string buffer(length + 3, ' ');
            for (char& c : buffer) c = next_byte();
            for (std::size_t offset = 0; offset < 4; offset += 3) {
                const std::string_view sequence = std::string_view(buffer).substr(offset, length);
                for (const std::string& missing : missing_sets) {
                    std::int64_t n_missing = 0, n_gc = 0;
                    for (char c : sequence) {
                        n_missing += missing.find(c) != std::string::npos;
                        n_gc += c == 'G' || c == 'g' || c == 'C' || c == 'c';
                    }
                    const ByteCounter counter(missing);
                    EXPECT_EQ(counter.count_with_gc(sequence, path), std::make_pair(n_missing, n_gc))
                        << "path " << static_cast<int>(path) << ", length " << length << ", offset " << offset
                        << ", set " << missing;
                    EXPECT_EQ(counter.count(sequence, path), n_missing)
                        << "members alone, path " << static_cast<int>(path) << ", length " << length
                        << ", offset " << offset << ", set " << missing;
                }
            }
        }
    }
    EXPECT_GE(paths, 1);
}
