#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/gene_data_frame.hpp"
#include "library/formats/tab.hpp"
#include "support/files.hpp"

using namespace seqloom;
namespace tab = seqloom::formats::tab;
namespace fs = std::filesystem;

namespace {

const fs::path kData = fs::path(SEQLOOM_TEST_DATA) / "formats" / "tab";

using seqloom::test::read_file;
using seqloom::test::TempFolder;

// "key|key: sequence" per entry, absent key values shown as "~".
std::vector<std::string> entries(const GeneSeries& gene) {
    std::vector<std::string> out;
    const auto& column = *gene.series;
    for (std::size_t i = 0; i < column.size(); ++i) {
        std::string key;
        for (const auto& v : column.key(i)) key += (key.empty() ? "" : "|") + (v ? *v : "~");
        out.push_back(key + ": " + std::string(column.sequence(i)));
    }
    return out;
}

std::vector<std::string> levels(const GeneSeries& gene) {
    std::vector<std::string> out;
    for (const auto& l : gene.series->levels()) out.push_back(l ? *l : "~");
    return out;
}

GenePtr gene(const std::string& name, std::vector<std::pair<std::string, std::string>> pairs) {
    return make_gene(SequenceColumn::from_pairs(name, pairs));
}

}  // namespace

TEST(TabParse, QuotingLineEndsAndPlainFields) {
    struct Case {
        std::string text;
        std::vector<std::string> header;
        std::vector<std::vector<std::string>> rows;
    };
    const std::vector<Case> cases = {
        // quoted tab, doubled quote, line ends inside quotes read as "\n"
        {"a\tb\n\"x\ty\"\t\"say \"\"hi\"\"\"\n\"l1\r\nl2\rl3\"\tz\n",
         {"a", "b"},
         {{"x\ty", "say \"hi\""}, {"l1\nl2\nl3", "z"}}},
        // text after a closing quote stays in the field; a quote inside a field is plain
        {"a\tb\n\"ab\"cd\tx\"y\n", {"a", "b"}, {{"abcd", "x\"y"}}},
        // quoted fields far apart, after plain quotes, tabs and line ends
        {"a\tb\nx\"1\t2\n3\t\"q\tq\"\n4\t5\n\"r\r\"\t\"\"\"\"\n",
         {"a", "b"},
         {{"x\"1", "2"}, {"3", "q\tq"}, {"4", "5"}, {"r\n", "\""}}},
        // empty lines skipped, no trimming, NA is text, every line end, no final line end
        {"a\tb\r\n\r\n NA \tnan\r\rNULL\t\"\"", {"a", "b"}, {{" NA ", "nan"}, {"NULL", ""}}},
        // a byte-order mark does not become part of the first name; other bytes are kept
        {"\xEF\xBB\xBFseqid\tsequence_A\n\xff\xfe\tAC\n", {"seqid", "sequence_A"}, {{"\xff\xfe", "AC"}}},
        // short rows are padded with empty fields
        {"a\tb\tc\nx\n", {"a", "b", "c"}, {{"x", "", ""}}},
        // repeated names are made unique, also against names already present
        {"X\tX\tX.1\tX\n", {"X", "X.1", "X.1.1", "X.2"}, {}},
    };
    for (const auto& c : cases) {
        const tab::Table t = tab::parse_table(c.text, "t.tsv");
        EXPECT_EQ(t.header, c.header) << c.text;
        EXPECT_EQ(t.rows, c.rows) << c.text;
    }
}

TEST(TabParse, ErrorsNameTheFileAndLine) {
    struct Case {
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"", "The tab file has no header line (bad.tsv)"},
        {"\n\n", "The tab file has no header line (bad.tsv)"},
        // the multi-line quoted field counts its lines; the row starts on line 4
        {"a\tb\n\"1\n2\"\tx\nok\n\ty\tz\n", "The row has 3 fields, the header only 2 (bad.tsv, line 5)"},
        {"a\tb\nx\t\"open\n\nnever closed\n", "Unclosed quoted field (bad.tsv, line 2)"},
    };
    for (const auto& c : cases) {
        try {
            tab::parse_table(c.text, "bad.tsv");
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const tab::TabFormatError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            EXPECT_EQ(e.source_path(), "bad.tsv");
        }
    }
    EXPECT_THROW(tab::stream_from_text("sequence_A\tsequence_B\nAC\tGT\n", "t.tsv"), tab::TabFormatError);
}

TEST(TabRead, KeyColumnsAnywhereAndPrefixRemovedOnce) {
    GeneStream stream = tab::stream_from_path(kData / "key_between_markers.tsv");
    const auto genes = stream.collect();
    ASSERT_EQ(genes.size(), 2u);
    EXPECT_EQ(genes[0]->name(), "COI");
    EXPECT_EQ(genes[1]->name(), "sequence_16S");
    for (const auto& g : genes) {
        EXPECT_EQ(levels(*g), (std::vector<std::string>{"seqid", "voucher"}));
        EXPECT_EQ(g->missing, "Nn?");
        EXPECT_EQ(g->gap, "-");
        EXPECT_EQ(to_int(g->reading_frame), 0);
    }
    EXPECT_EQ(entries(*genes[0]), (std::vector<std::string>{"A1|V1: ACGT", "B2|V2: ", "C3|V3: AC-T"}));
    EXPECT_EQ(entries(*genes[1]), (std::vector<std::string>{"A1|V1: GG", "B2|V2: NA", "C3|V3: "}));

    const GeneDataFrame frame = tab::dataframe_from_path(kData / "key_between_markers.tsv");
    EXPECT_EQ(frame.genes(), (std::vector<std::string>{"COI", "sequence_16S"}));
    EXPECT_EQ(entries(*frame["sequence_16S"]), entries(*genes[1]));
}

TEST(TabRead, RepeatedMarkerHeadersAndRepeatedSamples) {
    const std::string text = "seqid\tsequence_COI\tsequence_COI\nA\tAC\tGT\nA\tCC\tTT\n";
    auto genes = tab::stream_from_text(text, "t.tsv").collect();
    ASSERT_EQ(genes.size(), 2u);
    EXPECT_EQ(genes[0]->name(), "COI");
    EXPECT_EQ(genes[1]->name(), "COI.1");
    // Left to the readers' validity filter, which names the marker.
    EXPECT_TRUE(genes[0]->series->has_duplicate_keys());
    // A table cannot hold a sample twice.
    try {
        tab::dataframe_from_text(text, "t.tsv");
        ADD_FAILURE() << "no error";
    } catch (const tab::TabFormatError& e) {
        EXPECT_EQ(std::string(e.what()), "Duplicate sample 'A' (t.tsv, line 3)");
    }
}

TEST(TabWrite, LayoutQuotingAndMissingSamples) {
    auto coi = make_gene(SequenceColumn("COI", {std::string("seqid"), std::string("voucher")},
                                        {{std::string("A"), std::string("V1")}, {std::string("B"), std::nullopt}},
                                        {Cell("ACGT"), Cell("AC\"T")}));
    auto s16 = make_gene(SequenceColumn("16S", {std::string("seqid"), std::string("voucher")},
                                        {{std::string("A"), std::string("V1")}}, {Cell("G\tG")}));
    TempFolder dir;
    tab::stream_to_path(GeneStream::from_genes({coi, s16}), dir / "out.tsv");
    EXPECT_EQ(read_file(dir / "out.tsv"),
              "seqid\tvoucher\tsequence_COI\tsequence_16S\n"
              "A\tV1\tACGT\t\"G\tG\"\n"
              "B\t\t\"AC\"\"T\"\t\n");

    // An empty prefix writes bare names, which the default prefix then reads as keys.
    const std::string bare = tab::stream_to_text(GeneStream::from_genes({gene("COI", {{"A", "AC"}})}), "");
    EXPECT_EQ(bare, "seqid\tCOI\nA\tAC\n");
    EXPECT_EQ(tab::stream_from_text(bare, "bare.tsv").len(), 0u);

    // A first name that itself starts with a byte-order mark keeps it through quotes.
    auto bom = make_gene(SequenceColumn::from_pairs("COI", {{"A", "AC"}}, "\xEF\xBB\xBFid"));
    const std::string quoted = tab::stream_to_text(GeneStream::from_genes({bom}));
    EXPECT_EQ(quoted, "\"\xEF\xBB\xBFid\"\tsequence_COI\nA\tAC\n");
    EXPECT_EQ(tab::parse_table(quoted, "bom.tsv").header[0], "\xEF\xBB\xBFid");
}

TEST(TabWrite, RoundTripKeepsLevelsNamesCellsAndBytes) {
    auto key = [](const char* a, const char* b, const char* c) {
        return SampleKey{std::string(a), std::string(b), std::string(c)};
    };
    const KeyLevels lv{std::string("seqid"), std::string("voucher"), std::string("species")};
    auto coi = make_gene(SequenceColumn("COI", lv, {key("A", "V1", "Homo sapiens"), key("B", "V\xff", "Pan\nx")},
                                        {Cell("ACGT"), Cell("\"AC")}));
    auto s16 = make_gene(SequenceColumn("16S", lv, {key("A", "V1", "Homo sapiens"), key("B", "V\xff", "Pan\nx")},
                                        {Cell(""), Cell("GG")}));
    TempFolder dir;
    tab::stream_to_path(GeneStream::from_genes({coi, s16}), dir / "rt.tsv");
    const std::string first = read_file(dir / "rt.tsv");
    auto genes = tab::stream_from_path(dir / "rt.tsv").collect();
    ASSERT_EQ(genes.size(), 2u);
    EXPECT_EQ(genes[0]->name(), "COI");
    EXPECT_EQ(genes[1]->name(), "16S");
    EXPECT_EQ(levels(*genes[0]), (std::vector<std::string>{"seqid", "voucher", "species"}));
    EXPECT_EQ(entries(*genes[0]), entries(*coi));
    EXPECT_EQ(entries(*genes[1]), entries(*s16));
    // Written again, the file is the same byte for byte.
    tab::stream_to_path(GeneStream::from_genes(genes), dir / "rt2.tsv");
    EXPECT_EQ(read_file(dir / "rt2.tsv"), first);
}

TEST(TabWrite, FailedJoinWritesNothing) {
    auto a = gene("COI", {{"A", "AC"}});
    auto b = gene("COI", {{"A", "GT"}});  // same sample twice: the join fails
    TempFolder dir;
    EXPECT_THROW(tab::stream_to_path(GeneStream::from_genes({a, b}), dir / "x.tsv"), BadGeneJoin);
    EXPECT_FALSE(fs::exists(dir / "x.tsv"));
}
