/*
 * Exports marker files through writers chosen by scheme and compression, and checks what is left
 * on disk after success and after failure. Results must replace an old file only when the whole
 * run succeeds, and unsuitable destinations are refused before any input is read. StagedFiles
 * gives the same promise for a folder of reports: files are written to its path and reach the
 * target on commit. The last tests cover the scheme table and the parsing of option text into
 * typed values.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/error.hpp"
#include "library/writers/export.hpp"
#include "library/writers/file_scheme.hpp"
#include "library/writers/staged_output.hpp"
#include "support/files.hpp"

using namespace seqloom;
namespace fs = std::filesystem;

namespace {

using seqloom::test::read_file;

class ExportTest : public ::testing::Test {
protected:
    // B is shorter than A in coi.fas, so padding shows. more/coi.fas has the same file name and so
    // gives a second marker called coi.
    void SetUp() override {
        temp_.write("coi.fas", ">A\nACGT\n>B\nAC\n");
        temp_.write("16S.fas", ">A\nGG\n");
        temp_.write("more/coi.fas", ">C\nTTTT\n");
    }

    // Everything in the folder except the inputs.
    std::vector<std::string> outputs() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_)) {
            const auto name = e.path().filename().string();
            if (name != "coi.fas" && name != "16S.fas" && name != "more") out.push_back(name);
        }
        return out;
    }
    test::TempFolder temp_{"seqloom_export_"};
    const fs::path dir_ = temp_.path();
};

}  // namespace

TEST_F(ExportTest, WritesThroughTheSchemeWriter) {
    auto writer = scheme_writer(FileScheme::ConcatFasta, FileCompression::Uncompressed);
    export_inputs({dir_ / "coi.fas", dir_ / "16S.fas"}, *writer, dir_ / "all.fas");
    // B's AC is padded to the 4 columns of coi, then gets 2 gaps for 16S, which it lacks: AC----.
    EXPECT_EQ(read_file(dir_ / "all.fas"), ">A\nACGTGG\n>B\nAC----\n");
    // A single entry also shows that no temporary file stays beside the result.
    EXPECT_EQ(outputs(), std::vector<std::string>{"all.fas"});

    // An existing file is replaced.
    export_inputs({dir_ / "16S.fas"}, *writer, dir_ / "all.fas");
    EXPECT_EQ(read_file(dir_ / "all.fas"), ">A\nGG\n");

    auto zipped = scheme_writer(FileScheme::MultiFasta, FileCompression::ZipArchive);
    EXPECT_EQ(zipped->type(), FileType::ZipArchive);
    export_inputs({dir_ / "coi.fas"}, *zipped, dir_ / "m.zip");
    EXPECT_TRUE(fs::is_regular_file(dir_ / "m.zip"));
}

TEST_F(ExportTest, FailuresLeaveTheDestinationAsItWas) {
    std::ofstream(dir_ / "keep.fas") << "old";
    auto writer = scheme_writer(FileScheme::ConcatFasta, FileCompression::Uncompressed);
    try {
        // The clash appears only at the third input, after two good ones; the error names the
        // first file that has the marker.
        export_inputs({dir_ / "coi.fas", dir_ / "16S.fas", dir_ / "more" / "coi.fas"}, *writer, dir_ / "keep.fas");
        FAIL();
    } catch (const ValueError& e) {
        EXPECT_EQ(std::string(e.what()), "Duplicate charsets from \"" + (dir_ / "coi.fas").string() + "\"");
    }
    EXPECT_EQ(read_file(dir_ / "keep.fas"), "old");

    EXPECT_THROW(export_inputs({dir_ / "missing.fas"}, *writer, dir_ / "keep.fas"), Error);
    EXPECT_EQ(read_file(dir_ / "keep.fas"), "old");

    auto multi = scheme_writer(FileScheme::MultiPhylip, FileCompression::Uncompressed);
    // Even an empty folder counts as taken: a multi-file export has to make its folder itself.
    fs::create_directory(dir_ / "taken");
    try {
        export_inputs({dir_ / "coi.fas"}, *multi, dir_ / "taken");
        FAIL();
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "Destination must be the name of a new directory");
    }
    // No temporary folder is left behind.
    std::vector<std::string> expected = {"keep.fas", "taken"};
    auto got = outputs();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
}

// A destination that is a link, a pipe, a device or a socket: the link's file
// is replaced and the link stays; the others are refused before anything is
// read, and stay what they were.
TEST_F(ExportTest, LinksLeadToTheirFileAndSpecialFilesAreRefused) {
    auto writer = scheme_writer(FileScheme::ConcatFasta, FileCompression::Uncompressed);
    std::ofstream(dir_ / "real.fas") << "old";
    // A relative target is resolved from the link's own folder, so this leads to dir_/real.fas
    // whatever the working directory is.
    fs::create_symlink("real.fas", dir_ / "link.fas");
    export_inputs({dir_ / "16S.fas"}, *writer, dir_ / "link.fas");
    // is_symlink looks at the link itself. Renaming a finished file over the link would have
    // turned it into a regular file.
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.fas"));
    EXPECT_EQ(read_file(dir_ / "real.fas"), ">A\nGG\n");
    // A link that leads nowhere yet makes its file.
    fs::create_symlink("later.fas", dir_ / "dangling.fas");
    export_inputs({dir_ / "16S.fas"}, *writer, dir_ / "dangling.fas");
    EXPECT_TRUE(fs::is_symlink(dir_ / "dangling.fas"));
    EXPECT_EQ(read_file(dir_ / "later.fas"), ">A\nGG\n");

    // Opening a pipe for writing normally blocks until a reader comes, so a destination that was
    // opened before being checked would hang the test.
    ASSERT_EQ(mkfifo((dir_ / "pipe.fas").c_str(), 0600), 0);
    fs::create_symlink("pipe.fas", dir_ / "to_pipe.fas");
    std::ofstream(dir_ / "afile") << "x";
    struct Case {
        fs::path destination;
        std::string message;
    };
    // The messages name the path as given, so the link and not the pipe behind it. For
    // afile/sub/x.fas they blame afile, the part that exists and is no folder, rather than the
    // absent sub.
    const std::vector<Case> cases = {
        {dir_ / "pipe.fas", "Cannot write \"" + (dir_ / "pipe.fas").string() + "\": it is a named pipe, not a file; choose the name of a file"},
        {dir_ / "to_pipe.fas", "Cannot write \"" + (dir_ / "to_pipe.fas").string() + "\": it is a named pipe, not a file; choose the name of a file"},
        {"/dev/null", "Cannot write \"/dev/null\": it is a device, not a file; choose the name of a file"},
        {dir_ / "afile" / "x.fas", "Cannot write \"" + (dir_ / "afile" / "x.fas").string() + "\": \"" + (dir_ / "afile").string() + "\" is a file, not a folder"},
        {dir_ / "afile" / "sub" / "x.fas", "Cannot write \"" + (dir_ / "afile" / "sub" / "x.fas").string() + "\": \"" + (dir_ / "afile").string() + "\" is a file, not a folder"},
        {dir_ / "none" / "x.fas", "Cannot write \"" + (dir_ / "none" / "x.fas").string() + "\": its folder does not exist"},
        {"", "The destination is empty: give the name of the file or folder to write"},
    };
    for (const auto& c : cases) {
        try {
            // A missing input shows that nothing was read before the refusal.
            export_inputs({dir_ / "missing.fas"}, *writer, c.destination);
            // ADD_FAILURE does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << c.destination;
        } catch (const IOError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
    // A pipe replaced by a finished file would show here as a regular file.
    EXPECT_EQ(fs::status(dir_ / "pipe.fas").type(), fs::file_type::fifo);
    EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character);
    EXPECT_EQ(read_file(dir_ / "afile"), "x");
    // Nothing of the runs is left beside the destinations.
    for (const auto& e : fs::directory_iterator(dir_))
        EXPECT_FALSE(is_run_folder_name(e.path().filename().string())) << e.path();
}

// A report folder may be made with its parents, and files saved there
// replace their namesakes only when committed; what it made is removed again
// when the files are not.
TEST_F(ExportTest, StagedFilesGoIntoTheirFolderOnlyWhenCommitted) {
    std::ofstream(dir_ / "afile") << "x";
    try {
        // The constructor itself refuses, before anything can be written.
        StagedFiles refused(dir_ / "afile" / "reports");
        FAIL();
    } catch (const IOError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot make the folder \"" + (dir_ / "afile" / "reports").string() +
                                             "\": \"" + (dir_ / "afile").string() + "\" is a file, not a folder");
    }
    {
        // Leaves the scope without commit. Both new and reports were made for this run, so the
        // destructor removes both.
        StagedFiles abandoned(dir_ / "new" / "reports");
        std::ofstream(abandoned.path() / "summary.tsv") << "a";
    }
    EXPECT_FALSE(fs::exists(dir_ / "new"));

    fs::create_directory(dir_ / "reports");
    std::ofstream(dir_ / "reports" / "summary.tsv") << "old";
    std::ofstream(dir_ / "reports" / "notes.txt") << "mine";
    {
        StagedFiles saved(dir_ / "reports");
        std::ofstream(saved.path() / "summary.tsv") << "new";
        // Until commit the new text is only in the staging folder, and the target still shows the
        // old one.
        EXPECT_EQ(read_file(dir_ / "reports" / "summary.tsv"), "old");
        saved.commit();
    }
    // Only files of the same name are replaced; notes.txt has no staged counterpart and stays.
    EXPECT_EQ(read_file(dir_ / "reports" / "summary.tsv"), "new");
    EXPECT_EQ(read_file(dir_ / "reports" / "notes.txt"), "mine");
    // Counted after saved is destroyed: summary.tsv and notes.txt, with no staging leftovers among
    // them.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_ / "reports")) ++entries;
    EXPECT_EQ(entries, 2u);

    // A folder of a report's name is not replaced.
    fs::create_directory(dir_ / "reports" / "table.tsv");
    StagedFiles blocked(dir_ / "reports");
    std::ofstream(blocked.path() / "table.tsv") << "t";
    // check finds the clash without committing, so a caller can learn of it beforehand.
    EXPECT_THROW(blocked.check(), IOError);
}

TEST(FileScheme, NamesLabelsAndContainers) {
    EXPECT_EQ(file_schemes().size(), 10u);
    EXPECT_EQ(label(FileScheme::ConcatTab), "Tabfile");
    EXPECT_EQ(scheme_from_name("iqtree"), FileScheme::IQTree);
    // An unknown name gives an empty optional rather than an exception.
    EXPECT_EQ(scheme_from_name("nexus"), std::nullopt);
    EXPECT_EQ(container(FileScheme::MultiAli), FileType::Directory);
    // Zip compression turns the scheme's folder into an archive; the scheme's own container stays
    // Directory.
    EXPECT_EQ(output_container(FileScheme::MultiAli, FileCompression::ZipArchive), FileType::ZipArchive);
    EXPECT_EQ(scheme_writer(FileScheme::InterNexus, FileCompression::Uncompressed)->format(), FileFormat::Nexus);
}

TEST(ValueFromText, ParsesToTheFieldsType) {
    auto writer = scheme_writer(FileScheme::InterNexus, FileCompression::Uncompressed);
    struct Case {
        std::string key, text;
        Value value;
    };
    // The field decides which type the text becomes, and the comparison covers type and value.
    // Choices can be given by their label, so "Unpadded" gives the empty string and "tab" a tab
    // character.
    const std::vector<Case> cases = {
        {"padding", "?", "?"},         {"padding", "Unpadded", ""},
        {"case", "Upper", TextCase::Upper}, {"case", "lowercase", TextCase::Lower},
        {"justification", "Center", Justification::Center}, {"justification", "none", Justification::NoJust},
        {"separator", "tab", "\t"},    {"separator", "space", " "},
        {"sanitize", "false", false},  {"adjust_frames", "yes", true},
    };
    for (const auto& c : cases) EXPECT_EQ(value_from_text(writer->field(c.key), c.text), c.value) << c.key << c.text;
    // Padding takes only its listed choices, so other text is an error and not a new padding
    // symbol.
    EXPECT_THROW(value_from_text(writer->field("padding"), "X"), ValueError);
    EXPECT_THROW(value_from_text(writer->field("sanitize"), "maybe"), ValueError);
    Field n("n", {.type = ValueType::Int});
    EXPECT_EQ(value_from_text(n, "42"), Value(42));
    // The whole text has to be a number; a leading 4 is not enough.
    EXPECT_THROW(value_from_text(n, "4x"), ValueError);
}
