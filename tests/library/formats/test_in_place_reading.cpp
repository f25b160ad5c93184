// Files are read whole and their sequences moved together in place; text at
// hand goes through separate storage. Both must give the same markers. Bytes
// counted while the lines are split must be those a plain count finds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "format_test_support.hpp"
#include "library/formats/ali.hpp"
#include "library/formats/fasta.hpp"
#include "library/formats/phylip.hpp"
#include "library/formats/record_builder.hpp"
#include "library/formats/text_io.hpp"

using namespace seqloom;
using namespace seqloom::formats;
using seqloom::test::TempFolder;

namespace {

// Hands out `text` in pieces of `piece` bytes and claims `hint` as its size.
class PiecewiseSource : public ByteSource {
public:
    PiecewiseSource(std::string text, std::size_t piece, std::optional<std::uint64_t> hint)
        : ByteSource("pieces"), text_(std::move(text)), piece_(piece), hint_(hint) {}
    std::size_t read(char* buffer, std::size_t size) override {
        const std::size_t n = std::min({size, piece_, text_.size() - at_});
        std::memcpy(buffer, text_.data() + at_, n);
        at_ += n;
        return n;
    }
    std::optional<std::uint64_t> size_hint() const override { return hint_; }

private:
    std::string text_;
    std::size_t piece_;
    std::optional<std::uint64_t> hint_;
    std::size_t at_ = 0;
};

std::vector<std::pair<std::string, std::string>> entries_of(const GeneSeries& gene) {
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t i = 0; i < gene.series->size(); ++i)
        out.emplace_back(join_key(gene.series->key(i), "@"), std::string(gene.series->sequence(i)));
    return out;
}

// The members of the usual absent symbols in `text`, byte by byte.
std::size_t absent_in(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return std::string_view("Nn?-").find(c) != std::string_view::npos; }));
}

// A reader over `text` in blocks of 4 KiB (its buffer is sized by the
// source's claim of 10 bytes).
std::unique_ptr<LineReader> reader_in_blocks(const std::string& text) {
    return std::make_unique<LineReader>(std::make_unique<PiecewiseSource>(text, 1000, 10));
}

}  // namespace

TEST(LineReader, CountsWhileSplittingAsAPlainCountDoes) {
    // Random texts of sequence symbols and line ends of every kind, with runs
    // that cross the 64-byte steps and the 4 KiB blocks; the lines are taken
    // by next_counting and next() in turn, at random.
    EXPECT_FALSE(CountedBytes("").usable());
    EXPECT_FALSE(CountedBytes("abcdefghi").usable());
    LineReader unusable("ab\nc", "memory");
    std::size_t none = 9;
    EXPECT_EQ(unusable.next_counting(CountedBytes("abcdefghi"), none), "ab");
    EXPECT_EQ(none, 0u);  // counts nothing
    const CountedBytes counted("Nn?--N");
    ASSERT_TRUE(counted.usable());
    EXPECT_EQ(counted.members(), "Nn?-");
    std::mt19937 random(7);
    const std::string symbols = "ACGTNn?->\r\n";
    for (int round = 0; round < 40; ++round) {
        std::string text;
        const std::size_t size = random() % 20000;
        while (text.size() < size) text.append(random() % 4 ? 1 : random() % 300, symbols[random() % symbols.size()]);
        std::vector<std::string> lines;
        LineReader plain(text, "memory");
        while (const auto line = plain.next()) lines.emplace_back(*line);
        LineReader whole(text, "memory");
        const auto blocks = reader_in_blocks(text);
        for (LineReader* reader : {&whole, blocks.get()}) {
            std::size_t n = 0;
            for (;; ++n) {
                std::size_t count = 0;
                const bool counting = random() % 4 != 0;
                const auto line = counting ? reader->next_counting(counted, count) : reader->next();
                if (!line) break;
                ASSERT_LT(n, lines.size()) << "round " << round;
                ASSERT_EQ(*line, lines[n]) << "round " << round << ", line " << n;
                if (counting) {
                    EXPECT_EQ(count, absent_in(*line)) << "round " << round << ", line " << n;
                }
                EXPECT_EQ(reader->line_number(), n + 1);
            }
            EXPECT_EQ(n, lines.size()) << "round " << round;
        }
    }
}

TEST(RecordCounting, FastaCountsEachRecordAsItReads) {
    std::string wrapped;
    for (int i = 0; i < 300; ++i) wrapped += std::string(61, "ACGTN-n?"[i % 8]) + (i % 3 ? "\r\n" : "\n");
    // Blank lines, lone CRs and stripped line ends add nothing.
    const std::string text = ">A\nNNAC\r\nG-T\rTT?\n\n>B\n  N n \t\n>A2\nGG-\n>C\n>D\n" + wrapped + ">E\nn";
    TempFolder dir;
    const auto path = dir.write("m.fas", text);
    const auto expect_counted = [](const RecordCounting& counting, const GeneSeries& gene) {
        const std::vector<std::size_t>* counts = counting.counts_of(*gene.series);
        ASSERT_NE(counts, nullptr);
        ASSERT_EQ(counts->size(), 6u);
        for (std::size_t i = 0; i < counts->size(); ++i)
            EXPECT_EQ((*counts)[i], absent_in(gene.series->sequence(i))) << "row " << i;
    };
    {
        RecordCounting counting("Nn?-");
        ASSERT_EQ(RecordCounting::active(), &counting);
        const GenePtr in_place = fasta::gene_from_path(path);
        expect_counted(counting, *in_place);
        // The counts are those of the column last parsed, of no other.
        const GenePtr in_blocks = fasta::gene_from_lines(*reader_in_blocks(text), "m");
        expect_counted(counting, *in_blocks);
        EXPECT_EQ(counting.counts_of(*in_place->series), nullptr);
        EXPECT_EQ(entries_of(*in_place), entries_of(*in_blocks));
    }
    EXPECT_EQ(RecordCounting::active(), nullptr);
    // White space could be stripped from a line's end: such a set counts nothing.
    RecordCounting blank("N ");
    EXPECT_EQ(RecordCounting::active(), nullptr);
    const GenePtr gene = fasta::gene_from_path(path);
    EXPECT_EQ(blank.counts_of(*gene->series), nullptr);
}

TEST(ReadAll, WhateverTheSourceClaims) {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += static_cast<char>('A' + i % 26);
    for (std::optional<std::uint64_t> hint :
         {std::optional<std::uint64_t>(), std::optional<std::uint64_t>(3), std::optional<std::uint64_t>(3000),
          std::optional<std::uint64_t>(std::uint64_t{1} << 63)}) {
        PiecewiseSource source(text, 7, hint);
        const SharedText all = read_all(source);
        EXPECT_EQ(std::string(all.data.get(), all.size), text);
    }
}

TEST(InPlaceReading, FilesReadAsTextAtHand) {
    std::string long_wrapped;
    for (int i = 0; i < 2000; ++i) long_wrapped += std::string(59, "ACGT"[i % 4]) + (i % 3 ? "\r\n" : " \t\n");
    struct Case {
        GenePtr (*from_lines)(LineReader&, std::string);
        GenePtr (*from_path)(const PathLike&);
        std::string text;
    };
    const std::vector<Case> cases = {
        {&fasta::gene_from_lines, &fasta::gene_from_path, ">A\nAC\r\nGT\rTT\n\n>B\n  N N \n>A2\nGG\n>C\n"},
        {&fasta::gene_from_lines, &fasta::gene_from_path, ">big\n" + long_wrapped + ">next\nAC\n"},
        // Names much longer than their sequences, which move left over them.
        {&phylip::gene_from_lines, &phylip::gene_from_path,
         "3 2\n" + std::string(500, 'x') + " AC\n   a very long name with spaces  GT \r\nB\tC TT\n"},
        // A last line without a line end, in both PHYLIP paths.
        {&phylip::gene_from_lines, &phylip::gene_from_path, "2 2\nA AC\nGorilla GT"},
        {&phylip::gene_from_lines, &phylip::gene_from_path, "2 4\nA AC\nGorilla GT\nAC\nGT"},
        {&ali::gene_from_lines, &ali::gene_from_path, "#c\n>A@t\nACNN\nIGNORED\n#d\n>B@u\r\nAC--\n>A@u\nGG\n"},
    };
    TempFolder dir;
    int n = 0;
    for (const auto& c : cases) {
        const auto path = dir.write("case" + std::to_string(n++) + ".txt", c.text);
        LineReader lines(c.text, "memory");
        EXPECT_EQ(entries_of(*c.from_path(path)), entries_of(*c.from_lines(lines, "M"))) << c.text.substr(0, 60);
    }
}
