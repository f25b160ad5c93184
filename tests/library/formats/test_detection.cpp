/*
 * Checks how the type and format of a path are found from what it holds, and the messages given
 * when they are not. The type (file, folder or ZIP archive) and the format can be asked for
 * separately; autodetect gives both as a pair. Small inputs are written into temporary folders,
 * while several archives come from the fixtures folder. A few tests go on to read the path,
 * because a detected input must also be readable in the same way.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "format_test_support.hpp"
#include "library/formats/file_types.hpp"
#include "library/formats/readers.hpp"

using namespace seqloom;
using seqloom::test::fixture;
using seqloom::test::TempFolder;

TEST(Detection, SingleFilesByContentInRegistrationOrder) {
    struct Case {
        std::string content;
        std::optional<FileFormat> format;  // nullopt: not recognised
    };
    // "#NEXU" is one letter short of the magic word, so it counts as a comment line and the header
    // below it makes the file ALI. The case of raw bytes gives its length of 4 because a string
    // built from a plain literal would end at the first zero byte.
    const std::vector<Case> cases = {
        {"#NEXUS\nbegin data;\n", FileFormat::Nexus},
        {"#nexus\nbegin data;\n", FileFormat::Nexus},  // NEXUS is case-insensitive, its magic word too
        {"#NEXU\n>A1\nACGT\n", FileFormat::Ali},
        {"2 20\nN3289      --RNRSCRRD NTNGQDLQAA\n", FileFormat::Phylip},  // sequences in blocks
        {">A1\nACGT\n", FileFormat::Fasta},
        {"#Number of positions: 10\n>A1\nACGT\n", FileFormat::Ali},
        {"\n  \n#c\r\n>A1\r\nACGT\r\n", FileFormat::Ali},  // empty and blank lines, CR LF
        {"#c\r>A1\rACGT\r", FileFormat::Ali},              // lone CR
        {"#c\n A1\nACGT\n", std::nullopt},                  // first real line has no ">" at its start
        {"#only comments\n", std::nullopt},
        {"  4   120\nA1 ACGT\n", FileFormat::Phylip},
        {"4 120", FileFormat::Phylip},       // no line end at all
        {"4\t120\r\n", FileFormat::Phylip},  // a PHYLIP-like line wins over a tab table
        {"4 120 7\n", std::nullopt},
        {"seqid\tsequence_COI\nA1\tACGT\n", FileFormat::Tab},
        {"seqid\tsequence_COI\t\nA1\tACGT\n", FileFormat::Tab},  // the line end is the last piece
        {"seqid\t\tsequence_COI\n", std::nullopt},               // an empty field
        {"\tseqid\tsequence_COI\n", std::nullopt},
        {"seqid\t", std::nullopt},  // no line end: the last piece is empty
        {"seqid\n", std::nullopt},
        {"\xEF\xBB\xBF>A1\nACGT\n", FileFormat::Fasta},  // a UTF-8 byte-order mark is no part of the text
        {"", std::nullopt},
        {std::string("\x00\x01\xff\xfe", 4), std::nullopt},
    };
    TempFolder dir;
    int n = 0;
    for (const auto& c : cases) {
        // The name says FASTA: detection never looks at it.
        const auto path = dir.write("case" + std::to_string(n++) + ".fas", c.content);
        if (c.format) {
            EXPECT_EQ(autodetect(path), std::make_pair(FileType::File, *c.format)) << c.content;
        } else {
            try {
                autodetect(path);
                // Reached only when autodetect did not throw; it notes the failure and lets the
                // remaining cases run.
                ADD_FAILURE() << "recognised: " << c.content;
            } catch (const UnknownFileFormat& e) {
                // Searching backwards from position 0 can match only at the start, so this tests
                // the prefix and leaves the reason after it open.
                EXPECT_EQ(std::string(e.what()).rfind("Unknown FileFormat for " + path.string() + ": ", 0), 0u);
            }
        }
    }
}

TEST(Detection, LongFirstLineIsScannedNotStored) {
    // A first line of 5 MB passes the tab test without the test keeping it.
    TempFolder dir;
    // 5 << 20 is 5,242,880 letters, and the first tab comes after all of them: the test must scan
    // the whole run before it can tell that this is a table.
    std::string text(5 << 20, 'A');
    text += "\tB\n";
    EXPECT_EQ(autodetect(dir.write("wide.tsv", text)).second, FileFormat::Tab);
}

TEST(Detection, HugeFileWithoutLineEndsIsNotReadWhole) {
    // 8 GB of zeros (sparse): the tab test would need the whole first line.
    TempFolder dir;
    // Begins like the header line of a table, but no line end ever follows. The file must exist
    // before resize_file can extend it.
    const auto path = dir.write("disk.img", "seqid\tsequence_COI");
    // The braces make the shift 64 bits wide; as an int, 8 << 30 would overflow.
    std::filesystem::resize_file(path, std::uintmax_t{8} << 30);
    EXPECT_THROW(autodetect(path), UnknownFileFormat);
}

TEST(Detection, DirectoriesHoldOneFormatOnly) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> files;
        std::optional<FileFormat> format;
    };
    // A folder is refused for one entry that does not fit, hidden files and sub-folders included.
    // The table in the last case is of a kind accepted as a single file, but tables are not among
    // the formats a folder may hold.
    const std::vector<Case> cases = {
        {{}, FileFormat::Fasta},  // empty: vacuously FASTA
        {{{"COI.fas", ">A\nAC\n"}, {"16S.fas", ">B\nGT\n"}}, FileFormat::Fasta},
        {{{"COI.phy", "1 2\nA AC\n"}}, FileFormat::Phylip},
        {{{"COI.ali", "#x\n>A\nAC\n"}}, FileFormat::Ali},
        {{{"COI.fas", ">A\nAC\n"}, {"16S.phy", "1 2\nA AC\n"}}, std::nullopt},
        {{{"COI.fas", ">A\nAC\n"}, {".DS_Store", "\x00\x01"}}, std::nullopt},
        {{{"COI.fas", ">A\nAC\n"}, {"sub/16S.fas", ">B\nGT\n"}}, std::nullopt},  // a sub-folder
        {{{"table.tsv", "seqid\tsequence_COI\nA\tAC\n"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        // A new folder for each case, since files left from the case before would change the
        // format found.
        TempFolder dir;
        for (const auto& [name, content] : c.files) dir.write(name, content);
        if (c.format)
            EXPECT_EQ(autodetect(dir.path()), std::make_pair(FileType::Directory, *c.format));
        else
            EXPECT_THROW(autodetect(dir.path()), UnknownFileFormat);
    }
}

// What is not read says why, in words the user can act on.
TEST(Detection, UnknownFormatsSayWhy) {
    TempFolder dir;
    const auto empty = dir.write("empty.fas", "");
    // FF FE is the byte-order mark of little-endian UTF-16. The length of 8 is given because every
    // second byte of the text is zero, which would end the string early.
    const auto utf16 = dir.write("u16.fas", std::string("\xff\xfe>\0a\0\n\0", 8));
    const auto prose = dir.write("notes.txt", "hello world\n");
    const auto piped = dir / "piped";
    std::filesystem::create_directories(piped / "sub");
    dir.write("piped/a.fas", ">a\nAC\n");
    // Opening a pipe that nobody writes to blocks, so detection has to refuse it by its file type;
    // an attempt to read it would hang the test.
    ASSERT_EQ(mkfifo((piped / "p.fas").c_str(), 0600), 0);
    // With sub gone, the pipe is the only entry that is not a regular file, so the reason expected
    // below cannot name another one.
    std::filesystem::remove(piped / "sub");
    const auto nested = dir / "nested";
    std::filesystem::create_directories(nested / "sub");
    const auto mixed = dir / "mixed";
    std::filesystem::create_directories(mixed);
    dir.write("mixed/a.fas", ">a\nAC\n");
    dir.write("mixed/b.phy", "1 2\na AC\n");
    const auto odd = dir / "odd";
    std::filesystem::create_directories(odd);
    dir.write("odd/a.fas", ">a\nAC\n");
    dir.write("odd/readme.txt", "hello world\n");
    const std::string formats =
        "(FASTA, PHYLIP, ALI, NEXUS or a tab-separated table, or a folder or ZIP archive of FASTA, PHYLIP or ALI files)";
    struct Case {
        std::filesystem::path path;
        std::string reason;
    };
    // Pipes and sub-folders are named by their entry alone, but a file with a problem of its own
    // is named by its full path, followed by the reason it would get as a single file.
    const std::vector<Case> cases = {
        {empty, "the file is empty"},
        {utf16, "it is UTF-16 text; save it as UTF-8"},
        {prose, "it is not a format Seqloom reads " + formats},
        {piped, "\"p.fas\" in it is a named pipe"},
        {nested, "\"sub\" in it is a folder (markers are read from the folder itself, not from folders in it)"},
        {mixed, "its files are not all of one format (FASTA, PHYLIP or ALI); put each format in a folder of its own"},
        {odd, "its file \"" + (odd / "readme.txt").string() + "\": it is not a format Seqloom reads " + formats},
        {fixture("traversal.zip"), "its member \"../evil.fas\" would leave the archive"},
    };
    for (const auto& c : cases) {
        try {
            autodetect(c.path);
            ADD_FAILURE() << c.path;
        } catch (const UnknownFileFormat& e) {
            EXPECT_EQ(std::string(e.what()), "Unknown FileFormat for " + c.path.string() + ": " + c.reason);
        }
    }
    // A UTF-8 byte-order mark is no part of the text.
    const auto bom = dir.write("bom.fas", "\xef\xbb\xbf>a\nACGT\n>b\nACGA\n");
    EXPECT_EQ(autodetect(bom), std::make_pair(FileType::File, FileFormat::Fasta));
    // The reader has to drop the mark just as detection does: it stands before the first ">", so
    // if kept it would hide the header of sample a.
    const GenePtr gene = read_from_path(bom).next();
    ASSERT_TRUE(gene);
    EXPECT_EQ(gene->series->key(0), make_key("a"));
    EXPECT_EQ(gene->series->sequence(1), "ACGA");
}

TEST(Detection, ZipArchives) {
    EXPECT_EQ(autodetect(fixture("markers.zip")), std::make_pair(FileType::ZipArchive, FileFormat::Fasta));
    // Members in a sub-folder, tab tables and a member path that leaves the
    // root are no container of markers.
    for (const char* name : {"nested.zip", "tables.zip", "traversal.zip"}) {
        // Type and format are checked apart to show where the refusal comes from: these are
        // recognised as archives, and only the search for a format in them fails.
        EXPECT_EQ(autodetect_type(fixture(name)), FileType::ZipArchive) << name;
        EXPECT_THROW(autodetect_format(fixture(name), FileType::ZipArchive), UnknownFileFormat) << name;
    }
    // Cut before its directory record, an archive is still an archive (a
    // damaged one), not a text that happens to hold a tab.
    EXPECT_EQ(autodetect_type(fixture("truncated.zip")), FileType::ZipArchive);

    TempFolder dir;
    const auto empty = dir / "empty.zip";
    // Closing completes the archive on disk, so it must come before detection. With no members it
    // counts as FASTA, like an empty folder, and reads as no genes.
    ZipArchive::open(empty, ZipArchive::Mode::Create)->close();
    EXPECT_EQ(autodetect(empty), std::make_pair(FileType::ZipArchive, FileFormat::Fasta));
    EXPECT_EQ(read_from_path(empty).collect().size(), 0u);

    const auto ali = dir / "ali.zip";
    auto archive = ZipArchive::open(ali, ZipArchive::Mode::Create);
    archive->add_text("COI.ali", "#Number of positions: 2\n>A\nAC\n");
    archive->close();
    EXPECT_EQ(autodetect(ali), std::make_pair(FileType::ZipArchive, FileFormat::Ali));
}

TEST(Detection, MissingAndSpecialPaths) {
    try {
        autodetect(std::filesystem::path("/nonexistent/seqloom/COI.fas"));
        FAIL();
    } catch (const FileNotFound& e) {
        EXPECT_STREQ(e.what(), "File not found: /nonexistent/seqloom/COI.fas");
        EXPECT_STREQ(e.type_name(), "FileNotFound");
    }
    try {
        // The path exists but is neither a file nor a folder, so the error is about its type and
        // not about a missing file.
        autodetect(std::filesystem::path("/dev/null"));
        FAIL();
    } catch (const UnknownFileType& e) {
        EXPECT_STREQ(e.what(), "Unknown FileType for /dev/null");
    }
    TempFolder dir;
    // A link to itself can never be resolved. The system reports that as too many links rather
    // than as a missing file, yet callers get the same FileNotFound.
    std::filesystem::create_symlink(dir / "loop", dir / "loop");
    EXPECT_THROW(autodetect(dir / "loop"), FileNotFound);
}

TEST(Detection, EmptyDirectoryReadsAsNoGenes) {
    TempFolder dir;
    GeneStream stream = read_from_path(dir.path());
    // The source is known even though no gene will come, so a caller can still ask for the type
    // and format of an empty input.
    ASSERT_TRUE(stream.source());
    EXPECT_EQ(stream.source()->type, FileType::Directory);
    EXPECT_EQ(stream.source()->format, FileFormat::Fasta);
    EXPECT_EQ(stream.next(), nullptr);
}

TEST(Detection, Extensions) {
    EXPECT_EQ(get_extension(FileType::File, FileFormat::Fasta), ".fas");
    // For a single file the format decides the ending. A folder has none and an archive has
    // ".zip", whatever the format.
    EXPECT_EQ(get_extension(FileType::File, FileFormat::IQTree), ".nex");
    EXPECT_EQ(get_extension(FileType::Directory, FileFormat::IQTree), "");
    EXPECT_EQ(get_extension(FileType::ZipArchive, FileFormat::PartitionFinder), ".zip");
}

TEST(Detection, RegistrationOrderIsOrderOfTrial) {
    // The order is part of the contract: PHYLIP stands before Tab, which is why a counts line with
    // a tab in it is PHYLIP. NEXUS and Tab are absent from the archive list below, so an archive
    // of tables is refused.
    EXPECT_EQ(registered_tests(FileType::File),
              (std::vector<FileFormat>{FileFormat::Nexus, FileFormat::Fasta, FileFormat::Phylip, FileFormat::Tab,
                                       FileFormat::Ali}));
    EXPECT_EQ(registered_tests(FileType::ZipArchive),
              (std::vector<FileFormat>{FileFormat::Fasta, FileFormat::Phylip, FileFormat::Ali}));
}
