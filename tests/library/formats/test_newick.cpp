#include <gtest/gtest.h>

#include <string>
#include <unordered_map>

#include "library/formats/newick.hpp"

namespace seqloom {
namespace {

TEST(NewickLabel, QuotesOnlyWhatNewickWouldMisread) {
    const struct {
        std::string name, label;
    } cases[] = {
        {"Homo_sapiens", "Homo_sapiens"},
        {"seq.1-a|x", "seq.1-a|x"},
        {"Hylobates;lar", "'Hylobates;lar'"},
        {"Pan:troglodytes", "'Pan:troglodytes'"},
        {"  lead", "'  lead'"},
        {"a(b)[c],d", "'a(b)[c],d'"},
        {"tab\there", "'tab\there'"},
        {"O'Brien", "'O''Brien'"},
        {"", "''"},
    };
    for (const auto& c : cases) EXPECT_EQ(newick_label(c.name), c.label) << c.name;
}

TEST(RenameNewickLeaves, PutsNamesBackAndKeepsEverythingElse) {
    const std::unordered_map<std::string, std::string> names = {
        {"s1", "Hylobates;lar"}, {"s2", "Pan:troglodytes"}, {"s3", "O'Brien"}, {"s10", "plain"}};
    const struct {
        std::string tree, renamed;
    } cases[] = {
        // Leaves renamed; lengths and inner supports (which could look like
        // labels) kept.
        {"(s1:0.1,(s2:0.2,s10:0.3)0.897:0.05,s3:0.4);\n",
         "('Hylobates;lar':0.1,('Pan:troglodytes':0.2,plain:0.3)0.897:0.05,'O''Brien':0.4);\n"},
        // Quoted stand-ins (FastTree's -quote) and blanks between tokens.
        {"( 's1':1, 's2' :2);", "( 'Hylobates;lar':1, 'Pan:troglodytes' :2);"},
        // Labels it does not know, a quoted inner label and a comment stay.
        {"(s4:1,s1[&x=1]:2)'in ner':0;", "(s4:1,'Hylobates;lar'[&x=1]:2)'in ner':0;"},
        // A one-leaf tree.
        {"s10;", "plain;"},
    };
    for (const auto& c : cases) EXPECT_EQ(rename_newick_leaves(c.tree, names), c.renamed) << c.tree;
}

}  // namespace
}  // namespace seqloom
