#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/gene_series.hpp"
#include "library/statistics/site_profile.hpp"
#include "library/statistics/statistics_operators.hpp"

using namespace seqloom;

namespace {

std::vector<CountingPath> paths() {
    std::vector<CountingPath> out;
    for (const CountingPath p : {CountingPath::Portable, CountingPath::Avx2})
        if (ByteCounter::has_path(p)) out.push_back(p);
    return out;
}

// Arbitrary bytes, three in four of them nucleotides, ambiguity codes, gaps
// or missing symbols, from a fixed seed.
class RandomBytes {
  public:
    explicit RandomBytes(std::uint32_t seed) : state_(seed) {}
    char operator()() {
        static const std::string common = "ACGTUacgtuN-?RY";
        state_ = state_ * 1664525u + 1013904223u;
        const auto r = static_cast<unsigned>(state_ >> 24);
        return r % 4 ? common[(r >> 2) % common.size()] : static_cast<char>(r ^ (state_ >> 8));
    }

  private:
    std::uint32_t state_;
};

SiteProfile profile(const std::vector<std::string>& sequences, CountingPath path) {
    return SiteProfile::of(std::vector<std::string_view>(sequences.begin(), sequences.end()), path);
}

// Every row repeated `times` times side by side: the same counts, over many
// vector steps and past the column blocks.
std::vector<std::string> widened(const std::vector<std::string>& rows, std::size_t times) {
    std::vector<std::string> out;
    for (const auto& r : rows) {
        std::string w;
        for (std::size_t i = 0; i < times; ++i) w += r;
        out.push_back(w);
    }
    return out;
}

std::int64_t whole(const ReportValue& v) { return std::get<std::int64_t>(v); }
double fraction(const ReportValue& v) { return std::get<double>(v); }

ReportValue named(const NamedReportValues& values, const std::string& name) {
    for (const auto& [k, v] : values)
        if (k == name) return v;
    ADD_FAILURE() << name;
    return {};
}

}  // namespace

// Alignments counted by hand: length, variable sites and parsimony-informative
// sites, or nothing for an unaligned one.
TEST(SiteProfile, CountsAlignmentsAsCountedByHand) {
    struct Case {
        const char* what;
        std::vector<std::string> sequences;
        std::optional<SiteCounts> expected;
    };
    const std::vector<Case> cases = {
        {"all gaps", {"----", "----", "----"}, SiteCounts{4, 0, 0}},
        {"all missing", {"NNNN", "????", "nnnn"}, SiteCounts{4, 0, 0}},
        {"one singleton", {"ACGT", "ACGT", "ACGA"}, SiteCounts{4, 1, 0}},
        {"two doubletons", {"ACGT", "ACGT", "ACCA", "ACCA"}, SiteCounts{4, 2, 2}},
        {"a doubleton and a singleton", {"AAC", "ACC", "CAC", "CAC"}, SiteCounts{3, 2, 1}},
        {"three states, one twice", {"A", "C", "G", "G"}, SiteCounts{1, 1, 0}},
        {"three states, two twice", {"A", "A", "C", "C", "G"}, SiteCounts{1, 1, 1}},
        {"ambiguity codes are no states", {"RA", "YA", "AC", "AC", "KM"}, SiteCounts{2, 1, 1}},
        {"every IUPAC code once", {"RYKMSWBDHVN", "AAAAAAAAAAA"}, SiteCounts{11, 0, 0}},
        {"gaps are no states", {"A-", "G-", "--"}, SiteCounts{2, 1, 0}},
        {"mixed case", {"acgt", "ACGT", "aCGa", "AcgA"}, SiteCounts{4, 1, 1}},
        {"U for T", {"ACGU", "ACGT", "ACGu", "ACGA"}, SiteCounts{4, 1, 0}},
        {"U and T against A", {"U", "t", "A", "a"}, SiteCounts{1, 1, 1}},
        {"one sequence", {"ACGT"}, SiteCounts{4, 0, 0}},
        {"samples without a sequence aside", {"ACGT", "", "ACGA"}, SiteCounts{4, 1, 0}},
        {"unaligned", {"ACGT", "ACG"}, std::nullopt},
        {"unaligned after empty entries", {"", "ACGT", "", "ACGTT"}, std::nullopt},
        {"bytes that fold near the states", {"\x41\xE1!", "\xC1\x01\x54", "\x61\x21\x74"}, SiteCounts{3, 0, 0}},
    };
    for (const CountingPath path : paths())
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", path " + std::to_string(static_cast<int>(path)));
            const SiteProfile p = profile(c.sequences, path);
            ASSERT_EQ(p.aligned(), c.expected.has_value());
            if (!c.expected) continue;
            EXPECT_EQ(p.counts(), *c.expected);
            // Longer than a vector step and than a block of columns, with a
            // tail: every figure but the length scales.
            for (const std::size_t times : {std::size_t{11}, std::size_t{3001}}) {
                const SiteProfile wide = profile(widened(c.sequences, times), path);
                const auto n = static_cast<std::int64_t>(times);
                EXPECT_EQ(wide.counts(), (SiteCounts{c.expected->length * n, c.expected->variable * n,
                                                     c.expected->informative * n}));
            }
        }
}

// Every path gives the states of every column that a plain loop gives, on
// arbitrary bytes.
TEST(SiteProfile, EveryPathFindsTheStatesOfEveryColumn) {
    RandomBytes next_byte(777);
    for (const std::size_t length :
         {std::size_t{1}, std::size_t{31}, std::size_t{33}, std::size_t{63}, std::size_t{8200}}) {
        std::vector<std::string> rows(7, std::string(length, ' '));
        for (auto& r : rows)
            for (char& c : r) c = next_byte();
        for (const CountingPath path : paths()) {
            const SiteProfile p = profile(rows, path);
            ASSERT_TRUE(p.aligned());
            for (std::size_t i = 0; i < length; ++i) {
                int count[4] = {0, 0, 0, 0};
                for (const auto& r : rows) {
                    const char c = static_cast<char>(r[i] | 0x20);
                    if (c == 'a') ++count[0];
                    if (c == 'c') ++count[1];
                    if (c == 'g') ++count[2];
                    if (c == 't' || c == 'u') ++count[3];
                }
                unsigned expected = 0;
                for (int k = 0; k < 4; ++k)
                    expected |= (count[k] >= 1 ? 1u << k : 0u) | (count[k] >= 2 ? 16u << k : 0u);
                ASSERT_EQ(p.column(i), expected) << "length " << length << ", column " << i;
            }
        }
    }
}

// Sites added while counting give the profile of adding alone (byte by
// byte) and the counts of the byte counter, for sets of every size (none,
// one to eight bytes, more than eight), lengths around the vector steps and
// past the counters' blocks, and a row of another length (unaligned from
// there on).
TEST(SiteProfile, AddingWhileCountingGivesBothResults) {
    RandomBytes next_byte(4242);
    const std::vector<std::string> sets = {"",    "-",     "N-",     "N?-",      "N?-.",
                                           "N?-.~", "abcdefgh", "abcdefghi", std::string("N\0", 2)};
    for (const std::size_t length : {std::size_t{1}, std::size_t{32}, std::size_t{45}, std::size_t{8200}}) {
        std::vector<std::string> rows(5, std::string(length, ' '));
        for (auto& r : rows)
            for (char& c : r) c = next_byte();
        rows.push_back("");                        // left aside
        rows.push_back(std::string(length + 1, 'A'));  // unaligned
        for (const CountingPath path : paths())
            for (const std::string& set : sets) {
                const ByteCounter counter(set);
                SiteProfileBuilder counting(path), adding(CountingPath::Portable);
                for (const auto& r : rows) {
                    EXPECT_EQ(counting.add_counting(r, counter), counter.count_with_gc(r, CountingPath::Portable))
                        << "length " << length << ", set " << set;
                    adding.add(r);
                    // Before the unaligned row, and after it.
                    const SiteProfile a = SiteProfileBuilder(counting).finish(), b = SiteProfileBuilder(adding).finish();
                    ASSERT_EQ(a.aligned(), b.aligned());
                    EXPECT_EQ(a.counts(), b.counts());
                    if (a.aligned()) {
                        for (std::size_t i = 0; i < length; ++i)
                            ASSERT_EQ(a.column(i), b.column(i)) << "length " << length << ", column " << i;
                    }
                }
            }
    }
}

TEST(SiteProfile, MergedProfilesCountAsOneAlignment) {
    for (const CountingPath path : paths()) {
        // Each half alone has no informative site; together the last column is.
        const SiteProfile a = profile({"ACGT", "ACGA"}, path), b = profile({"ACCT", "ACGA"}, path);
        EXPECT_EQ(a.counts(), (SiteCounts{4, 1, 0}));
        const SiteProfile both = a.merged(b);
        ASSERT_TRUE(both.aligned());
        EXPECT_EQ(both.counts(), profile({"ACGT", "ACGA", "ACCT", "ACGA"}, path).counts());
        EXPECT_EQ(both.counts(), (SiteCounts{4, 2, 1}));
        EXPECT_FALSE(a.merged(profile({"ACG"}, path)).aligned());
        EXPECT_FALSE(a.merged(SiteProfile()).aligned());
    }
}

// The per-marker columns come after the existing ones, the totals after the
// existing totals; unaligned markers have empty cells and leave the totals
// empty.
TEST(GeneralInfoSites, PerMarkerColumnsAndTotals) {
    auto gene = [](const std::string& name, const std::vector<std::pair<std::string, std::string>>& pairs) {
        return make_gene(SequenceColumn::from_pairs(name, pairs));
    };
    OpGeneralInfo op;
    op.call(gene("m1", {{"A", "ACGT"}, {"B", "ACGT"}, {"C", "ACCA"}, {"D", "ACCA"}}));  // 4, 2, 2
    op.call(gene("m2", {{"A", "AAC-"}, {"B", "ACC-"}, {"C", "CACN"}, {"E", "CAC?"}}));  // 4, 2, 1
    op.call(gene("m3", {{"A", "NNNN"}, {"B", "----"}}));                                 // no rows: no marker

    const auto genes = op.table().by_gene(GeneInfo());
    const std::vector<std::string> added = {"Alignment length", "Variable sites", "Variable sites (%)",
                                            "Parsimony-informative sites", "Parsimony-informative sites (%)"};
    ASSERT_EQ(genes.columns.size(), 13u);
    EXPECT_EQ(genes.columns[7], "Padded to start with 1st codon position");
    EXPECT_EQ(std::vector<std::string>(genes.columns.begin() + 8, genes.columns.end()), added);
    ASSERT_EQ(genes.rows.size(), 2u);
    EXPECT_EQ(whole(genes.at("m1", "Alignment length")), 4);
    EXPECT_EQ(whole(genes.at("m1", "Parsimony-informative sites")), 2);
    EXPECT_DOUBLE_EQ(fraction(genes.at("m1", "Parsimony-informative sites (%)")), 50);
    EXPECT_EQ(whole(genes.at("m2", "Variable sites")), 2);
    EXPECT_EQ(whole(genes.at("m2", "Parsimony-informative sites")), 1);
    EXPECT_DOUBLE_EQ(fraction(genes.at("m2", "Variable sites (%)")), 50);

    auto totals = op.table().total_data();
    ASSERT_EQ(totals.size(), 19u);
    EXPECT_EQ(totals[13].first, "Average number of samples per marker");
    EXPECT_EQ(whole(named(totals, "Total alignment length")), 8);
    EXPECT_EQ(whole(named(totals, "Variable sites")), 4);
    EXPECT_DOUBLE_EQ(fraction(named(totals, "Variable sites (%)")), 50);
    EXPECT_EQ(whole(named(totals, "Parsimony-informative sites")), 3);
    EXPECT_DOUBLE_EQ(fraction(named(totals, "Parsimony-informative sites (%)")), 37.5);

    // m2 read again from a second input, with sample F: its sites are those
    // of all its sequences together (the last column gets a second C).
    op.call(gene("m2", {{"F", "CACC"}}));
    EXPECT_EQ(whole(op.table().by_gene(GeneInfo()).at("m2", "Variable sites")), 2);
    EXPECT_EQ(whole(named(op.table().total_data(), "Variable sites")), 4);

    // An unaligned marker: empty cells, and no total of the sites.
    op.call(gene("m4", {{"A", "ACGT"}, {"B", "AC"}}));
    const auto with_unaligned = op.table().by_gene(GeneInfo());
    for (const auto& column : added)
        EXPECT_TRUE(std::holds_alternative<std::monostate>(with_unaligned.at("m4", column))) << column;
    EXPECT_EQ(whole(with_unaligned.at("m1", "Alignment length")), 4);
    totals = op.table().total_data();
    ASSERT_EQ(totals.size(), 19u);
    for (std::size_t i = 14; i < 19; ++i)
        EXPECT_TRUE(std::holds_alternative<std::monostate>(totals[i].second)) << totals[i].first;

    // A marker that fails (a sample named twice) leaves no sites behind.
    EXPECT_THROW(op.call(gene("d", {{"A", "ACGTACGT"}, {"A", "ACGTACGA"}})), KeyError);
    op.call(gene("m5", {{"A", "AC"}, {"B", "AG"}}));
    EXPECT_EQ(whole(op.table().by_gene(GeneInfo()).at("m5", "Alignment length")), 2);
    EXPECT_EQ(whole(op.table().by_gene(GeneInfo()).at("m5", "Variable sites")), 1);

    // Copies and sums keep the sites.
    GeneralInfo copy = op.table();
    EXPECT_EQ(whole(copy.by_gene(GeneInfo()).at("m1", "Variable sites")), 2);
    GeneralInfo sum;
    sum += op.table();
    EXPECT_EQ(whole(sum.by_gene(GeneInfo()).at("m2", "Alignment length")), 4);
}
