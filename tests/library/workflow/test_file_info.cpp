/*
 * Scans small sequence inputs with file_info_from_path and checks the totals, marker records and
 * sample groups that come back. Files are scanned into a DataSet handed in by the caller, and
 * files given the same set can have their sample groups merged. Further tests pin down when the
 * callbacks run during a scan, which errors end it, and how a Concatenation gathers the markers of
 * its files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/temp_dir.hpp"
#include "library/formats/format_errors.hpp"
#include "library/formats/readers.hpp"
#include "library/workflow/file_info.hpp"

using namespace seqloom;
using namespace seqloom::workflow;
namespace fs = std::filesystem;

namespace {

using Items = std::vector<std::string>;

fs::path data(const std::string& name) {
    return fs::path(SEQLOOM_TEST_DATA) / "workflow" / name;
}

// Keeps the map's own iteration order, so comparing the result also checks the order of the
// markers.
Items names(const CharsetMap& charsets) {
    Items out;
    for (const auto& [name, charset] : charsets) out.push_back(name);
    return out;
}

// One input and what its scan must report. missing also counts gap symbols, so characters less
// missing gives the nucleotides: 16 - 8 = 8 for coi.fas.
struct ScanCase {
    std::string file;
    std::string label;
    std::string uniform;
    std::size_t characters;
    std::size_t missing;
    Items markers;
    Items samples;
};

}  // namespace

TEST(FileInfo, ScansEachFormatIntoTotalsLabelsAndSamples) {
    const std::vector<ScanCase> cases = {
        // c has only missing and gap symbols: counted in characters, not a sample.
        {"coi.fas", "Fasta", "No", 16, 8, {"coi"}, {"a", "b"}},
        {"cytb.phy", "Phylip", "Yes", 12, 1, {"cytb"}, {"a", "b", "d"}},
        // 16S uniform, 18S not.
        {"markers.tsv", "Tabfile", "Mixed", 15, 1, {"16S", "18S"}, {"a", "e"}},
        {"multi", "Multi-Fasta", "Yes", 10, 0, {"h3", "wnt"}, {"a", "f", "g"}},
        // ALI symbols are "?" and "*", compared case-sensitively: N counts as a
        // nucleotide, "-" too. Two key levels give merged sample names.
        {"rag1.ali", "Ali", "No", 10, 4, {"rag1"}, {"a_v1", "b_"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // A new set for each case, so samples of one input cannot show up in the next.
        auto set = std::make_shared<DataSet>();
        FilePtr file = file_info_from_path(data(c.file), set);
        EXPECT_EQ(file->path, data(c.file));
        EXPECT_EQ(file->name(), c.file);
        EXPECT_EQ(file->format, c.label);
        EXPECT_EQ(uniformity_text(file->uniform), c.uniform);
        EXPECT_EQ(file->characters, c.characters);
        EXPECT_EQ(file->characters_missing, c.missing);
        EXPECT_EQ(file->nucleotides(), c.characters - c.missing);
        EXPECT_EQ(names(file->charsets), c.markers);
        // Stops the test here when the group is null, because the next line dereferences it.
        ASSERT_TRUE(file->samples);
        EXPECT_EQ(file->samples->iterate(), c.samples);
        EXPECT_EQ(file->sample_count(), c.samples.size());
    }
}

TEST(FileInfo, MarkerRecordStartsWithoutDecisions) {
    auto set = std::make_shared<DataSet>();
    FilePtr file = file_info_from_path(data("coi.fas"), set);
    // The first dereference reaches the shared pointer in the map, the second the Charset. The
    // marker has to be present, as the result of find is not checked.
    const Charset& coi = **file->charsets.find("coi");
    EXPECT_EQ(coi.characters, 16u);
    EXPECT_EQ(coi.characters_missing, 8u);
    EXPECT_DOUBLE_EQ(coi.missing(), 0.5);
    EXPECT_EQ(coi.uniform, Uniformity::No);
    EXPECT_EQ(coi.samples->iterate(), (Items{"a", "b"}));
    // The translation starts as the marker's own name, not unset; an unset one marks the marker
    // for deletion.
    EXPECT_EQ(coi.translation, "coi");
    EXPECT_FALSE(coi.aligned);
    EXPECT_FALSE(coi.split);

    const FilePtr tsv = file_info_from_path(data("markers.tsv"), set);
    // One marker of each kind in a file is what makes the file as a whole "Mixed".
    EXPECT_EQ((*tsv->charsets.find("16S"))->uniform, Uniformity::Yes);
    EXPECT_EQ((*tsv->charsets.find("18S"))->uniform, Uniformity::No);
}

TEST(FileInfo, EmptyDirectoryIsAnEmptyMultiFastaContainer) {
    TempDir dir("seqloom_wf_test_");
    auto set = std::make_shared<DataSet>();
    FilePtr file = file_info_from_path(dir.path(), set);
    EXPECT_EQ(file->format, "Multi-Fasta");
    EXPECT_EQ(file->characters, 0u);
    // With no characters the share is 0.0, not the NaN that 0 / 0 would give.
    EXPECT_DOUBLE_EQ(file->missing(), 0.0);
    EXPECT_EQ(file->uniform, Uniformity::Yes);
    EXPECT_TRUE(file->charsets.empty());
    EXPECT_EQ(file->sample_count(), 0u);
}

TEST(FileInfo, CallsBeforeReadingOnceDetectedAndBeforeAnyFileIsRead) {
    // What the call adds to the folder's files is read: the snapshot of the
    // inputs that a scan takes beside the detection is complete by then.
    TempDir dir("seqloom_wf_test_");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // scan starts.
    std::ofstream(dir.path() / "coi.fas") << ">a\nACGT\n";
    std::ofstream(dir.path() / "cytb.fas") << ">a\nGG\n";
    auto set = std::make_shared<DataSet>();
    int calls = 0;
    // The third argument, empty here, is the checker that runs per marker; the last one is the
    // call under test.
    FilePtr file = file_info_from_path(dir.path(), set, {}, false, [&] {
        ++calls;
        std::ofstream(dir.path() / "coi.fas", std::ios::app) << ">b\nAC\n";
        std::ofstream(dir.path() / "cytb.fas", std::ios::app) << ">c\nTT\n";
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(file->format, "Multi-Fasta");
    EXPECT_EQ(file->samples->iterate(), (Items{"a", "b", "c"}));
    // coi holds 4 + 2 and cytb 2 + 2 characters once the appended records are read. Without them
    // the total would be 6, and b and c would be absent.
    EXPECT_EQ(file->characters, 10u);

    // A detection error comes before the call.
    calls = 0;
    EXPECT_THROW(file_info_from_path(data("notes.txt"), set, {}, false, [&] { ++calls; }), UnknownFileFormat);
    EXPECT_EQ(calls, 0);
}

TEST(FileInfo, MissingSymbolsCountedWhileReadingAsAfter) {
    // Counted as the lines are split, for a folder's files (parsed several at
    // a time) and for one file: the totals of a plain count of each marker's
    // sequences. A sample of missing and gap symbols alone is not present.
    TempDir dir("seqloom_wf_test_");
    std::string wrapped;
    // 200 lines of 70 equal symbols. Four of the eight symbols (N, -, n, ?) are missing or gap,
    // which makes 100 lines or 7000 symbols. They fall on both even and odd lines, so they are met
    // with both line endings.
    for (int i = 0; i < 200; ++i) wrapped += std::string(70, "ACNGT-n?"[i % 8]) + (i % 2 ? "\r\n" : "\n");
    // Binary mode keeps each "\r\n" as written on platforms that translate line ends.
    std::ofstream(dir.path() / "a.fas", std::ios::binary) << ">s1\r\nNNAC\r\nG-T?\r\n>s2\r\nnn--\r\n>s5\r\nAN\r\n";
    std::ofstream(dir.path() / "b.fas", std::ios::binary) << ">s3\n" << wrapped << "\n>s4\nACGT  \n";
    for (const fs::path& path : {dir.path(), dir.path() / "a.fas"}) {
        SCOPED_TRACE(path.string());
        std::size_t expected = 0;
        // The reference count comes from the sequences the reader returns; each comparison adds 0
        // or 1.
        for (const GenePtr& gene : read_from_path(path))
            for (std::size_t i = 0; i < gene->series->size(); ++i)
                for (const char c : gene->series->sequence(i)) expected += std::string_view("Nn?-").find(c) != std::string_view::npos;
        FilePtr file = file_info_from_path(path, std::make_shared<DataSet>());
        EXPECT_EQ(file->characters_missing, expected);
        // 4 in s1 (N, N, -, ?), 4 in s2 and 1 in s5.
        EXPECT_EQ((*file->charsets.find("a"))->characters_missing, 9u);  // "NNACG-T?", "nn--", "AN"
    }
    // s2 has no nucleotide and drops out. The others keep file order, then order within the file,
    // so s5 comes before s3.
    EXPECT_EQ(file_info_from_path(dir.path(), std::make_shared<DataSet>())->samples->iterate(), (Items{"s1", "s5", "s3", "s4"}));
}

TEST(FileInfo, FilesOnOneSetShareSamples) {
    auto set = std::make_shared<DataSet>();
    FilePtr coi = file_info_from_path(data("coi.fas"), set);
    FilePtr cytb = file_info_from_path(data("cytb.phy"), set);
    DataGroup both(set);
    // Merging changes only the receiving group: coi must still lack d afterwards.
    both.merge({coi->samples.get(), cytb->samples.get()});
    EXPECT_EQ(both.iterate(), (Items{"a", "b", "d"}));
    EXPECT_EQ(coi->samples->iterate(), (Items{"a", "b"}));
    EXPECT_EQ(cytb->samples->iterate(), (Items{"a", "b", "d"}));
}

TEST(FileInfo, ErrorsAndCancellationReachTheCallerUnchanged) {
    auto set = std::make_shared<DataSet>();
    EXPECT_THROW(file_info_from_path(data("absent.fas"), set), FileNotFound);
    EXPECT_THROW(file_info_from_path(data("notes.txt"), set), UnknownFileFormat);

    // The checker runs after every marker; what it throws ends the scan.
    struct Stop {};
    int calls = 0;
    // "multi" has two markers, h3 and wnt, so the throw comes at the last one. Stop has no base
    // class, so it would not match if the scan wrapped it in another exception.
    EXPECT_THROW(file_info_from_path(data("multi"), set,
                                     [&] {
                                         if (++calls == 2) throw Stop{};
                                     }),
                 Stop);
    EXPECT_EQ(calls, 2);
}

TEST(Concatenation, CharsetsFollowFileOrderAndRemoveFileForgetsOne) {
    Concatenation run;
    for (const char* name : {"markers.tsv", "coi.fas", "multi"}) {
        // Scanning into the run's own set puts all the files' samples in one DataSet.
        FilePtr file = file_info_from_path(data(name), run.samples);
        run.files.insert_or_assign(file->path, file);
    }
    EXPECT_EQ(names(run.charsets()), (Items{"16S", "18S", "coi", "h3", "wnt"}));
    // Copies the shared pointer, so the record outlives its removal from run.files.
    const FilePtr coi = *run.files.find(data("coi.fas"));
    run.remove_file(*coi);
    EXPECT_EQ(names(run.charsets()), (Items{"16S", "18S", "h3", "wnt"}));
    EXPECT_EQ(run.files.size(), 2u);
    // The markers' Charset records are shared, not copied.
    EXPECT_EQ(run.charsets().find("h3")->get(),
              (*run.files.find(data("multi")))->charsets.find("h3")->get());
}

TEST(Concatenation, FormatLabelsAndDisplayName) {
    EXPECT_EQ(formats_short(FileType::File, FileFormat::Tab), "Tabfile");
    EXPECT_EQ(formats_short(FileType::File, FileFormat::Nexus), "Nexus");
    EXPECT_EQ(formats_short(FileType::ZipArchive, FileFormat::Phylip), "Multi-Phylip");
    EXPECT_EQ(formats_short(FileType::Directory, FileFormat::Ali), "Multi-Ali");
    // This pair has no label, and the result tests as false.
    EXPECT_FALSE(formats_short(FileType::Directory, FileFormat::Nexus));

    Charset c("COI");
    EXPECT_EQ(c.display_name(), "COI");
    c.translation = "cox1";
    EXPECT_EQ(c.display_name(), "cox1");
    c.translation.reset();
    EXPECT_EQ(c.display_name(), "COI");  // marked for deletion: still shows its own name
    EXPECT_DOUBLE_EQ(c.missing(), 0.0);
}
