// FASTA, PHYLIP and ALI: reading and writing single-marker files.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "format_test_support.hpp"
#include "library/formats/ali.hpp"
#include "library/formats/fasta.hpp"
#include "library/formats/format_errors.hpp"
#include "library/formats/gene_io.hpp"
#include "library/formats/nexus_error.hpp"
#include "library/formats/phylip.hpp"
#include "library/formats/tab.hpp"
#include "library/formats/warning_log.hpp"

using namespace seqloom;
using namespace seqloom::formats;
using seqloom::test::fixture;
using seqloom::test::read_file;
using seqloom::test::TempFolder;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// (joined key, sequence) of every entry, in order.
Entries entries_of(const GeneSeries& gene) {
    // Levels are joined with "@" here, so an ALI key of Homo and x1 reads "Homo@x1". Names and
    // sequences are copied, so the result may outlive the gene.
    Entries out;
    const SequenceColumn& column = *gene.series;
    for (std::size_t i = 0; i < column.size(); ++i)
        out.emplace_back(join_key(column.key(i), "@"), std::string(column.sequence(i)));
    return out;
}

// Reads a text in memory with the reader passed in. The marker is always named M and the source
// memory.txt, which is the name the expected error messages carry.
GenePtr read_text(GenePtr (*from_lines)(LineReader&, std::string), std::string text) {
    LineReader lines(std::move(text), "memory.txt");
    return from_lines(lines, "M");
}

// Keys and sequences belong together by index; each key needs one value for each level.
GenePtr gene_with_levels(KeyLevels levels, std::vector<SampleKey> keys, std::vector<std::string> sequences) {
    std::vector<Cell> cells;
    for (const auto& s : sequences) cells.emplace_back(s);
    return make_gene(SequenceColumn("M", std::move(levels), std::move(keys), std::move(cells)));
}

// Gives every sample a key of the single level seqid, in the order of the entries. The marker's
// name is M, which matters where a test compares names after reading a file back.
GenePtr simple_gene(const Entries& entries) {
    std::vector<SampleKey> keys;
    std::vector<std::string> sequences;
    for (const auto& [k, s] : entries) {
        keys.push_back(make_key(k));
        sequences.push_back(s);
    }
    return gene_with_levels({std::string("seqid")}, std::move(keys), std::move(sequences));
}

}  // namespace

TEST(Fasta, ReadsRecordsUnwrappedWithAnyLineEnd) {
    const auto gene = fasta::gene_from_path(fixture("wrapped_crlf.fas"));
    // 13 times ten letters, 130 in all: neither the wrapping nor the CR LF of the fixture may
    // leave a trace in the sequence.
    const std::string seq = [] {
        std::string s;
        for (int i = 0; i < 13; ++i) s += "ACGTTGCAAC";
        return s;
    }();
    EXPECT_EQ(gene->name(), "wrapped_crlf");
    EXPECT_EQ(entries_of(*gene), (Entries{{"A1", seq}, {"B2", seq}}));
    EXPECT_EQ(gene->series->levels(), KeyLevels{std::string("seqid")});
    EXPECT_EQ(gene->missing, "Nn?");
    EXPECT_EQ(gene->gap, "-");
}

TEST(Fasta, NameAndLineRules) {
    struct Case {
        std::string text;
        Entries entries;
    };
    // White space is cut only at a line's end: " ACG T" keeps its leading and inner spaces as part
    // of the sequence. C2 A0 is a no-break space and E3 80 80 an ideographic space, both removed,
    // while FF and FE are not valid UTF-8 and must pass through unchanged.
    const std::vector<Case> cases = {
        // Lines before the first header are skipped; blank lines too.
        {"junk\n\n>A1\nAC\n\n  \nGT\n", {{"A1", "ACGT"}}},
        // Header names keep leading spaces and inner spaces, lose trailing white space.
        {"> A1 sample \t\n ACG T \n", {{" A1 sample", " ACG T"}}},
        // A header without sequence lines; an empty name.
        {">A1\n>\nAC", {{"A1", ""}, {"", "AC"}}},
        // Unicode spaces at a line's end are white space; other bytes are kept.
        {">A1\xC2\xA0\nAC\xE3\x80\x80\n>B\xff\nG\xfe\n", {{"A1", "AC"}, {"B\xff", "G\xfe"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(entries_of(*read_text(&fasta::gene_from_lines, c.text)), c.entries) << c.text;
}

// Downstream programs refuse a marker that names a sample twice, and which
// of the two sequences was meant cannot be told: the file is refused, with
// the sample and both lines.
TEST(GeneFormats, ASampleNamedTwiceIsRefused) {
    struct Case {
        GenePtr (*read)(LineReader&, std::string);
        std::string text, message;
    };
    const std::vector<Case> cases = {
        {&fasta::gene_from_lines, ">a\nACGTACGT\n>b\nACGTACGA\n>a\nTTTTACGT\n",
         "sample \"a\" is named twice, on lines 1 and 5; a marker file names each sample once (memory.txt, line 5)"},
        {&ali::gene_from_lines, ">A@t\nAA\n>B@t\nCC\n>A@t\nGG\n",
         "sample \"A@t\" is named twice, on lines 1 and 5; a marker file names each sample once (memory.txt, line 5)"},
        {&phylip::gene_from_lines, "3 2\nA AC\nB GT\nA TT\n",
         "sample \"A\" is named twice, on lines 2 and 4; a marker file names each sample once (memory.txt, line 4)"},
        {&phylip::gene_from_lines, "2 4\nA   AC\nA   GT\n\nAC\nGT\n",
         "sample \"A\" is named twice; a marker file names each sample once (memory.txt)"},
    };
    for (const auto& c : cases) {
        try {
            read_text(c.read, c.text);
            ADD_FAILURE() << c.text;
        } catch (const ParseError& e) {
            EXPECT_EQ(e.what(), c.message) << c.text;
        }
    }
    // A name over 64 KiB is refused: a damaged file, or a sequence on the
    // name's line.
    const std::string long_name(std::size_t{64} << 10, 'x');
    // 64 << 10 is 65,536 bytes, the longest name still accepted; the \">\" is not counted. The
    // next case adds one letter and is refused at 65,537.
    EXPECT_EQ(read_text(&fasta::gene_from_lines, ">" + long_name + "\nAC\n")->series->key(0), make_key(long_name));
    for (auto read : {&fasta::gene_from_lines, &ali::gene_from_lines}) {
        try {
            read_text(read, ">a\nAC\n>" + long_name + "y\nAC\n");
            ADD_FAILURE();
        } catch (const ParseError& e) {
            EXPECT_EQ(std::string(e.what()), "a sample name of 65537 bytes; names over 64 KiB are refused (is the "
                                             "file damaged, or a sequence on the name's line?) (memory.txt, line 3)");
        }
    }
    // The same name with another ALI tag is another sample.
    EXPECT_EQ(read_text(&ali::gene_from_lines, ">A@t\nAA\n>A@u\nCC\n")->series->size(), 2u);
}

// Every reader's error kind places its reason the same way, and carries its
// file as the source that callers go by (so that none names the file twice).
TEST(PositionedErrors, OneMessageAndSourceForEveryReader) {
    struct Case {
        std::string file;
        std::size_t line;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"coi.phy", 3, "bad (coi.phy, line 3)"},
        {"coi.phy", 0, "bad (coi.phy)"},
        {"", 7, "bad"},  // text in memory without a name
    };
    // what() is put together from the parts, but the parts stay as given: with no file name the
    // message is just "bad", while line() still returns 7. A line of 0 means that no line is
    // known.
    const auto check = [](const PositionedError& e, const Case& c, const char* kind) {
        EXPECT_EQ(std::string(e.what()), c.message);
        EXPECT_EQ(e.reason(), "bad");
        EXPECT_EQ(e.source_path(), c.file);
        EXPECT_EQ(e.line(), c.line);
        EXPECT_STREQ(e.type_name(), kind);
    };
    for (const Case& c : cases) {
        // All three kinds go through the same check by reference to their base class, so
        // type_name() must still give the name of the actual kind.
        check(ParseError("bad", c.file, c.line), c, "ParseError");
        check(nexus::NexusError("bad", c.file, c.line), c, "NexusError");
        check(tab::TabFormatError("bad", c.file, c.line), c, "TabFormatError");
    }
}

TEST(Fasta, WithoutHeaderFailsNamingTheFile) {
    TempFolder dir;
    // Lines before the first header are skipped, so a text without any header would otherwise look
    // like an empty marker. No single line is at fault, and the message names only the file.
    const auto path = dir.write("COI.fas", "ACGT\nACGT\n");
    try {
        fasta::gene_from_path(path);
        FAIL();
    } catch (const ParseError& e) {
        EXPECT_EQ(std::string(e.what()), "no line starts with \">\" (" + path.string() + ")");
    }
}

TEST(Fasta, WriteReadRoundTripKeepsEveryByte) {
    TempFolder dir;
    // Already laid out as the writer does it, one line for each sequence, so the output can be
    // compared byte for byte. It holds bytes that are not valid UTF-8 and a sample with an empty
    // sequence, which is written as an empty line.
    const std::string text = ">A1 x\xff\nAC\xfe-\n>B2\n\n>C\xc3\xa9\nNNNN\n";
    const auto in = dir.write("in.fas", text);
    const auto out = dir / "out.fas";
    fasta::gene_to_path(*fasta::gene_from_path(in), out);
    EXPECT_EQ(read_file(out), text);
}

TEST(GeneFormats, MarkerNameIsTheFileNameWithoutItsLastExtension) {
    // Only the last dot counts, and a dot at the very start or end begins no extension: ".hidden"
    // and "COI." stay whole.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"COI.fas", "COI"}, {"COI.aligned.fas", "COI.aligned"}, {"COI", "COI"}, {".hidden", ".hidden"},
        {"COI.", "COI."},
    };
    TempFolder dir;
    for (const auto& [file, marker] : cases) {
        EXPECT_EQ(stem_of(file), marker);
        // The reader must name the marker by the same rule as stem_of, even for a file with no
        // extension.
        EXPECT_EQ(fasta::gene_from_path(dir.write(file, ">A\nAC\n"))->name(), marker);
    }
}

TEST(Phylip, OneLinePerSampleSplitsAtTheLastSpace) {
    // The lines match the counts: names may hold spaces, tabs do not separate.
    const auto gene = read_text(&phylip::gene_from_lines,
                                "4 4\nHomo sapiens ACGT\n\n   \nPan  AC-T  \nA\tB C\tDT\nHomo erectus TTTT\r\n");
    // The third sample shows the rule: its only space stands between "A\\tB" and "C\\tDT", and the
    // sequence, tab included, has the 4 characters the counts ask for. Space around a name or
    // sequence is dropped, as with Pan, and blank lines do not count as samples.
    EXPECT_EQ(entries_of(*gene),
              (Entries{{"Homo sapiens", "ACGT"}, {"Pan", "AC-T"}, {"A\tB", "C\tDT"}, {"Homo erectus", "TTTT"}}));
    EXPECT_EQ(gene->missing, "Nn?");
    EXPECT_EQ(gene->gap, "-");
}

TEST(Phylip, StandardLayoutsFollowTheCounts) {
    struct Case {
        const char* what;
        std::string text;
        Entries entries;
    };
    // The counts decide between the layouts. Split at its blank, "Homo sapieACGT" would give a
    // sequence of 9 characters where 8 are promised, so the first ten characters are the name. The
    // name with accents has ten characters in 14 bytes; counting bytes would cut it in the wrong
    // place.
    const std::vector<Case> cases = {
        {"sequential, strict names, sequences in blocks of ten",
         "2 20\nN3289      --RNRSCRRD NTNGQDLQAA\nN1763      ------ISKD TTEERFLEVD\n",
         {{"N3289", "--RNRSCRRDNTNGQDLQAA"}, {"N1763", "------ISKDTTEERFLEVD"}}},
        {"sequential, relaxed names, sequences over several lines",
         " 2 8\nHomo_sapiens ACGT\nAC GT\nPan\tAC\n\nGT  AC GT\n",
         {{"Homo_sapiens", "ACGTACGT"}, {"Pan", "ACGTACGT"}}},
        {"interleaved", "2 8\nA  ACGT\nB  TT TT\n\nACGA\nTTTA\n", {{"A", "ACGTACGA"}, {"B", "TTTTTTTA"}}},
        {"interleaved, strict names holding blanks",
         "2 8\nHomo sapieACGT\nPan troglo ACGT\n\nAC-T\nACGA\n",
         {{"Homo sapie", "ACGTAC-T"}, {"Pan troglo", "ACGTACGA"}}},
        {"strict names of multi-byte letters count characters",
         "1 4\n\xc3\xa9t\xc3\xa9_\xc3\xa9t\xc3\xa9___ACGT\n", {{"\xc3\xa9t\xc3\xa9_\xc3\xa9t\xc3\xa9___", "ACGT"}}},
        {"the first of several data sets", "1 2\nA AC\n1 2\nA GT\n", {{"A", "AC"}}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> warnings;
        // Catches the warnings of this case only. The vector is declared first because the sink
        // refers to it and has to be gone before it.
        ScopedWarningSink sink([&](std::string_view m) { warnings.emplace_back(m); });
        EXPECT_EQ(entries_of(*read_text(&phylip::gene_from_lines, c.text)), c.entries) << c.what;
        // Picks out the case with several data sets by its result, one sample with the sequence
        // AC. A new case with that same result would be expected to warn as well.
        const bool several = c.entries.size() == 1 && c.entries[0].second == "AC";
        EXPECT_EQ(warnings, several ? std::vector<std::string>{"Only the first data set of memory.txt is read; "
                                                                "another one begins on line 3."}
                                    : std::vector<std::string>{})
            << c.what;
    }
}

TEST(Phylip, FilesThatDoNotMeetTheirCountsFailNamingFileAndLine) {
    struct Case {
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"3 4\nA ACGT\nB ACGT\n", "the first line promises 3 samples of 4 characters, but the file ends after 2 samples"
                                   " (COI.phy, line 3)"},
        {"2 4\nA ACGTA\nB ACGT\n", "the first line promises 2 samples of 4 characters, but sample 'A' has 5 characters"
                                    " by this line (COI.phy, line 2)"},
        {"1 4\nA ACGT\nB ACGT\n", "the first line promises 1 sample of 4 characters, but more lines follow its last"
                                   " sample (COI.phy, line 3)"},
        {"2 8\nA ACGT\nB ACGT\nACGT\n", "the first line promises 2 samples of 8 characters, but the file ends with 4"
                                         " characters of sample 'B' (COI.phy, line 4)"},
        // Without counts only the one-line rule is left.
        {"no counts\nA ACGT\n\nB\tACGT\n", "no space between sample name and sequence (COI.phy, line 4)"},
    };
    TempFolder dir;
    for (const auto& c : cases) {
        const auto path = dir.write("COI.phy", c.text);
        try {
            phylip::gene_from_path(path);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const ParseError& e) {
            // The table has the bare file name because the folder is known only at run time; 7 is
            // the length of that name.
            std::string expected = c.message;
            expected.replace(expected.find("COI.phy"), 7, path.string());
            EXPECT_EQ(std::string(e.what()), expected);
        }
    }
}

TEST(Phylip, WritesPaddedNamesAndRefusesUnevenLengths) {
    TempFolder dir;
    const auto out = dir / "out.phy";
    // "Pan" and the accented name have three characters each, so both are followed by seven blanks
    // of padding and the separating one. The accented name takes five bytes, and padding by bytes
    // would put its sequence two columns too far left.
    phylip::gene_to_path(*simple_gene({{"Homo sapiens", "ACGT"}, {"Pan", "AC-T"}, {"\xc3\xa9t\xc3\xa9", "ACGT"}}),
                         out);
    // Ten characters (code points, not bytes) and a space; longer names whole.
    EXPECT_EQ(read_file(out),
              "3 4\nHomo sapiens ACGT\nPan        AC-T\n\xc3\xa9t\xc3\xa9        ACGT\n");

    // A gene without samples is refused as well, though it has no uneven lengths. The check has to
    // come before the file is created, or a failed write would leave a partial file behind.
    for (const Entries& bad : {Entries{{"A", "ACGT"}, {"B", "AC"}}, Entries{}}) {
        const auto target = dir / "bad.phy";
        EXPECT_THROW(phylip::gene_to_path(*simple_gene(bad), target), WriteError);
        EXPECT_FALSE(std::filesystem::exists(target));  // nothing written
    }
}

TEST(Ali, HeadersTagsAndRecords) {
    struct Case {
        std::string text;
        Entries entries;  // key levels joined with "@"
        std::size_t levels;
    };
    // The first "@" parts name and tag; a further one is dropped from the tag, so "A@b@c" has the
    // tag "bc". Files whose names carry no tag get a single key level instead of a second, empty
    // one.
    const std::vector<Case> cases = {
        {"#c\n>Homo@x1\nAC\n>Pan@x2\nGT\n", {{"Homo@x1", "AC"}, {"Pan@x2", "GT"}}, 2},
        {">Homo\nAC\n>Pan\nGT\n", {{"Homo", "AC"}, {"Pan", "GT"}}, 1},
        {">A@b@c\nAC\n", {{"A@bc", "AC"}}, 2},
        {">A@\nAC\n", {{"A", "AC"}}, 1},  // an empty tag is no tag
        // Comments anywhere, only the first sequence line, blank lines skipped.
        {"x\n#c\n>A\n\n#d\nAC \nGG\n>B\nTT\n", {{"A", "AC"}, {"B", "TT"}}, 1},
        // Same key twice: the later sequence at the first position.
    };
    for (const auto& c : cases) {
        const auto gene = read_text(&ali::gene_from_lines, c.text);
        EXPECT_EQ(entries_of(*gene), c.entries) << c.text;
        EXPECT_EQ(gene->series->levels().size(), c.levels) << c.text;
        // ALI has its own symbols, unlike the "Nn?" and "-" of the other readers. The gene carries
        // them along, so code that counts or translates must ask the gene and not assume a dash.
        EXPECT_EQ(gene->missing, "?");
        EXPECT_EQ(gene->gap, "*");
    }
    EXPECT_EQ(read_text(&ali::gene_from_lines, ">A@t\nAC\n")->series->levels(),
              (KeyLevels{std::string("seqid"), std::string("ali_tag")}));
}

TEST(Ali, RecordWithoutSequenceFailsNamingTheHeaderLine) {
    const std::vector<std::pair<std::string, std::size_t>> cases = {
        {">A\nAC\n>B\n#c\n>C\nGT\n", 3}, {">A\nAC\n>B\n\n", 3}, {"#x\n#y\n", 0}};
    for (const auto& [text, line] : cases) {
        try {
            read_text(&ali::gene_from_lines, text);
            ADD_FAILURE() << text;
        } catch (const ParseError& e) {
            EXPECT_EQ(e.line(), line) << text;
            EXPECT_NE(std::string(e.what()).find("memory.txt"), std::string::npos);
        }
    }
}

TEST(Ali, WritesHeaderCommentsAndTranslatedSequences) {
    TempFolder dir;
    const auto out = dir / "out.ali";
    // Two of the eight characters are N, which gives 25.0 percent; gaps are not counted as
    // missing. The writer turns N into "?" and "-" into "*" and leaves the other letters alone.
    ali::gene_to_path(*simple_gene({{"A", "ACNN"}, {"B", "AC--"}}), out);
    EXPECT_EQ(read_file(out),
              "#Number of positions: 4\n#Number of OTUs: 2\n#Percent of ?: 25.0\n#\n>A\nAC??\n>B\nAC**\n");

    // Uneven lengths, sequences of no length and a gene without samples are all refused before a
    // file appears.
    for (const Entries& bad : {Entries{{"A", "AC"}, {"B", "A"}}, Entries{{"A", ""}, {"B", ""}}, Entries{}}) {
        const auto target = dir / "bad.ali";
        EXPECT_THROW(ali::gene_to_path(*simple_gene(bad), target), WriteError);
        EXPECT_FALSE(std::filesystem::exists(target));
    }
}

TEST(Ali, PercentIsTheShortestRoundTripDecimal) {
    // Whole values keep their ".0", and 0.0001 is still written out while 5e-05 is not. The
    // exponent has at least two digits, and a large one carries its sign, as in 1e+16.
    const std::vector<std::pair<double, std::string>> cases = {
        {0.0, "0.0"}, {12.5, "12.5"}, {100.0, "100.0"}, {1.0 / 3 * 100, "33.33333333333333"},
        {5e-05, "5e-05"}, {1.5e-07, "1.5e-07"}, {0.0001, "0.0001"}, {1e16, "1e+16"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(ali::shortest_decimal(value), text);
}

TEST(GeneFormats, MultiLevelKeysBecomeJoinedNames) {
    // The second sample has no voucher: its name must come out as "B2", without a separator left
    // at the end. In files the levels are joined with "_", not with the "@" that entries_of uses.
    const auto gene = gene_with_levels({std::string("seqid"), std::string("voucher")},
                                       {SampleKey{std::string("A1"), std::string("V12")},
                                        SampleKey{std::string("B2"), std::nullopt}},
                                       {"ACGT", "ACGT"});
    TempFolder dir;
    fasta::gene_to_path(*gene, dir / "m.fas");
    phylip::gene_to_path(*gene, dir / "m.phy");
    ali::gene_to_path(*gene, dir / "m.ali");
    EXPECT_EQ(read_file(dir / "m.fas"), ">A1_V12\nACGT\n>B2\nACGT\n");
    EXPECT_EQ(read_file(dir / "m.phy"), "2 4\nA1_V12     ACGT\nB2         ACGT\n");
    // The ALI file begins with comment lines that are not of interest here, so only the records
    // are looked for, from the line end before the first header.
    EXPECT_NE(read_file(dir / "m.ali").find("\n>A1_V12\nACGT\n>B2\nACGT\n"), std::string::npos);
}

TEST(GeneFormats, EachModuleReadsBackWhatItWrites) {
    TempFolder dir;
    // Both sequences have five characters, since PHYLIP and ALI refuse uneven lengths. Missing
    // data is written as "?" because ALI would turn an N into it and the text would not come back
    // the same.
    const auto gene = simple_gene({{"A1", "ACGT?"}, {"Homo sapiens", "AC-T?"}});
    for (FileFormat format : {FileFormat::Fasta, FileFormat::Phylip, FileFormat::Ali}) {
        const GeneIO* io = gene_io(format);
        ASSERT_NE(io, nullptr);
        const auto path = dir / ("COI" + std::string(extension(format)));
        io->gene_to_path(*gene, path);
        const auto back = io->gene_from_path(path);
        // The gene was built with the name M, so COI shows that the name is taken from the file
        // and not from anything written in it.
        EXPECT_EQ(back->name(), "COI");
        // ALI writes the gap as "*" and its reader leaves it so, recording the symbol in the gene
        // instead of turning it back into a dash.
        const Entries expected = format == FileFormat::Ali ? Entries{{"A1", "ACGT?"}, {"Homo sapiens", "AC*T?"}}
                                                           : entries_of(*gene);
        EXPECT_EQ(entries_of(*back), expected) << description(format);
    }
    // A format without single-marker reading and writing gives a null pointer, which a caller has
    // to test for before use.
    EXPECT_EQ(gene_io(FileFormat::Tab), nullptr);
}
