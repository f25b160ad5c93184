#pragma once
// Fast application of a ByteMap to sequence cells. The maps that operators use
// change few bytes (missing and gap symbols) or one range (letter case), so
// the map is compiled into runs of consecutive source bytes shifted by one
// constant, applied to 64-byte blocks with branch-free code the compiler
// vectorises. Maps with many runs fall back to the plain table.

#include <cstdint>
#include <vector>

#include "core/sequence_column.hpp"

namespace seqloom {

class ByteTranslation {
public:
    explicit ByteTranslation(const ByteMap& map);

    bool is_identity() const { return identity_; }
    // The translated cell, or the very same cell when no byte changes.
    Cell apply(const Cell& cell) const;
    // Every cell translated; unchanged cells stay shared, and a column in which
    // nothing changes comes back as it was (same cells).
    //
    // `sole_reference`: the caller holds the only reference to `column` (the
    // gene it belongs to is not shared). When the column also owns its
    // storage alone, the bytes are translated where they are and the column
    // comes back with the same cells: nobody else can see the change, and a
    // data set read once is not copied once more.
    SequenceColumn apply(const SequenceColumn& column, bool sole_reference = false) const;

private:
    struct Run {
        std::uint8_t first;  // first source byte
        std::uint8_t count;  // number of consecutive source bytes
        std::uint8_t shift;  // added (mod 256) to each of them
    };
    bool block_changes(const std::uint8_t* in) const;
    // The first whole 64-byte block with a byte to change, or where the whole
    // blocks end.
    std::size_t skip_unchanged(const std::uint8_t* in, std::size_t n) const;
    std::size_t skip_unchanged_avx2(const std::uint8_t* in, std::size_t n) const;
    void translate_block(const std::uint8_t* in, std::uint8_t* out) const;
    // Where translating must start (a block boundary when runs are used), or
    // `n` when no byte changes.
    std::size_t change_start(const std::uint8_t* in, std::size_t n) const;
    // Copies the bytes before `start` and translates the rest into `out`,
    // which may be `in`.
    void translate_into(const std::uint8_t* in, std::size_t n, std::size_t start, std::uint8_t* out) const;
    // Translates the bytes from `start` on where they are.
    void translate_in_place(std::uint8_t* bytes, std::size_t n, std::size_t start) const;

    ByteMap map_;
    std::vector<Run> runs_;
    bool identity_ = true;
    bool use_runs_ = true;
};

}  // namespace seqloom
