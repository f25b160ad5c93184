#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "core/error.hpp"
#include "core/temp_dir.hpp"
#include "library/formats/format_errors.hpp"
#include "library/formats/tab.hpp"
#include "library/workflow/file_import.hpp"

using namespace seqloom;
using namespace seqloom::workflow;
namespace fs = std::filesystem;

namespace {

using Paths = std::vector<fs::path>;

// The kind and the message of a recorded error.
std::pair<std::string, std::string> kind_and_message(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return {e.type_name(), e.what()};
    } catch (...) {
        return {"?", "?"};
    }
}

fs::path data(const std::string& name) {
    return fs::path(SEQLOOM_TEST_DATA) / "workflow" / name;
}

Paths loaded(const FileImport& import) {
    Paths out;
    for (const auto& [path, file] : import.data.files) out.push_back(path);
    return out;
}

// Stands for the worker's cancellation, which is a kind of Error too.
struct Cancelled : Error {
    Cancelled() : Error("cancelled") {}
    const char* type_name() const noexcept override { return "CancelledError"; }
};

class FileImportTest : public ::testing::Test {
  protected:
    std::shared_ptr<TimestampCounter> counter = std::make_shared<TimestampCounter>();
    FileImport import{counter};

    void load(const Paths& paths) {
        import.queue(paths);
        import.scan_batch();
        import.take_in();
    }
    // The batch's error message; fails the test when the batch succeeds.
    std::string failure(const Paths& paths) {
        import.queue(paths);
        try {
            import.scan_batch();
        } catch (const Error& e) {
            EXPECT_TRUE(import.files_queue.empty());
            EXPECT_TRUE(import.files_ready.empty());
            return e.what();
        }
        ADD_FAILURE() << "the batch did not fail";
        return {};
    }
};

}  // namespace

TEST_F(FileImportTest, BatchIsScannedLastFirstAndTakenInQueueOrder) {
    import.queue({data("markers.tsv"), data("coi.fas")});
    import.queue({data("multi")});
    import.scan_batch();
    ASSERT_EQ(import.files_ready.size(), 3u);
    EXPECT_EQ(import.files_ready.front()->path, data("multi"));
    EXPECT_TRUE(import.files_queue.empty());

    const long before = import.stamp().get();
    const auto taken = import.take_in();
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken.front()->path, data("markers.tsv"));
    EXPECT_EQ(loaded(import), (Paths{data("markers.tsv"), data("coi.fas"), data("multi")}));
    EXPECT_TRUE(import.files_ready.empty());
    EXPECT_GT(import.stamp().get(), before);
}

TEST_F(FileImportTest, DuplicateMarkerFailsTheBatchNamingTheFileQueuedEarlier) {
    load({data("cytb.phy")});
    // coi.fas and more_coi.tsv both hold "coi"; the scan meets more_coi.tsv first.
    EXPECT_EQ(failure({data("coi.fas"), data("markers.tsv"), data("more_coi.tsv")}),
              "Duplicate charsets from \"" + data("coi.fas").string() + "\"");
    EXPECT_EQ(loaded(import), (Paths{data("cytb.phy")}));

    // The same path twice in one batch fails the same way.
    EXPECT_EQ(failure({data("coi.fas"), data("coi.fas")}),
              "Duplicate charsets from \"" + data("coi.fas").string() + "\"");
    // A new file that repeats a loaded marker fails too.
    load({data("coi.fas")});
    EXPECT_EQ(failure({data("more_coi.tsv")}),
              "Duplicate charsets from \"" + data("more_coi.tsv").string() + "\"");
    EXPECT_EQ(loaded(import), (Paths{data("cytb.phy"), data("coi.fas")}));
}

// The wizard's imports: the good paths of a batch are taken in, the bad ones
// listed in queue order with their own errors; the first file to bring a
// marker keeps it.
TEST_F(FileImportTest, KeepingGoingTakesTheGoodPathsAndListsTheBadOnes) {
    load({data("cytb.phy")});
    import.queue({data("coi.fas"), data("bad.phy"), data("notes.txt"), data("more_coi.tsv"), data("rag1.ali")});
    import.scan_batch({}, {}, true);
    import.take_in();
    EXPECT_EQ(loaded(import), (Paths{data("cytb.phy"), data("coi.fas"), data("rag1.ali")}));
    ASSERT_EQ(import.failures.size(), 3u);
    const std::vector<std::pair<fs::path, std::string>> expected = {
        {data("bad.phy"), "ParseError"}, {data("notes.txt"), "UnknownFileFormat"}, {data("more_coi.tsv"), "ValueError"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(import.failures[i].path, expected[i].first);
        EXPECT_EQ(kind_and_message(import.failures[i].error).first, expected[i].second) << i;
    }
    EXPECT_EQ(kind_and_message(import.failures[2].error).second, "Duplicate charsets from \"" + data("coi.fas").string() + "\"");
    EXPECT_EQ(import.summary().markers, 3u);

    // The same path twice in one batch is imported once, without a word.
    import.queue({data("markers.tsv"), data("markers.tsv")});
    import.scan_batch({}, {}, true);
    import.take_in();
    EXPECT_TRUE(import.failures.empty());
    EXPECT_EQ(loaded(import), (Paths{data("cytb.phy"), data("coi.fas"), data("rag1.ali"), data("markers.tsv")}));
}

// A loaded file under another spelling is the same file: refused in plain
// words (the same spelling imports it again).
TEST_F(FileImportTest, ALoadedFileUnderAnotherSpellingIsAlreadyLoaded) {
    load({data("coi.fas")});
    const fs::path spelled = data("coi.fas").parent_path() / "." / "coi.fas";
    EXPECT_EQ(failure({spelled}),
              "\"coi.fas\" is already loaded (as \"" + data("coi.fas").string() + "\")");
    import.queue({spelled, data("cytb.phy")});
    import.scan_batch({}, {}, true);
    import.take_in();
    ASSERT_EQ(import.failures.size(), 1u);
    EXPECT_EQ(kind_and_message(import.failures[0].error).first, "AlreadyLoaded");
    EXPECT_EQ(loaded(import), (Paths{data("coi.fas"), data("cytb.phy")}));
}

TEST_F(FileImportTest, ImportingALoadedPathAgainReplacesItsRecord) {
    load({data("coi.fas"), data("cytb.phy")});
    const CharsetPtr old = *import.data.files.find(data("coi.fas"))->get()->charsets.find("coi");
    old->translation = "cox1";
    old->aligned = true;

    load({data("coi.fas")});
    EXPECT_EQ(loaded(import), (Paths{data("cytb.phy"), data("coi.fas")}));
    const CharsetPtr fresh = *import.data.charsets().find("coi");
    EXPECT_NE(fresh, old);
    EXPECT_EQ(fresh->translation, "coi");
    EXPECT_FALSE(fresh->aligned);
    EXPECT_EQ(import.summary().markers, 2u);
}

TEST_F(FileImportTest, ReadErrorsNameTheFileAndKeepTheirKind) {
    load({data("coi.fas")});
    // The reader's own message ("Duplicate gene: 'coi'") does not name the folder.
    import.queue({data("cytb.phy"), data("dup_markers")});
    try {
        import.scan_batch();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.type_name(), "InvalidGeneSeries");
        EXPECT_EQ(std::string(e.what()),
                  "Duplicate gene: 'coi' (in \"" + data("dup_markers").string() + "\")");
        // The file travels with the error, not only in its text.
        EXPECT_EQ(e.source_path(), data("dup_markers").string());
    }
    EXPECT_TRUE(import.files_ready.empty());
    // Errors that already name the file pass unchanged.
    import.queue({data("notes.txt")});
    EXPECT_THROW(import.scan_batch(), UnknownFileFormat);
    import.queue({data("gone.fas")});
    EXPECT_THROW(import.scan_batch(), FileNotFound);
    import.queue({data("bad.phy")});
    try {
        import.scan_batch();
        FAIL() << "no error";
    } catch (const ParseError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "the first line promises 2 samples of 4 characters, but the file ends with 0 characters of sample "
                  "'bACGT' (" + data("bad.phy").string() + ", line 3)");
        EXPECT_EQ(e.source_path(), data("bad.phy").string());
    }
    // A tab table's error names its file once, as the other readers' do.
    TempDir dir("file_import");
    const fs::path bad_tab = dir.path() / "bad.tsv";
    std::ofstream(bad_tab, std::ios::binary) << "seqid\tsequence_COI\nA\t\"AC\n";
    import.queue({bad_tab});
    try {
        import.scan_batch();
        FAIL() << "no error";
    } catch (const formats::tab::TabFormatError& e) {
        EXPECT_EQ(std::string(e.what()), "Unclosed quoted field (" + bad_tab.string() + ", line 2)");
        EXPECT_EQ(e.source_path(), bad_tab.string());
    }
    EXPECT_EQ(loaded(import), (Paths{data("coi.fas")}));
}

TEST_F(FileImportTest, CancelledBatchLoadsNothingAndPassesTheCancelUnchanged) {
    load({data("coi.fas")});
    const long stamp = import.stamp().get();
    // A cancel inside a large file (the readers check as they go, on their
    // own threads too) is a cancel, never one path's import failure, also
    // when the batch keeps going past bad paths.
    TempDir scratch("seqloom_cancel_");
    const fs::path big = scratch.path() / "big.fas";
    {
        std::ofstream out(big);
        for (int i = 0; i < 100'000; ++i) out << ">s" << i << "\nACGTACGTAC\n";
    }
    for (const bool keep_going : {false, true})
        for (const int at : {1, 3}) {
            SCOPED_TRACE(testing::Message() << "keep_going " << keep_going << ", cancel at call " << at);
            // Counted on the reading threads too, which may check again
            // before the cancel reaches them.
            std::atomic<int> calls = 0;
            import.queue({data("cytb.phy"), big, data("multi")});
            EXPECT_THROW(import.scan_batch(
                             [&] {
                                 if (++calls == at) throw Cancelled();
                             },
                             {}, keep_going),
                         Cancelled);
            EXPECT_GE(calls, at);
            EXPECT_TRUE(import.files_queue.empty());
            EXPECT_TRUE(import.files_ready.empty());
            EXPECT_TRUE(import.failures.empty());
            EXPECT_EQ(loaded(import), (Paths{data("coi.fas")}));
            EXPECT_EQ(import.stamp().get(), stamp);
        }

    // The checks inside the large file: many, not one per marker.
    std::atomic<int> calls = 0;
    import.queue({big});
    import.scan_batch([&] { ++calls; });
    EXPECT_GT(calls, 3);
}

TEST_F(FileImportTest, SummaryCountsSamplesOnceAcrossFiles) {
    EXPECT_EQ(import.summary().files, 0u);
    load({data("coi.fas"), data("cytb.phy")});
    FilesSummary s = import.summary();
    EXPECT_EQ(s.files, 2u);
    EXPECT_EQ(s.markers, 2u);
    EXPECT_EQ(s.samples, 3u);  // a, b in both; d in cytb only
    EXPECT_EQ(s.nucleotides, 8u + 11u);

    long stamp = import.stamp().get();
    EXPECT_EQ(import.remove_files({data("cytb.phy")}), 1u);
    EXPECT_GT(import.stamp().get(), stamp);
    s = import.summary();
    EXPECT_EQ(s.files, 1u);
    EXPECT_EQ(s.samples, 2u);
    EXPECT_EQ(s.nucleotides, 8u);

    // Removing nothing still counts as a change for later steps.
    stamp = import.stamp().get();
    EXPECT_EQ(import.remove_files({}), 0u);
    EXPECT_GT(import.stamp().get(), stamp);

    import.clear();
    s = import.summary();
    EXPECT_EQ(s.files + s.markers + s.samples + s.nucleotides, 0u);
}
