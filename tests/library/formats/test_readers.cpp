/*
 * Checks how a path becomes genes: its type and format are detected, a reader is chosen from the
 * registry, and a stream hands out one gene per marker until next() gives null. Most tests write
 * small files into a TempFolder or open zip fixtures, then pull genes one at a time, because the
 * moment an error appears is part of what is checked. Single files fail in read_from_path itself,
 * while directories and archives fail at the next() that reaches the bad entry. Loading builds one
 * frame from the same inputs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format_test_support.hpp"
#include "library/formats/readers.hpp"
#include "library/formats/warning_log.hpp"
#include "library/operators/invalid_gene_series.hpp"

using namespace seqloom;
using seqloom::test::fixture;
using seqloom::test::TempFolder;

namespace {

// Iterates the stream to its end, so a parse error or a duplicate gene met on the way is thrown
// from here.
std::vector<std::string> names_of(GeneStream& stream) {
    std::vector<std::string> out;
    for (const GenePtr& g : stream) out.push_back(g->name());
    return out;
}

}  // namespace

TEST(Readers, SingleFileStreamCarriesItsSource) {
    TempFolder dir;
    const auto path = dir.write("COI.fas", ">A1\nACGT\n>B2\nAC\n");
    GeneStream stream = read_from_path(path);
    ASSERT_TRUE(stream.source());
    EXPECT_EQ(*stream.source(), (Source{FileType::File, FileFormat::Fasta, path}));
    const GenePtr gene = stream.next();
    ASSERT_TRUE(gene);
    EXPECT_EQ(gene->name(), "COI");
    EXPECT_EQ(gene->series->size(), 2u);
    // The gene carries the id and source of its stream, so it can be traced back to the input it
    // came from.
    EXPECT_EQ(gene->stream->id, stream.id());
    EXPECT_EQ(gene->stream->source, stream.source());
    EXPECT_EQ(stream.next(), nullptr);
}

TEST(Readers, SingleFilesParseWhenInvoked) {
    TempFolder dir;
    const auto path = dir.write("COI.phy", "1 4\nACGT\n");  // detected as PHYLIP, the record has no space
    EXPECT_THROW(read_from_path(path), ParseError);
}

TEST(Readers, DirectoryReadsEachFileWhenReached) {
    TempFolder dir;
    dir.write("b.ali", ">A\nAC\n");
    // Written after b.ali but expected first: a directory is read in name order, not in order of
    // creation. The leading "#x" line must not stop detection or parsing.
    dir.write("a.ali", "#x\n>A\nGT\n");
    dir.write("c.ali", ">A\n");  // passes detection, fails to parse
    GeneStream stream = read_from_path(dir.path());
    EXPECT_EQ(stream.source()->type, FileType::Directory);
    EXPECT_EQ(stream.source()->format, FileFormat::Ali);
    EXPECT_EQ(stream.next()->name(), "a");
    EXPECT_EQ(stream.next()->name(), "b");
    EXPECT_THROW(stream.next(), ParseError);
}

// The gene name is the file name without its extension, so COI.fas and COI.fasta both give "COI".
// The first is delivered normally and the second next() throws.
TEST(Readers, SameMarkerNameTwiceInOneContainerIsRefusedWhileIterating) {
    TempFolder dir;
    dir.write("COI.fas", ">A\nAC\n");
    dir.write("COI.fasta", ">B\nGT\n");
    GeneStream stream = read_from_path(dir.path());
    EXPECT_EQ(stream.next()->name(), "COI");
    try {
        stream.next();
        FAIL();
    } catch (const InvalidGeneSeries& e) {
        EXPECT_STREQ(e.what(), "Duplicate gene: 'COI'");
    }
    // Two members of one name in an archive are both read, so the clash shows.
    GeneStream zipped = read_from_path(fixture("duplicate.zip"));
    EXPECT_EQ(zipped.next()->name(), "COI");
    EXPECT_THROW(zipped.next(), InvalidGeneSeries);
}

TEST(Readers, ArchiveInArchiveOrderAndKeptOpenByItsStream) {
    TempFolder dir;
    const auto path = dir / "markers.zip";
    // Work on a copy, because the archive is deleted below and other tests use the fixture.
    std::filesystem::copy_file(fixture("markers.zip"), path);
    GeneStream stream = read_from_path(path);
    std::filesystem::remove(path);  // the open archive still reads
    EXPECT_EQ(*stream.source(), (Source{FileType::ZipArchive, FileFormat::Fasta, path}));
    const GenePtr coi = stream.next();
    ASSERT_TRUE(coi);
    EXPECT_EQ(coi->name(), "COI");
    EXPECT_EQ(coi->series->sequence(1), "ACGTAC--");
    // 16S follows COI here although it sorts before it: archive members keep their stored order,
    // unlike directory files.
    EXPECT_EQ(stream.next()->name(), "16S");
    EXPECT_EQ(stream.next(), nullptr);
}

TEST(Readers, CorruptArchiveMemberFailsNamingIt) {
    GeneStream stream = read_from_path(fixture("corrupt.zip"));
    try {
        // Opening the archive has already succeeded outside the try block; only reading the
        // damaged member throws, with the member name appended to the archive path.
        stream.next();
        FAIL();
    } catch (const BadZipFile& e) {
        EXPECT_NE(std::string(e.what()).find("corrupt.zip/COI.fas"), std::string::npos);
    }
}

TEST(Readers, RegistryLookupsAndTheirErrors) {
    auto reader = get_reader(FileType::Directory, FileFormat::Phylip);
    EXPECT_EQ(reader->type(), FileType::Directory);
    EXPECT_EQ(reader->format(), FileFormat::Phylip);
    EXPECT_TRUE(reader->fields().empty());  // only the tab reader has a parameter

    try {
        get_reader(FileType::Directory, FileFormat::Tab);
        FAIL();
    } catch (const ReaderNotFound& e) {
        EXPECT_STREQ(e.what(), "No iterator for Directory and Tab-separated Table");
        EXPECT_EQ(e.type, FileType::Directory);
    }
    // A single Fasta file has a reader but no loader, so a failed lookup here does not mean that
    // the format cannot be loaded.
    try {
        get_loader(FileType::File, FileFormat::Fasta);
        FAIL();
    } catch (const LoaderNotFound& e) {
        EXPECT_STREQ(e.what(), "No loader for Single File and Fasta");
    }
    EXPECT_THROW(read_from_path(std::filesystem::path("/nonexistent/seqloom.fas")), FileNotFound);
}

TEST(Readers, TabAndNexusThroughTheRegistry) {
    TempFolder dir;
    // The two marker columns have different prefixes. The default "sequence_" selects only
    // sequence_16S, giving "16S"; "seq_" selects only seq_COI, giving "COI", since sequence_16S
    // has a "u" where that prefix has its underscore.
    const auto tab = dir.write("t.txt", "seqid\tseq_COI\tsequence_16S\nA1\tAC\tGT\nB2\tAA\t\n");
    auto reader = get_reader(FileType::File, FileFormat::Tab);
    EXPECT_EQ(reader->get("sequence_prefix"), Value("sequence_"));
    GeneStream by_default = read_from_path(tab);
    EXPECT_EQ(*by_default.source(), (Source{FileType::File, FileFormat::Tab, tab}));
    EXPECT_EQ(names_of(by_default), (std::vector<std::string>{"16S"}));
    reader->set("sequence_prefix", Value("seq_"));
    GeneStream custom = (*reader)(tab);
    EXPECT_EQ(names_of(custom), (std::vector<std::string>{"COI"}));

    const auto nex = dir.write("n.nex",
                               "#NEXUS\nbegin data;\ndimensions ntax=2;\nformat datatype=dna missing=? gap=-;\n"
                               "matrix\nA1 ACGT\nB2 AC-T\n;\nend;\n");
    std::vector<std::string> warnings;
    // Must be in place before the read to catch its warnings, and is declared after the vector so
    // that it is destroyed first: the lambda holds a reference to it.
    ScopedWarningSink sink([&](std::string_view w) { warnings.emplace_back(w); });
    GeneStream nexus = read_from_path(nex);
    EXPECT_TRUE(warnings.empty());  // one block without charsets: one marker "sequence_gene", no warning
    EXPECT_EQ(nexus.source()->format, FileFormat::Nexus);
    const GenePtr gene = nexus.next();
    ASSERT_TRUE(gene);
    EXPECT_EQ(gene->series->size(), 2u);
}

TEST(Readers, LoadFromPathUsesLoaderOrJoinsTheStream) {
    TempFolder dir;
    const auto tab = dir.write("t.tsv", "seqid\tsequence_COI\tsequence_16S\nA1\tAC\tGT\n");
    EXPECT_EQ(load_from_path(tab).genes(), (std::vector<std::string>{"COI", "16S"}));
    EXPECT_EQ(get_loader(FileType::File, FileFormat::Tab)->get("sequence_prefix"), Value("sequence_"));

    const GeneDataFrame frame = load_from_path(fixture("markers.zip"));
    EXPECT_EQ(frame.genes(), (std::vector<std::string>{"COI", "16S"}));
    EXPECT_EQ(frame.dataframe().row_count(), 3u);  // A1, B2, C3
}

TEST(Readers, ReadersTakeArchiveMembersToo) {
    const ZipPath root = ZipPath::open(fixture("markers.zip"));
    const PathLike member = root / "16S.fas";
    EXPECT_EQ(autodetect(member), std::make_pair(FileType::File, FileFormat::Fasta));
    GeneStream stream = read_from_path(member);
    EXPECT_EQ(stream.source()->path, fixture("markers.zip") / "16S.fas");
    EXPECT_EQ(names_of(stream), (std::vector<std::string>{"16S"}));
    // An archive root passed as a ZipPath counts as a Directory; the same archive given as a plain
    // path is detected as a ZipArchive.
    EXPECT_EQ(autodetect(PathLike(root)), std::make_pair(FileType::Directory, FileFormat::Fasta));
}
