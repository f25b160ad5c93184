// Files are read whole and their sequences moved together in place; text at
// hand goes through separate storage. Both must give the same markers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "format_test_support.hpp"
#include "library/formats/ali.hpp"
#include "library/formats/fasta.hpp"
#include "library/formats/phylip.hpp"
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

}  // namespace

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
        {&fasta::gene_from_lines, &fasta::gene_from_path, ">A\nAC\r\nGT\rTT\n\n>B\n  N N \n>A\nGG\n>C\n"},
        {&fasta::gene_from_lines, &fasta::gene_from_path, ">big\n" + long_wrapped + ">next\nAC\n"},
        // Names much longer than their sequences, which move left over them.
        {&phylip::gene_from_lines, &phylip::gene_from_path,
         "3 2\n" + std::string(500, 'x') + " AC\n   a very long name with spaces  GT \r\nB\tC TT\n"},
        // A last line without a line end, in both PHYLIP paths.
        {&phylip::gene_from_lines, &phylip::gene_from_path, "2 2\nA AC\nGorilla GT"},
        {&phylip::gene_from_lines, &phylip::gene_from_path, "2 4\nA AC\nGorilla GT\nAC\nGT"},
        {&ali::gene_from_lines, &ali::gene_from_path, "#c\n>A@t\nACNN\nIGNORED\n#d\n>B@u\r\nAC--\n>A@t\nGG\n"},
    };
    TempFolder dir;
    int n = 0;
    for (const auto& c : cases) {
        const auto path = dir.write("case" + std::to_string(n++) + ".txt", c.text);
        LineReader lines(c.text, "memory");
        EXPECT_EQ(entries_of(*c.from_path(path)), entries_of(*c.from_lines(lines, "M"))) << c.text.substr(0, 60);
    }
}
