#pragma once
// Counting the missing and G/C bytes of sequences: the innermost loop of the
// statistics, which reads every byte of an export once more.

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "core/small_byte_set.hpp"

namespace seqloom {

// The ways a ByteCounter can count. Every counter uses the fastest one the
// processor has; tests run each one the processor has against a plain loop.
enum class CountingPath {
    Portable,  // compares the compiler vectorises (any set of up to eight bytes)
    Avx2,      // compares, 32 bytes a step (any set of up to eight bytes)
};

// Counts the bytes of a set (a marker's missing and gap symbols) and the G/C
// bytes (either case) of a text in one pass. Sets of more than eight
// different bytes are counted byte by byte whatever the path.
class ByteCounter {
public:
    explicit ByteCounter(std::string_view chars);

    // (members of the set, G/C bytes), by the fastest path.
    std::pair<std::int64_t, std::int64_t> count_with_gc(std::string_view text) const;
    // The same by `path`, which the processor must have (see has_path); a
    // path that cannot take the set counts as Portable does.
    std::pair<std::int64_t, std::int64_t> count_with_gc(std::string_view text, CountingPath path) const;
    static bool has_path(CountingPath path);

    // Members of the set alone (no G/C), by the fastest path or by `path`:
    // cheaper than both counts when G/C is not wanted.
    std::int64_t count(std::string_view text) const;
    std::int64_t count(std::string_view text, CountingPath path) const;

    // The set's bytes when it has one to eight of them (otherwise empty), so
    // that other vector loops can count it beside their own work.
    std::string_view members() const { return set_.members(); }

private:
#if defined(__x86_64__)
    // 32 bytes a step: a compare with each of `Members` broadcast members,
    // and with G and C when `Gc`.
    template <std::size_t Members, bool Gc>
    [[gnu::target("avx2")]] static std::pair<std::int64_t, std::int64_t> count_avx2(
        const unsigned char* p, std::size_t n, const std::array<unsigned char, 8>& set);
    // count_avx2 for this counter's set (of one to eight bytes).
    template <bool Gc>
    std::pair<std::int64_t, std::int64_t> count_by_avx2(const unsigned char* p, std::size_t n) const;
#endif
    template <std::size_t Members>
    std::pair<std::int64_t, std::int64_t> count_portable(const unsigned char* p, std::size_t size) const;

    SmallByteSet set_;  // not usable: none, or more than eight different bytes
    std::array<std::uint8_t, 256> table_{};
    CountingPath fastest_ = CountingPath::Portable;
};

}  // namespace seqloom
