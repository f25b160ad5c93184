#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/sample_key.hpp"
#include "core/sequence_column.hpp"

using namespace seqloom;

namespace {

const KeyValue absent = std::nullopt;

// Each key joined both ways: the kept form gives every level its place, the
// skipped form (sample_name) drops an absent part with its glue; an empty
// text is a part, not an absent one.
TEST(SampleKey, JoinKeepsOrSkipsAbsentParts) {
    struct Case {
        SampleKey key;
        std::string glue;
        std::string kept;
        std::string skipped;
    };
    const std::vector<Case> cases = {
        {{KeyValue("A1")}, "_", "A1", "A1"},
        {{absent}, "_", "", ""},
        {{}, "_", "", ""},
        {{KeyValue("A1"), KeyValue("v7")}, "_", "A1_v7", "A1_v7"},
        {{KeyValue("A1"), absent, KeyValue("Homo")}, "_", "A1__Homo", "A1_Homo"},
        {{KeyValue("A1"), absent}, "_", "A1_", "A1"},
        {{absent, KeyValue("Homo")}, "_", "_Homo", "Homo"},
        {{absent, absent}, "_", "_", ""},
        {{KeyValue("A1"), KeyValue(""), KeyValue("x")}, "_", "A1__x", "A1__x"},
        {{KeyValue("A1"), absent, KeyValue("Homo sapiens")}, "\t", "A1\t\tHomo sapiens", "A1\tHomo sapiens"},
        {{KeyValue("a"), absent, KeyValue("b")}, "::", "a::::b", "a::b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(join_key(c.key, c.glue), c.kept) << c.kept;
        EXPECT_EQ(join_key(c.key, c.glue, AbsentParts::Kept), c.kept) << c.kept;
        EXPECT_EQ(join_key(c.key, c.glue, AbsentParts::Skipped), c.skipped) << c.kept;
        if (c.glue == "_") {
            EXPECT_EQ(sample_name(c.key), c.skipped) << c.kept;
        }
    }
}

}  // namespace
