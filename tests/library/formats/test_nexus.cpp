/*
 * Checks NEXUS reading and writing from single tokens up to whole files, along with the warning
 * log the reader reports to. Input mostly goes in as short texts named "t.nex", and the results
 * are flattened to plain strings by the helpers at the top, so that a whole marker or error
 * message is compared at once. Tests of valid input keep a Warnings object alive around the call,
 * either to assert on what was logged or to keep it off standard error. Writer tests compare exact
 * text and then feed some of it back to the reader, so layout and parsing rules must change
 * together.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/gene_data_frame.hpp"
#include "library/formats/nexus.hpp"
#include "library/formats/nexus_tokenizer.hpp"
#include "library/formats/warning_log.hpp"
#include "support/files.hpp"

using namespace seqloom;
namespace nexus = seqloom::formats::nexus;
namespace fs = std::filesystem;

namespace {

// SEQLOOM_TEST_DATA has to be defined by the build as the root of the test data; two tests below
// read files from this folder.
const fs::path kData = fs::path(SEQLOOM_TEST_DATA) / "formats" / "nexus";

using seqloom::test::read_file;
using seqloom::test::TempFolder;

// Tokens as "text", punctuation marked: "=" as "<=>", ";" as "<;>".
std::vector<std::string> tokens_of(const std::string& text) {
    // The second argument is just the name that error messages show; no file of that name is
    // opened.
    nexus::Tokenizer tokens(text, "t.nex");
    std::vector<std::string> out;
    while (auto t = tokens.next()) {
        // The angle brackets keep the kind of a token visible in a plain string: an unquoted ";"
        // comes out as "<;>", a quoted one as ";". Without them a test could not tell the end of a
        // command from a word.
        if (t->kind == nexus::Token::Kind::Word)
            out.push_back(t->text);
        else
            out.push_back("<" + t->text + ">");
    }
    return out;
}

// Flattens a marker to one "key: sequence" string per row, in column order, so a comparison checks
// names, sequences and row order together. A row with an empty sequence still appears, as "A: "
// with its trailing blank.
std::vector<std::string> entries(const GeneSeries& gene) {
    std::vector<std::string> out;
    const auto& column = *gene.series;
    for (std::size_t i = 0; i < column.size(); ++i)
        out.push_back(join_key(column.key(i)) + ": " + std::string(column.sequence(i)));
    return out;
}

// Gives the full what() text, which carries the file name and, where there is one, the line. Only
// NexusError is caught, so an exception of another type escapes and fails the calling test.
std::string reason_of(const std::string& text) {
    try {
        nexus::dataframe_from_text(text, "t.nex");
    } catch (const nexus::NexusError& e) {
        return std::string(e.what());
    }
    // An ordinary return value rather than a test failure, so that a table of cases can also
    // expect a text to be accepted.
    return "(no error)";
}

// Collects warnings for the scope's lifetime.
struct Warnings {
    // Must stay declared before the sink. Members are destroyed in reverse order, so the sink goes
    // first and cannot write to a vector that no longer exists.
    std::vector<std::string> messages;
    // The lambda holds this object's address, so a Warnings must stay where it was built and not
    // be copied or moved. Each message is copied into a string, because the view need not outlive
    // the call.
    ScopedWarningSink sink{[this](std::string_view m) { messages.emplace_back(m); }};
};

// Builds a marker for the writer tests. Frame 0 yields no codon charsets in the output, while 1
// and 2 decide at which column each codon position starts. The missing and gap arguments are sets
// of symbols, not single characters.
GenePtr gene(const std::string& name, std::vector<std::pair<std::string, std::string>> pairs, int frame = 0,
             std::string missing = "?", std::string gap = "-") {
    auto g = make_gene(SequenceColumn::from_pairs(name, pairs));
    // The numeric frame goes through the library's own conversion, so the tests depend on its
    // numbering as well.
    g->reading_frame = reading_frame_from_int(frame);
    g->missing = std::move(missing);
    g->gap = std::move(gap);
    return g;
}

}  // namespace

TEST(NexusTokenizer, WordsPunctuationCommentsAndQuotes) {
    struct Case {
        std::string text;
        std::vector<std::string> tokens;
    };
    // A comment inside a word does not end it, so AC[comment]GT is the one word ACGT, whereas
    // blanks around the comment give two words. A quote does end a word: abc'def' is abc and then
    // def. Two quotes inside a quoted word stand for one, and an empty pair '' yields no token at
    // all. A lone "]" is an ordinary word, as the missing angle brackets show.
    const std::vector<Case> cases = {
        {"#NEXUS", {}},
        {"#NEXUS begin data;", {"begin", "data", "<;>"}},
        {"#NEXUS a=b;c", {"a", "<=>", "b", "<;>", "c"}},
        {"#NEXUS x-1,(y)/z\\3 ]", {"x-1,(y)/z\\3", "]"}},
        {"#NEXUS [a [b] c] x [;] y", {"x", "y"}},
        {"#NEXUS AC[comment]GT AC [c] GT", {"ACGT", "AC", "GT"}},
        {"#NEXUS 'O''Brien' 'a b;=[c' ''", {"O'Brien", "a b;=[c"}},
        {"#NEXUS abc'def' 'abc'def '''a'", {"abc", "def", "abc", "def", "'a"}},
        {"#NEXUS\tx\n\ny\r\nz", {"x", "y", "z"}},
        {"#NEXUSx", {"x"}},
        {"#nexus begin", {"begin"}},  // the magic word in any case
        {"#Nexus\nbegin", {"begin"}},
    };
    for (const auto& c : cases) EXPECT_EQ(tokens_of(c.text), c.tokens) << c.text;

    // A quoted ";" or "=" is a word, not punctuation.
    nexus::Tokenizer t("#NEXUS ';' '='", "t.nex");
    EXPECT_TRUE(t.next()->is_word());
    EXPECT_TRUE(t.next()->is_word());
}

TEST(NexusTokenizer, TruncatedTextsAreNamedErrorsWithTheLine) {
    struct Case {
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"#NEXU\nbegin data;", "The input file is not a nexus file (t.nex)"},
        {"\xEF\xBB\xBF#NEXUS\n", "The input file is not a nexus file (t.nex)"},
        {"", "The input file is not a nexus file (t.nex)"},
        {"#NEXUS\nbegin data;\n[outer\n[inner]\n", "Nexus: EOF inside a comment (t.nex, line 3)"},
        {"#NEXUS\r\n\r\nx 'abc\r\n", "Nexus: EOF inside a quoted value (t.nex, line 3)"},
        {"#NEXUS\nbegin data;\nend", "Nexus: EOF inside a command (t.nex, line 3)"},
        {"#NEXUS\nbegin data; dimensions ntax=2; format datatype=dna;\nmatrix\nA ACGT\nB ACGT\n",
         "Nexus: EOF inside a command (t.nex, line 3)"},
    };
    for (const auto& c : cases) EXPECT_EQ(reason_of(c.text), c.message) << c.text;
}

TEST(NexusTokenizer, EveryByteAnywhereInALongWordDecidesQuoting) {
    // The check runs in chunks; a stop character must count at every offset,
    // in the chunked part and in the tail.
    const std::string stops(" \t\n\r\v\f[=;'");
    // An empty word has no stop character but still needs quotes, since nothing would mark its
    // place otherwise.
    EXPECT_TRUE(nexus::needs_quotes(""));
    // The counter is an int because a char could not reach 256 and the loop would not end. All
    // byte values are tried, including zero and those above 127, which are negative where char is
    // signed.
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        // The stop list is built from a C string and so does not contain the terminating zero; a
        // zero byte is therefore expected to need no quotes.
        const bool expected = stops.find(c) != std::string::npos;
        // Offsets on both sides of multiples of 16 and 64, together with the first and last byte
        // of the word. With steps of 64, for example, 127 is the last byte checked in a chunk and
        // 128 the first of the 22-byte tail.
        for (std::size_t at : {0, 15, 16, 63, 64, 100, 127, 128, 140, 149}) {
            std::string word(150, 'A');
            word[at] = c;
            ASSERT_EQ(nexus::needs_quotes(word), expected) << "byte " << byte << " at " << at;
        }
        // A word of one byte is too short for any chunk, so this covers the tail code alone.
        ASSERT_EQ(nexus::needs_quotes(std::string(1, c)), expected) << "byte " << byte;
    }
    // Clean words that end exactly where a chunk does.
    for (std::size_t length : {16, 32, 64, 128, 256}) EXPECT_FALSE(nexus::needs_quotes(std::string(length, 'A')));
}

TEST(NexusRead, FileOfAnotherProgramIsOneMarker) {
    // One sequential matrix without sets is one marker, with no warning about
    // blocks; two interleaved blocks without sets are joined with one.
    {
        // The braces end this object's life before the next Warnings is made, so the two lists of
        // messages stay apart.
        Warnings w;
        const GeneDataFrame joined = nexus::dataframe_from_text(
            "#NEXUS\nbegin data;\n dimensions ntax=2 nchar=8;\n format datatype=dna interleave;\nmatrix\n"
            "A ACGT\nB ACGA\n\nA TTTT\nB TTTA\n;\nend;\n",
            "joined.nex");
        EXPECT_EQ(w.messages, (std::vector<std::string>{
                                  "Several blocks of sequences in interleaved format detected, but character sets "
                                  "missing or wrongly specified. All sequences will be read in as a single gene."}));
        // NCHAR=8 is the length over both blocks: A has ACGT in the first and TTTT in the second,
        // which together make the eight characters declared.
        EXPECT_EQ(entries(*joined["sequence_gene"]), (std::vector<std::string>{"A: ACGTTTTT", "B: ACGATTTA"}));
    }
    Warnings w;
    const GeneDataFrame frame = nexus::dataframe_from_path(kData / "other_program.nex");
    // Unknown commands are skipped with a warning each and reading goes on. The exact list also
    // proves that nothing was said about blocks or charsets.
    EXPECT_EQ(w.messages,
              (std::vector<std::string>{"Unknown NEXUS command TAXLABELS", "Unknown NEXUS command TREE"}));
    ASSERT_EQ(frame.genes(), std::vector<std::string>{"sequence_gene"});
    const GenePtr g = frame["sequence_gene"];
    EXPECT_EQ(entries(*g),
              (std::vector<std::string>{"Homo: ACGTACGT", "Pan troglodytes: ACGTACG-", "O'Brien: ACGTAC??"}));
    // Names from a NEXUS matrix form a key of one level; a blank inside a name, as in "Pan
    // troglodytes", does not split it into more.
    EXPECT_EQ(g->series->levels(), KeyLevels{std::string("seqid")});
    EXPECT_EQ(g->missing, "?");
    EXPECT_EQ(g->gap, "-");
}

TEST(NexusRead, UndeclaredMissingAndGapSymbolsAreTheStandardOnes) {
    // As MrBayes's examples declare them: a gap and no missing symbol.
    const GeneDataFrame frame = nexus::dataframe_from_text(
        "#NEXUS\nbegin data;\n dimensions ntax=2 nchar=4;\n format datatype=dna interleave=no gap=*;\nmatrix\n"
        "A AC?*\nB ACGT\n;\nend;\n",
        "t.nex");
    const GenePtr g = frame["sequence_gene"];
    // The two defaults are independent: declaring a gap symbol leaves the missing symbol at "?",
    // and the declared "*" replaces "-" instead of being added to it.
    EXPECT_EQ(g->missing, "?");
    EXPECT_EQ(g->gap, "*");
    const GeneDataFrame none = nexus::dataframe_from_text(
        "#NEXUS begin data; dimensions ntax=1 nchar=2; format datatype=dna; matrix a AC; end;", "t.nex");
    EXPECT_EQ(none["sequence_gene"]->missing, "?");
    EXPECT_EQ(none["sequence_gene"]->gap, "-");
}

TEST(NexusRead, BlocksNamedByCharsetsInPositionOrder) {
    Warnings w;
    auto genes = nexus::stream_from_path(kData / "interleaved_reverse_charsets.nex").collect();
    EXPECT_TRUE(w.messages.empty());
    // The size is asserted, not merely expected, because the indexing below would run past the end
    // of a shorter vector.
    ASSERT_EQ(genes.size(), 2u);
    EXPECT_EQ(genes[0]->name(), "COI");
    EXPECT_EQ(genes[1]->name(), "16S");
    EXPECT_EQ(entries(*genes[0]), (std::vector<std::string>{"A: ACGTAC", "BB: ACGTAA"}));
    // A is missing from the second block; CC only occurs there and is ignored.
    EXPECT_EQ(entries(*genes[1]), (std::vector<std::string>{"A: ", "BB: AC-T"}));
    EXPECT_EQ(genes[0]->missing, "Nn");
    EXPECT_EQ(genes[1]->gap, "-");
}

TEST(NexusRead, BlockRules) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> genes;  // "name=entry,entry"
    };
    // Each entry is followed by a comma, the last one too, which is why the expected strings end
    // in ",". A marker without rows would show as "name=".
    auto marker = [](const GeneSeries& g) {
        std::string s = g.name() + "=";
        for (const auto& e : entries(g)) s += e + ",";
        return s;
    };
    // Shared by several cases. The start positions put the names in order for the blocks, but the
    // widths are not held against the sequences: the bare interleave case has blocks of one
    // character and still gets g1 and g2.
    const std::string sets = "BEGIN SETS; CHARSET g1 = 1-2; CHARSET g2 = 3-4; END;";
    // NTAX decides where a block ends: with ntax=2 the rows a, b, a make one whole block and one
    // spare row. Without NCHAR the spare row is dropped, and the single block left no longer
    // matches the two charsets, so the marker is called sequence_gene. With NCHAR declared, the
    // same kind of mismatch is an error, as the next test shows. Samples are fixed by the first
    // block; c, first seen in the second, is left out.
    const std::vector<Case> cases = {
        {"keywords in any case", "#NEXUS BeGiN dAtA; DIMENSIONS NTAX=1; FORMAT DATATYPE=RNA GAP=-; MATRIX a AC; eNd;",
         {"sequence_gene=a: AC,"}},
        {"a characters block", "#NEXUS begin characters; dimensions ntax=1; format datatype=dna; matrix a AC; end;",
         {"sequence_gene=a: AC,"}},
        {"a characters block counting the samples of the taxa block before it",
         "#NEXUS begin taxa; dimensions ntax=2; taxlabels a b; end; begin characters; dimensions nchar=2;"
         " format datatype=dna; matrix\na AC\nb GT\n; end;",
         {"sequence_gene=a: AC,b: GT,"}},
        {"blanks inside sequences and a sequence over two lines",
         "#NEXUS begin data; dimensions ntax=2 nchar=6; format datatype=rna interleave=no;\nmatrix\n"
         "[ 1   2   3 ]\nFR  GGC AAC\nMS2 GGG\n    AAC\n; end;",
         {"sequence_gene=FR: GGCAAC,MS2: GGGAAC,"}},
        {"interleaved blocks with blanks, MATCHCHAR taken from the first row of each block",
         "#NEXUS begin data; dimensions ntax=2 nchar=8; format datatype=dna matchchar=. interleave;\nmatrix\n"
         "A AC GT\nB .. T.\n\nA TT TT\nB .A ..\n; end;",
         {"sequence_gene=A: ACGTTTTT,B: ACTTTATT,"}},
        {"MATCHCHAR refers to the first sample also where a later block lists it last",
         "#NEXUS begin data; dimensions ntax=2 nchar=4; format datatype=dna matchchar=. interleave;\nmatrix\n"
         "A AC\nB .G\n\nB T.\nA GA\n; end;",
         {"sequence_gene=A: ACGA,B: AGTA,"}},
        {"interleaved blocks read as such although FORMAT does not say so",
         "#NEXUS begin data; dimensions ntax=2 nchar=4; format datatype=dna;\nmatrix\nA AC\nB GG\nA TT\nB CC\n;"
         " end;" + sets,
         {"g1=A: AC,B: GG,", "g2=A: TT,B: CC,"}},
        {"a quoted name over two lines still begins its row",
         "#NEXUS begin data; dimensions ntax=2 nchar=2; format datatype=dna interleave;\nmatrix\n'a\nb' AC\nc GT\n;"
         " end;",
         {"sequence_gene=a\nb: AC,c: GT,"}},
        {"format before dimensions, incomplete group dropped",
         "#NEXUS begin data; format datatype=nucleotide; dimensions ntax=2; matrix a AC b GG a TT; end;" + sets,
         {"sequence_gene=a: AC,b: GG,"}},
        {"bare interleave flag", "#NEXUS begin data; dimensions ntax=1; format interleave datatype=dna; matrix a A a C;"
         " end;" + sets,
         {"g1=a: A,", "g2=a: C,"}},
        {"flags stand alone; another keyword without = skips the token after it",
         "#NEXUS begin data; dimensions ntax=1; format respectcase foo bar datatype=dna; matrix a AC; end;",
         {"sequence_gene=a: AC,"}},
        {"a second matrix replaces the blocks from the first on",
         "#NEXUS begin data; dimensions ntax=1; format datatype=dna; matrix a A a C; dimensions ntax=1;"
         " format datatype=dna; matrix a G; end;" + sets,
         {"g1=a: G,", "g2=a: C,"}},
        {"the matrix flag is cleared after a matrix",
         "#NEXUS begin data; dimensions ntax=1; format datatype=dna; matrix a A; dimensions ntax=1; matrix a G; end;",
         {"sequence_gene=a: A,"}},
        {"charsets outside a sets block are ignored",
         "#NEXUS begin data; dimensions ntax=1; format datatype=dna; matrix a A a C; end; charset x = 1-1;"
         " charset a b c d;",
         {"sequence_gene=a: AC,"}},
        {"one marker of all blocks when charsets do not match; a sample lacking a block adds nothing",
         "#NEXUS begin data; dimensions ntax=2; format datatype=dna; matrix a AC b GG a TT c CC; end;",
         {"sequence_gene=a: ACTT,b: GG,"}},
        {"a repeated sample keeps its place and its last sequence",
         "#NEXUS begin data; dimensions ntax=3; format datatype=dna; matrix a A b C a G; end;",
         {"sequence_gene=a: G,b: C,"}},
        {"a repeated charset start keeps the later name, leading zeros ignored",
         "#NEXUS begin data; dimensions ntax=1; format datatype=dna; matrix a A a C; end; begin sets;"
         " charset x = 1-1; charset y = 02-2; charset z = 001-1; end;",
         {"z=a: A,", "y=a: C,"}},
        {"an empty matrix, as written for no markers",
         "#NEXUS begin data; dimensions nchar=0 ntax=0; format datatype=dna interleave=yes; matrix ; end;", {}},
    };
    for (const auto& c : cases) {
        // A fresh object per case swallows the warnings that some of these texts cause; their
        // wording is not checked here.
        Warnings w;
        const GeneDataFrame frame = nexus::dataframe_from_text(c.text, "t.nex");
        std::vector<std::string> got;
        for (const auto& name : frame.genes()) got.push_back(marker(*frame[name]));
        // The whole list is compared, so a surplus marker or a wrong order fails as well as wrong
        // content.
        EXPECT_EQ(got, c.genes) << c.what;
    }
}

TEST(NexusRead, CommandErrors) {
    const std::string data = "#NEXUS\nbegin data; dimensions ntax=1; format datatype=dna; matrix a A; end;\n";
    struct Case {
        std::string text;
        std::string message;
    };
    // A charset needs a name, "=" and a range of the form start-end, so "1" alone is refused.
    // Datatypes are reported in lower case, and a matrix without one counts as standard. Blanks do
    // not count towards NCHAR: "A CG" has 3 characters. Row errors give the line of the row at
    // fault, or of the last row if the matrix ends too early.
    const std::vector<Case> cases = {
        {data + "begin sets;\ncharset a = ;\nend;",
         "Invalid arguments for 'charset': ('a', '=') (t.nex, line 4)"},
        {data + "begin sets;\ncharset a 1-2 x;\nend;",
         "Invalid arguments for 'charset': ('a', '1-2', 'x') (t.nex, line 4)"},
        {data + "begin sets;\ncharset a = 1;\nend;", "Invalid charset position: '1' (t.nex, line 4)"},
        {data + "begin sets;\ncharset a = x-2;\nend;", "Invalid charset position: 'x-2' (t.nex, line 4)"},
        {"#NEXUS\nbegin data;\nformat datatype;", "Nexus: FORMAT keyword 'datatype' ends the command (t.nex, line 3)"},
        {"#NEXUS\nbegin data;\nDimensions\nntax =;",
         "Nexus: DIMENSIONS keyword 'ntax' has no value (t.nex, line 4)"},
        {data + "begin sets;\ncharset a = 1-1;\ncharset a = 2-2;\nend;"
                "begin data; dimensions ntax=1; format datatype=dna; matrix a A a C; end;",
         "(no error)"},
        // Matrices of anything but nucleotides are refused, not read as nothing.
        {"#NEXUS\nbegin data; dimensions ntax=1 nchar=2;\nformat datatype=protein;\nmatrix a AC; end;",
         "Nexus: only DNA and RNA matrices can be read; this file holds a protein matrix (t.nex, line 4)"},
        {"#NEXUS\nbegin data; dimensions ntax=1 nchar=2;\nmatrix a AC; end;",
         "Nexus: only DNA and RNA matrices can be read; this file holds a standard matrix (t.nex, line 3)"},
        {"#NEXUS\nbegin characters; dimensions ntax=1 nchar=2; format datatype=Mixed(Standard:1-1,DNA:2-2);\n"
         "matrix a AC; end;",
         "Nexus: only DNA and RNA matrices can be read; this file holds a mixed(standard:1-1,dna:2-2) matrix "
         "(t.nex, line 3)"},
        {"#NEXUS\nbegin data; dimensions ntax=1 nchar=2; format datatype=dna transpose;\nmatrix a AC; end;",
         "Nexus: a transposed matrix cannot be read (t.nex, line 3)"},
        // Matrices that do not add up to NTAX samples of NCHAR characters.
        {"#NEXUS\nbegin data; dimensions ntax=2 nchar=4; format datatype=dna;\nmatrix\na ACGT\nb A CG\n; end;",
         "Nexus: the matrix should hold 2 samples of 4 characters, but sample 'b' has 3 characters (t.nex, line 5)"},
        {"#NEXUS\nbegin data; dimensions ntax=2 nchar=4; format datatype=dna;\nmatrix\na ACGT\nb ACGT\nc ACGT\n;"
         " end;",
         "Nexus: the matrix should hold 2 samples of 4 characters, but more rows follow (t.nex, line 6)"},
        {"#NEXUS\nbegin data; dimensions ntax=3 nchar=4; format datatype=dna;\nmatrix\na ACGT\nb ACGT\n; end;",
         "Nexus: the matrix should hold 3 samples of 4 characters, but it ends after 2 samples (t.nex, line 5)"},
        {"#NEXUS\nbegin data; dimensions ntax=2 nchar=4; format datatype=dna interleave;\nmatrix\na AC\nb GG\n"
         "a TT\nc CC\n; end;",
         "Nexus: the matrix should hold 2 samples of 4 characters, but sample 'c' is not in its first block "
         "(t.nex, line 7)"},
        {"#NEXUS\nbegin data; dimensions ntax=2 nchar=4; format datatype=dna interleave;\nmatrix\na AC\nb GG\n"
         "a TT\n; end;",
         "Nexus: the matrix should hold 2 samples of 4 characters, but its 3 rows do not make whole blocks of 2 rows "
         "(t.nex, line 6)"},
        {"#NEXUS\nbegin data; dimensions ntax=0 nchar=4; format datatype=dna;\nmatrix\na ACGT\n; end;",
         "Nexus: the matrix should hold no samples, but it has rows (t.nex, line 4)"},
        // NTAX missing, negative or not a number: the matrix cannot be cut into samples.
        {"#NEXUS\nbegin data; dimensions nchar=2; format datatype=dna;\nmatrix a AC; end;",
         "Nexus: the matrix has no number of samples (NTAX) before it (t.nex, line 3)"},
        {"#NEXUS\nbegin data; dimensions ntax=-1; format datatype=dna;\nmatrix a AC; end;",
         "Nexus: the matrix has no number of samples (NTAX) before it (t.nex, line 3)"},
        {"#NEXUS\nbegin data; dimensions ntax=1x; format datatype=dna;\nmatrix a AC; end;",
         "Nexus: the matrix has no number of samples (NTAX) before it (t.nex, line 3)"},
    };
    Warnings w;
    for (const auto& c : cases) EXPECT_EQ(reason_of(c.text), c.message) << c.text;

    // Two blocks named by one charset name cannot both be kept.
    EXPECT_EQ(reason_of("#NEXUS begin data; dimensions ntax=1; format datatype=dna; matrix a A a C; end;"
                        " begin sets; charset a = 1-1; charset a = 2-2; end;"),
              "Nexus: two charsets name the marker 'a' (t.nex)");
}

TEST(NexusWrite, WorkedExampleLineByLine) {
    // Frame 1 makes the first column a first codon position. The six columns here and the four of
    // the next marker add up to Nchar=10.
    auto coi = gene("COI", {{"A", "ACGTAC"}, {"BB", "ACGTAA"}}, 1);
    auto s16 = gene("16S", {{"A", "ACGT"}, {"BB", "AC-T"}}, 0);
    TempFolder dir;
    nexus::stream_to_path(GeneStream::from_genes({coi, s16}), dir / "out.nex");
    // Compared byte for byte, blank lines included. The second charset starts right after the
    // first, at 6 + 1 = 7, and ends at 10. The step \3 takes each third column, so COI_1st covers
    // columns 1 and 4, COI_2nd 2 and 5, COI_3rd 3 and 6. The second marker has frame 0 and gets no
    // such lines.
    EXPECT_EQ(read_file(dir / "out.nex"),
              "#NEXUS\n\nBEGIN DATA;\n\nDimensions Nchar=10 Ntax=2;\n"
              "Format Datatype=DNA Missing=? Gap=- Interleave;\nMatrix\n\n"
              "A  ACGTAC\nBB ACGTAA\n\nA  ACGT\nBB AC-T\n\n;\nEND;\n\n\nBEGIN SETS;\n\n"
              "charset COI = 1-6;\ncharset 16S = 7-10;\n\n"
              "charset COI_1st = 1-6\\3;\ncharset COI_2nd = 2-6\\3;\ncharset COI_3rd = 3-6\\3;\n\nEND;\n");

    // The file reads back as the same markers, samples and sequences.
    Warnings w;
    // COI_1st starts at column 1 just like COI, yet the reader must still return only the two
    // markers under their own names, and without a warning.
    auto genes = nexus::stream_from_path(dir / "out.nex").collect();
    EXPECT_TRUE(w.messages.empty());
    ASSERT_EQ(genes.size(), 2u);
    EXPECT_EQ(genes[0]->name(), "COI");
    EXPECT_EQ(entries(*genes[0]), entries(*coi));
    EXPECT_EQ(genes[1]->name(), "16S");
    EXPECT_EQ(entries(*genes[1]), entries(*s16));
}

TEST(NexusWrite, FormatLineJustificationAndSeparator) {
    // Lower and upper case of a missing symbol count as one: "n?N" is written as N and ?, in order
    // of first appearance, with one Missing= or Gap= entry per symbol.
    auto g = gene("COI", {{"A", "AC"}, {"BBB", "GT"}}, 0, "n?N", "-*");
    const std::string text = nexus::stream_to_text(GeneStream::from_genes({g}), Justification::Center, "\t");
    EXPECT_NE(text.find("Format Datatype=DNA Missing=N Missing=? Gap=- Gap=* Interleave;\n"), std::string::npos);
    // The search text begins with a line end, so the padding to the left of the name is checked
    // too. Names are padded to the longest, here 3 characters, and the separator comes after the
    // padding.
    EXPECT_NE(text.find("\n A \tAC\nBBB\tGT\n"), std::string::npos) << text;
    const std::string right = nexus::stream_to_text(GeneStream::from_genes({g}), Justification::Right);
    EXPECT_NE(right.find("\n  A AC\nBBB GT\n"), std::string::npos) << right;
    const std::string none = nexus::stream_to_text(GeneStream::from_genes({g}), Justification::NoJust);
    // Without justification nothing but the separator stands between name and sequence, so the
    // sequences no longer line up.
    EXPECT_NE(none.find("\nA AC\nBBB GT\n"), std::string::npos) << none;

    // No markers still give a complete file, with zero counts and no Missing or Gap entry, as
    // there is no marker to take the symbols from.
    EXPECT_EQ(nexus::stream_to_text(GeneStream::from_genes({})),
              "#NEXUS\n\nBEGIN DATA;\n\nDimensions Nchar=0 Ntax=0;\nFormat Datatype=DNA Interleave;\nMatrix\n\n"
              ";\nEND;\n\n\nBEGIN SETS;\n\n\nEND;\n");
}

TEST(NexusWrite, NamesTheReaderWouldSplitAreQuoted) {
    auto g = gene("cox 1", {{"Homo sapiens", "ACGT"}, {"O'Brien", "ACGA"}, {"x[1];", "ACGG"}}, 2);
    const std::string text = nexus::stream_to_text(GeneStream::from_genes({g}));
    // Names are padded after quoting. 'Homo sapiens' with its quotes is 14 characters wide and
    // 'O''Brien' is 10, so the latter gets 4 blanks of padding and 1 as separator.
    EXPECT_NE(text.find("\n'Homo sapiens' ACGT\n'O''Brien'     ACGA\n'x[1];'        ACGG\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("charset 'cox 1' = 1-4;\n"), std::string::npos);
    // With frame 2 the first column is a third codon position, so this charset starts at 1. The
    // suffix belongs inside the quotes; placed after them it would be read as a separate word.
    EXPECT_NE(text.find("charset 'cox 1_3rd' = 1-4\\3;\n"), std::string::npos);
    const GeneDataFrame back = nexus::dataframe_from_text(text, "t.nex");
    ASSERT_EQ(back.genes(), std::vector<std::string>{"cox 1"});
    // Quoting must be undone completely on reading, so the names are compared with the originals
    // and not with their quoted form.
    EXPECT_EQ(entries(*back["cox 1"]), entries(*g));
}

TEST(NexusWrite, MarkersThatWouldNotReadBackAreRefusedBeforeWriting) {
    struct Case {
        std::vector<GenePtr> genes;
        std::string message;
    };
    // All markers must have as many samples as the first one, and within a marker all sequences
    // must share one length above zero. In the last case the first marker is fine and only the
    // second is refused, so the check has to cover the whole stream before output begins.
    const std::vector<Case> cases = {
        {{gene("COI", {{"A", "ACG"}, {"B", "AC"}})}, "Nexus: the sequences of marker 'COI' differ in length"},
        {{gene("COI", {{"A", ""}, {"B", ""}})}, "Nexus: the sequences of marker 'COI' are empty"},
        {{gene("COI", {})}, "Nexus: marker 'COI' has no sequences"},
        {{gene("COI", {{"A", "AC"}, {"B", "AC"}}), gene("16S", {{"A", "AC"}})},
         "Nexus: marker '16S' has 1 samples, marker 'COI' has 2"},
    };
    TempFolder dir;
    for (const auto& c : cases) {
        try {
            nexus::stream_to_path(GeneStream::from_genes(c.genes), dir / "x.nex");
            // Reached only if the call did not throw; without it a marker wrongly accepted could
            // slip through this block unnoticed.
            ADD_FAILURE() << "no error: " << c.message;
        } catch (const nexus::NexusError& e) {
            // reason() is the bare message, without the file and line that what() adds; the file
            // is checked separately below.
            EXPECT_EQ(e.reason(), c.message);
            EXPECT_EQ(e.file(), (dir / "x.nex").string());
        }
        // Not even an empty file may be left behind. The cases share one path, so a file left by
        // one of them would fail those after it too.
        EXPECT_FALSE(fs::exists(dir / "x.nex"));
    }
}

TEST(WarningLog, ScopedSinksNestAndRestore) {
    std::vector<std::string> outer, inner;
    {
        ScopedWarningSink a([&](std::string_view m) { outer.emplace_back(m); });
        log_warning("one");
        {
            // The newest sink takes the message alone; it is not passed on to the outer one, so
            // "two" must be absent from that list.
            ScopedWarningSink b([&](std::string_view m) { inner.emplace_back(m); });
            log_warning("two");
        }
        // The inner sink's scope has ended, so its destructor must have put the outer one back in
        // place.
        log_warning("three");
    }
    EXPECT_EQ(outer, (std::vector<std::string>{"one", "three"}));
    EXPECT_EQ(inner, std::vector<std::string>{"two"});

    // Without a sink of its own, the log writes to standard error.
    testing::internal::CaptureStderr();
    // The log adds the line end itself. No sink may be active here, which is why the block above
    // has to close first.
    log_warning("to stderr");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr\n");
}
