/*
 * Checks the small text helpers: cleaning names, reversing sequences, padding and changing case,
 * writing codon sets, and a set that remembers insertion order. Most tests are plain tables of
 * input and expected text. The codon sets bring several rules together, since their ranges depend
 * on the position, length and reading frame at once.
 */
#include <gtest/gtest.h>

#include "core/charset.hpp"
#include "core/justification.hpp"
#include "core/ordered_set.hpp"
#include "core/text_case.hpp"
#include "core/text_utils.hpp"

using namespace seqloom;

TEST(Sanitize, CleansNames) {
    // Runs of separators shrink to one underscore and those at the ends vanish, so "__" leaves
    // nothing. An umlaut becomes two letters (ü to ue), while other accents are just dropped (À to
    // A). The literal with \xff is split in two because the hex escape would otherwise swallow the
    // b that follows.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  Homo sapiens (L.)  ", "Homo_sapiens_L"},
        {"Müller", "Mueller"},
        {"__", ""},
        {"Ærø", "Aer"},
        {"a__b--c", "a_b_c"},
        {"x\u00B5y", "x_y"},           // micro sign: NFKC gives Greek mu, a separator
        {"x\u00B2", "x2"},             // superscript digit
        {"\u00AA", "a"},               // feminine ordinal indicator
        {"ÀÄÇÑÖØÜßŒœ×", "AAeCNOeOUessOEoex"},
        {"ùæ", "uea"},
        {"ﬁsh", "fish"},                // compatibility ligature
        {"bad\xff" "byte", "bad_byte"},  // undecodable byte acts as a separator
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(sanitize(in), out) << in;
}

TEST(TextUtils, CountsTakeTheirPlural) {
    EXPECT_EQ(counted(0, "marker"), "0 markers");
    EXPECT_EQ(counted(1, "marker"), "1 marker");
    EXPECT_EQ(counted(2, "tree"), "2 trees");
}

TEST(TextUtils, ReverseComplementAndPrefix) {
    // Case stays with each base, while N and the gap map to themselves and just change place.
    EXPECT_EQ(reverse_complement("ACGTNacgt-"), "-acgtNACGT");
    EXPECT_EQ(reverse_complement("RYKM"), "MKYR");
    EXPECT_EQ(removeprefix("sequence_COI", "sequence_"), "COI");
    EXPECT_EQ(removeprefix("COI", "sequence_"), "COI");
    EXPECT_EQ(replace_all("**_1st**", "**", "COI"), "COI_1stCOI");
}

TEST(TextOptions, JustificationAndCase) {
    // Both centred cases have three spaces to share out. The odd one goes left for width 5 and
    // right for width 6, as in Python's str.center.
    EXPECT_EQ(apply(Justification::Center, "ab", 5), "  ab ");
    EXPECT_EQ(apply(Justification::Center, "abc", 6), " abc  ");
    EXPECT_EQ(apply(Justification::Left, "ab", 4), "ab  ");
    EXPECT_EQ(apply(Justification::Right, "ab", 4), "  ab");
    EXPECT_EQ(apply(Justification::Right, "abcdef", 4), "abcdef");
    EXPECT_EQ(apply(Justification::NoJust, "ab", 4), "ab");
    EXPECT_EQ(apply(Justification::Left, "Müller", 8), "Müller  ");  // widths count code points
    EXPECT_EQ(description(Justification::NoJust), "None");
    EXPECT_EQ(apply(TextCase::Upper, "acgTn-"), "ACGTN-");
    EXPECT_EQ(apply(TextCase::Lower, "ACGtN?"), "acgtn?");
    EXPECT_EQ(apply(TextCase::Unchanged, "aC"), "aC");
    EXPECT_EQ(description(TextCase::Upper), "Uppercase");
}

TEST(Charset, CodonSetsFollowTheFrame) {
    struct Case {
        long length;
        int frame;
        std::vector<std::string> texts;
    };
    // A forward frame fixes the first base: in frame 2 it is a third position. A reverse frame
    // counts from the far end, so the length matters: in frame -1 the last base is a first
    // position, which makes base 1 a first position for length 10 but a third one for length 9.
    const std::vector<Case> cases = {
        {10, 1, {"COI_1st = 1-10\\3;", "COI_2nd = 2-10\\3;", "COI_3rd = 3-10\\3;"}},
        {10, 2, {"COI_3rd = 1-10\\3;", "COI_1st = 2-10\\3;", "COI_2nd = 3-10\\3;"}},
        {10, 3, {"COI_2nd = 1-10\\3;", "COI_3rd = 2-10\\3;", "COI_1st = 3-10\\3;"}},
        {10, -1, {"COI_1st = 1-10\\3;", "COI_3rd = 2-10\\3;", "COI_2nd = 3-10\\3;"}},
        {9, -2, {"COI_2nd = 1-9\\3;", "COI_1st = 2-9\\3;", "COI_3rd = 3-9\\3;"}},
        {9, -1, {"COI_3rd = 1-9\\3;", "COI_2nd = 2-9\\3;", "COI_1st = 3-9\\3;"}},
        {9, -3, {"COI_1st = 1-9\\3;", "COI_3rd = 2-9\\3;", "COI_2nd = 3-9\\3;"}},
    };
    for (const auto& c : cases) {
        Charset cs{"COI", 1, c.length, c.frame};
        std::vector<std::string> texts;
        for (const auto& set : cs.codon_sets()) texts.push_back(set.text());
        EXPECT_EQ(texts, c.texts) << c.length << " " << c.frame;
    }
    // Position 11 and length 5 end at 11 + 5 - 1 = 15. Each ** in a template is replaced by the
    // name, so "b" keeps no trace of it, and the third set starts two bases later, at 13.
    Charset shifted{"cytb", 11, 5, 1, {"**_a", "b", "**_**"}};
    EXPECT_EQ(shifted.text(), "cytb = 11-15;");
    EXPECT_EQ(shifted.codon_sets()[2].text(), "cytb_cytb = 13-15\\3;");
    EXPECT_EQ(shifted.codon_sets()[1].name, "b");
}

TEST(OrderedSet, KeepsInsertionOrder) {
    OrderedSet<std::string> a{"x", "y", "z", "x"};
    OrderedSet<std::string> b{"z", "w", "x"};
    EXPECT_EQ(a.items(), (std::vector<std::string>{"x", "y", "z"}));
    // The left set decides the order: b has z before x, but the result follows a. A union appends
    // what is new.
    EXPECT_EQ((a & b).items(), (std::vector<std::string>{"x", "z"}));
    EXPECT_EQ((a | b).items(), (std::vector<std::string>{"x", "y", "z", "w"}));
    EXPECT_FALSE(a.add("y"));
}
