/*
 * Checks the rules that turn a user's choices into an export destination, and the conditions under
 * which an export may go ahead. Plain functions derive the default name, the file filter, the
 * extension and the place of the timestamp, and decide whether a target may be used or trees may
 * be built. InputSnapshot covers the other end: it records the inputs once, and later calls of
 * verify compare them with that record. Most checks are tables of cases; those that need real
 * files make them in a PrivateTemp folder.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "core/error.hpp"
#include "pipeline/export_options.hpp"
#include "pipeline/input_snapshot.hpp"
#include "pipeline_fixtures.hpp"

namespace seqloom {
namespace {

namespace fs = std::filesystem;

TEST(ExportOptions, DefaultNameFromTheInputsAndTheTimestamp) {
    EXPECT_EQ(default_base_name({"data/coi.fas"}), "coi");
    // The trailing slash leaves the path without a file name, so the folder's own name has to be
    // used.
    EXPECT_EQ(default_base_name({"data/markers/"}), "markers");
    // With more than one input no single name fits, and the fixed word "sequences" is used.
    EXPECT_EQ(default_base_name({"coi.fas", "16S.phy"}), "sequences");
    EXPECT_EQ(default_export_name("coi", "20211203T153012"), "coi_20211203T153012");
    EXPECT_EQ(default_export_name("coi", std::nullopt), "coi");

    std::tm moment{};
    // std::tm counts years from 1900 and months from 0, so 11 is December and the expected text
    // has 12.
    moment.tm_year = 2021 - 1900;
    moment.tm_mon = 11;
    moment.tm_mday = 3;
    moment.tm_hour = 15;
    moment.tm_min = 30;
    moment.tm_sec = 12;
    // A negative value lets mktime work out daylight saving time itself. As mktime reads the
    // fields as local time, export_timestamp must write local time to give back 15:30:12.
    moment.tm_isdst = -1;
    EXPECT_EQ(export_timestamp(std::mktime(&moment)), "20211203T153012");
    // Without an argument the value depends on the clock, so only its form can be checked.
    EXPECT_TRUE(std::regex_match(export_timestamp(), std::regex(R"(\d{8}T\d{6})")));
}

TEST(ExportOptions, FiltersAndExtensionsOfTheSaveDialog) {
    struct Case {
        FileScheme scheme;
        FileCompression compression;
        const char* filter;
        const char* typed;
        const char* chosen;
    };
    const std::vector<Case> cases = {
        {FileScheme::ConcatTab, FileCompression::Uncompressed, "Tabfile (*.tsv)", "result.txt", "result.tsv"},
        {FileScheme::MultiFasta, FileCompression::Uncompressed, "Multifile Fasta (*)", "out.d", "out.d"},
        {FileScheme::MultiFasta, FileCompression::ZipArchive, "Multifile Fasta (*.zip)", "dir/out", "dir/out.zip"},
        {FileScheme::InterNexus, FileCompression::Uncompressed, "Interleaved Nexus (*.nex)", "out", "out.nex"},
        // A File scheme has no compression: the list falls back to "None".
        {FileScheme::ConcatFasta, FileCompression::ZipArchive, "Concatenated Fasta (*.fas)", "a.b.c", "a.b.fas"},
    };
    for (const auto& c : cases) {
        // The compression is settled first, because filter, container and extension all depend on
        // it. For ConcatFasta with ZipArchive the result must lead to ".fas", not ".zip".
        const FileCompression compression = effective_compression(c.scheme, c.compression);
        EXPECT_EQ(export_filter(c.scheme, compression), c.filter);
        const FileType type = output_container(c.scheme, compression);
        // Only the last suffix is replaced: "a.b.c" becomes "a.b.fas" and "result.txt" becomes
        // "result.tsv". A folder such as "out.d" keeps its name whole.
        EXPECT_EQ(with_export_extension(c.typed, export_extension(type, format(c.scheme))), fs::path(c.chosen))
            << c.typed;
    }
    EXPECT_FALSE(compression_allowed(FileScheme::ConcatTab));
    EXPECT_TRUE(compression_allowed(FileScheme::IQTree));
}

TEST(ExportOptions, TimestampGoesBeforeTheExtensionOfFilesAndAfterFolders) {
    EXPECT_EQ(with_timestamp("out/all.nex", "T1", true), fs::path("out/all_T1.nex"));
    EXPECT_EQ(with_timestamp("all", "T1", true), fs::path("all_T1"));
    // For a folder the ".d" belongs to the name, and the trailing slash must go, or the timestamp
    // would land inside the folder.
    EXPECT_EQ(with_timestamp("run.d/", "T1", false), fs::path("run.d_T1"));
    // A leading dot starts a hidden name, not an extension, so the timestamp goes to the end.
    EXPECT_EQ(with_timestamp(".nex", "T1", true), fs::path(".nex_T1"));
}

TEST(ExportOptions, DestinationRules) {
    test::PrivateTemp temp;
    const fs::path folder = temp.work() / "taken";
    const fs::path file = temp.work() / "taken.nex";
    fs::create_directory(folder);
    std::ofstream(file) << "old";
    const fs::path fresh = temp.work() / "fresh";
    struct Case {
        FileType container;
        bool trees;
        fs::path target;
        bool refused;
    };
    const std::vector<Case> cases = {
        {FileType::File, false, file, false},  // a file is replaced
        {FileType::File, false, fresh, false},
        {FileType::File, true, file, true},  // with trees the destination is a new folder
        {FileType::File, true, fresh, false},
        {FileType::Directory, false, folder, true},
        {FileType::Directory, false, file, true},
        {FileType::Directory, true, fresh, false},
        {FileType::ZipArchive, true, file, false},
    };
    for (const auto& c : cases) {
        // The expected value restates the rule: a Directory container needs a new folder with or
        // without trees, a File only with trees, a ZipArchive in neither case.
        EXPECT_EQ(needs_new_directory(c.container, c.trees), c.container == FileType::Directory ||
                                                                  (c.container == FileType::File && c.trees));
        if (c.refused) {
            try {
                // The call is caught by hand rather than with EXPECT_THROW so that the message can
                // be compared as well.
                check_destination(c.target, c.container, c.trees);
                ADD_FAILURE() << c.target;
            } catch (const ValueError& e) {
                EXPECT_STREQ(e.what(), "Destination must be the name of a new directory");
            }
        } else {
            EXPECT_NO_THROW(check_destination(c.target, c.container, c.trees)) << c.target;
        }
    }
    // A single file never replaces a folder.
    EXPECT_THROW(check_destination(folder, FileType::File, false), ValueError);
}

TEST(ExportOptions, TreesNeedEveryKeptMarkerAlignedOrUniform) {
    // The flags after the name are kept, aligned and uniform, in that order. A kept marker with
    // both others false blocks trees.
    std::vector<MarkerState> markers = {
        {"COI", true, false, true},   // uniform
        {"ITS", true, false, false},  // neither: blocks trees
        {"16S", false, false, false}, // deleted: does not count
        {"18S", true, true, false},   // marked for alignment
    };
    EXPECT_EQ(markers_blocking_trees(markers), std::vector<std::string>{"ITS"});
    EXPECT_FALSE(trees_available(markers));
    // Aligning the marker and deleting it are two separate ways to lift the block. The flag is set
    // back in between, so that the second way is tested alone.
    markers[1].aligned = true;
    EXPECT_TRUE(trees_available(markers));
    markers[1].aligned = false;
    markers[1].kept = false;
    EXPECT_TRUE(trees_available(markers));
}

TEST(InputSnapshot, TellsAnInputThatChangedOrDisappeared) {
    test::PrivateTemp temp;
    const fs::path file = temp.work() / "coi.fas";
    const fs::path folder = temp.work() / "markers";
    std::ofstream(file) << ">a\nACGT\n";
    fs::create_directory(folder);
    std::ofstream(folder / "16S.fas") << ">a\nGG\n";
    fs::create_directories(folder / "more" / "deeper");
    std::ofstream(folder / "more" / "deeper" / "28S.fas") << ">a\nCC\n";
    // Taken once and never renewed: every check below compares against this state.
    const auto snapshot = InputSnapshot::take({file, folder});
    EXPECT_NO_THROW(snapshot.verify());

    // Gives the text of the error, or a fixed sentence when verify accepts the inputs, so a missed
    // change shows up as a plain text difference.
    auto message = [&] {
        try {
            snapshot.verify();
        } catch (const InputChanged& e) {
            return std::string(e.what());
        }
        return std::string("no change seen");
    };
    std::ofstream(folder / "18S.fas") << ">a\nTT\n";
    EXPECT_EQ(message(), "Input \"" + folder.string() + "\" has changed since it was loaded");
    fs::remove(folder / "18S.fas");
    // Adding and removing a file both alter the folder's own modification time, yet verify must
    // accept it again: what counts is the content of the folder.
    EXPECT_NO_THROW(snapshot.verify());
    // A file two folders down is looked at too.
    std::ofstream(folder / "more" / "deeper" / "28S.fas", std::ios::app) << ">b\nCA\n";
    EXPECT_EQ(message(), "Input \"" + folder.string() + "\" has changed since it was loaded");
    // The folder stays changed; the file, checked first, is named below.
    std::ofstream(file, std::ios::app) << ">b\nACGA\n";
    EXPECT_EQ(message(), "Input \"" + file.string() + "\" has changed since it was loaded");
    // A missing input gets its own wording, apart from one that is there but differs.
    fs::remove(file);
    EXPECT_EQ(message(), "Input \"" + file.string() + "\" has disappeared");
}

}  // namespace
}  // namespace seqloom
