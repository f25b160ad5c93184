#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/small_byte_set.hpp"

using namespace seqloom;

namespace {

// The members in first-seen order without repeats, the unused slots holding
// the first member; no usable set from nothing or from nine different bytes.
TEST(SmallByteSet, MembersSlotsAndTooManyBytes) {
    struct Case {
        std::string bytes;
        std::string members;  // empty: not usable
        std::string padded;
    };
    const std::vector<Case> cases = {
        {"", "", std::string(8, '\0')},
        {"N", "N", "NNNNNNNN"},
        {"Nn?--N", "Nn?-", "Nn?-NNNN"},
        {"abcdefgh", "abcdefgh", "abcdefgh"},
        {"abcdefghh", "abcdefgh", "abcdefgh"},
        {"abcdefghi", "", std::string(8, '\0')},
        {std::string("\0\xff", 2), std::string("\0\xff", 2), std::string("\0\xff\0\0\0\0\0\0", 8)},
    };
    for (const Case& c : cases) {
        const SmallByteSet set(c.bytes);
        EXPECT_EQ(set.usable(), !c.members.empty()) << c.bytes;
        EXPECT_EQ(set.members(), c.members) << c.bytes;
        EXPECT_EQ(set.size(), c.members.size()) << c.bytes;
        EXPECT_EQ(std::string(set.padded().begin(), set.padded().end()), c.padded) << c.bytes;
    }
}

}  // namespace
