#pragma once
// Counting the missing and G/C bytes of sequences: the innermost loop of the
// statistics, which reads every byte of an export once more.

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace seqloom {

// The ways a ByteCounter can count. Every counter uses the fastest one the
// processor has; tests run each one the processor has against a plain loop.
enum class CountingPath {
    Portable,  // compares the compiler vectorises (any set of up to eight bytes)
    Avx2,      // half-byte tables, 32 bytes a step (sets of up to four bytes)
};

// Counts the bytes of a set (a gene's missing and gap symbols) and the G/C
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
    // a compare per member, cheaper than both counts for the small sets of
    // missing and gap symbols.
    std::int64_t count(std::string_view text) const;
    std::int64_t count(std::string_view text, CountingPath path) const;

private:
    // Up to eight bytes are told apart by two 16-entry tables indexed by
    // their low and high halves: member k sets bit k in its entry of both,
    // so a byte is member k exactly when both entries have bit k. The set
    // takes bits 0 to 3, G, g, C and c bits 4 to 7.
    struct NibbleTables {
        std::array<std::uint8_t, 16> low{};
        std::array<std::uint8_t, 16> high{};
        std::uint8_t missing_bits = 0;
    };

#if defined(__x86_64__)
    // 32 bytes a step, through the half-byte tables.
    [[gnu::target("avx2")]] static std::pair<std::int64_t, std::int64_t> count_by_nibbles(const unsigned char* p,
                                                                                       std::size_t n,
                                                                                       const NibbleTables& t);
    // 32 bytes a step, a compare with each of `Members` broadcast members.
    template <std::size_t Members>
    [[gnu::target("avx2")]] static std::int64_t count_members_avx2(const unsigned char* p, std::size_t n,
                                                                  const std::array<unsigned char, 8>& set);
#endif
    template <std::size_t Members>
    std::pair<std::int64_t, std::int64_t> count_portable(const unsigned char* p, std::size_t size) const;

    std::array<unsigned char, 8> set_{};  // unused slots repeat a member
    NibbleTables nibbles_;
    bool nibbles_ok_ = false;
    std::size_t size_ = 0;
    bool wide_ = false;  // more than eight different bytes
    std::array<std::uint8_t, 256> table_{};
    CountingPath fastest_ = CountingPath::Portable;
};

}  // namespace seqloom
