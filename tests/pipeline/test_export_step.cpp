// The Export step's rules without its page: when trees may be asked for, the
// destination the guard settles on, the validation of each export and what
// the last page is told.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "common/background_errors.hpp"
#include "core/error.hpp"
#include "core/temp_dir.hpp"
#include "decision_cases.hpp"
#include "pipeline/export_step.hpp"
#include "pipeline_fixtures.hpp"

namespace seqloom {
namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(SEQLOOM_TEST_DATA) / "pipeline";

TEST(ExportStep, CountsAndAttention) {
    // The singular is used for exactly 1, so 0 gives "0 markers". A tree count of 0 drops the "and
    // ..." part, while a marker count of 0 is still written out.
    const std::tuple<std::size_t, std::size_t, const char*> counts[] = {
        {1, 0, "1 marker"}, {2, 1, "2 markers and 1 tree"}, {1, 3, "1 marker and 3 trees"}, {5, 0, "5 markers"},
        {0, 0, "0 markers"}};
    for (const auto& [seqs, trees, text] : counts) EXPECT_EQ(exported_counts_text(seqs, trees), text);

    RecordLog log;
    EXPECT_FALSE(needs_attention(log));
    log.append(Record{RecordFlag::Info, "fine", "", nullptr});
    EXPECT_FALSE(needs_attention(log));
    // One Warn record is enough to ask for attention, and the Info record before it doesn't hide
    // it.
    log.append(Record{RecordFlag::Warn, "look", "", nullptr});
    EXPECT_TRUE(needs_attention(log));
}

TEST(ExportStep, TreesFollowTheMarkersAndAreUncheckedWhenBlocked) {
    RunModel model;
    ExportStep step(model);
    model.files.queue({kData / "coi.fas", kData / "genes.nex"});
    model.load();
    model.markers.enter(model.files);
    model.markers.leave();
    // Both tree options are switched on before the step is entered, so that trees() being false
    // after enter() shows that the blocked step cleared them, not that they were never set.
    model.exporter.phylo_do_concat = model.exporter.phylo_do_all = true;

    EXPECT_TRUE(step.enter());
    EXPECT_FALSE(step.phylo_available());  // coi is ragged and not to be aligned
    EXPECT_FALSE(model.exporter.trees());
    EXPECT_FALSE(step.enter());  // nothing changed since

    // Deleting the ragged marker in the Markers step opens them on the next visit.
    workflow::delete_marker(test::marker(model, "coi"));
    // The deletion is made on the marker itself, and leave() runs again before the Export step is
    // entered, as it would on a real pass through the pages. enter() then returns true because the
    // answer about trees has changed.
    model.markers.leave();
    EXPECT_TRUE(step.enter());
    EXPECT_TRUE(step.phylo_available());
    // Marking it for alignment instead does the same.
    workflow::clear_marker(test::marker(model, "coi"));
    // Clearing undoes the deletion, so the ragged marker counts again and trees are blocked once
    // more. This gives the alignment mark below a blocked state to lift.
    model.markers.leave();
    EXPECT_TRUE(step.enter());
    EXPECT_FALSE(step.phylo_available());
    // The align list is filled from the markers here, so this has to come before find("coi"),
    // whose result is dereferenced.
    model.align.enter(model.markers);
    workflow::AlignChoices::mark(*model.align.find("coi"));
    model.align.leave();
    EXPECT_TRUE(step.enter());
    EXPECT_TRUE(step.phylo_available());
}

TEST(ExportStep, TheGuardNamesChecksAndValidatesTheDestination) {
    test::PrivateTemp temp;
    RunModel model;
    ExportStep step(model);
    ASSERT_TRUE(model.exporter.validation);  // the wizard always validates
    model.files.queue({kData / "coi.fas"});
    model.load();
    model.markers.enter(model.files);
    model.markers.leave();
    step.enter();

    ASSERT_TRUE(model.exporter.timestamp);  // checked at start
    // With a single input the name is the file's stem, and the timestamp option adds an underscore
    // and the stamp: "coi" becomes "coi_20211203T153012".
    EXPECT_EQ(step.default_name("20211203T153012"), "coi_20211203T153012");
    model.exporter.timestamp = false;
    EXPECT_EQ(step.default_name("20211203T153012"), "coi");

    model.exporter.choose(FileScheme::ConcatTab, FileCompression::Uncompressed);
    EXPECT_EQ(step.save_filter(), "Tabfile (*.tsv)");
    // A scheme that writes one file replaces the typed extension, so .txt becomes .tsv. The
    // directory scheme below keeps the name as typed, even with a dot in it.
    EXPECT_EQ(step.destination("dir/result.txt"), fs::path("dir/result.tsv"));
    model.exporter.choose(FileScheme::MultiFasta, FileCompression::Uncompressed);
    EXPECT_EQ(step.save_filter(), "Multifile Fasta (*)");
    EXPECT_EQ(step.destination("dir/result.txt"), fs::path("dir/result.txt"));

    // A directory scheme needs a new place.
    fs::create_directories(temp.work() / "taken");
    // The try block is there to compare the message, which EXPECT_THROW alone can't do.
    // ADD_FAILURE is reached only when check() accepts the folder.
    try {
        step.check(temp.work() / "taken");
        ADD_FAILURE() << "an existing folder was taken";
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "Destination must be the name of a new directory");
    }
    EXPECT_NO_THROW(step.check(temp.work() / "fresh"));

    const fs::path target = temp.work() / "fresh";
    // start() makes the Diagnoser with the destination, the stamp and the scheme chosen at that
    // moment; work() then fills in the outcome.
    step.start(target, "20211203T153012");
    ASSERT_NE(step.diagnoser(), nullptr);
    EXPECT_EQ(step.diagnoser()->filename, target);
    EXPECT_EQ(step.diagnoser()->timestamp, "20211203T153012");
    EXPECT_EQ(step.diagnoser()->scheme, FileScheme::MultiFasta);

    test::Recorder recorder;
    step.work(recorder.hooks());
    ASSERT_TRUE(step.outcome());
    EXPECT_EQ(step.outcome()->target, target);
    EXPECT_EQ(step.outcome()->seqs, 1u);
    EXPECT_EQ(step.outcome()->trees, 0u);
    EXPECT_TRUE(step.outcome()->report);  // summary tables are on by default
    EXPECT_FALSE(step.outcome()->log.empty());
    EXPECT_EQ(test::folder_names(target), std::vector<std::string>{"coi.fas"});

    // A new destination forgets the last outcome and makes a new Diagnoser.
    step.start(temp.work() / "again", "20211203T153013");
    EXPECT_FALSE(step.outcome());
    ASSERT_NE(step.diagnoser(), nullptr);
    EXPECT_EQ(step.diagnoser()->filename, temp.work() / "again");
    EXPECT_EQ(step.diagnoser()->timestamp, "20211203T153013");
    step.clear();
    EXPECT_EQ(step.diagnoser(), nullptr);
}

// The Files and Markers steps passed with one input, then the Export step
// entered; returns what enter() says.
bool load_and_enter(RunModel& model, ExportStep& step, const fs::path& input) {
    // The input may be one file or a folder of files; the cancellation test below passes a folder.
    // The markers are left before the step is entered, because enter() judges the decisions made
    // there.
    model.files.queue({input});
    model.load();
    model.markers.enter(model.files);
    model.markers.leave();
    return step.enter();
}

// The wizard asks "Cancel file export?" while the export goes on: an export
// that ends meanwhile waits for the answer before it replaces anything.
TEST(ExportStep, TheCancelQuestionHoldsTheMoveIntoTheDestination) {
    test::PrivateTemp temp;
    const fs::path input = temp.work() / "coi.fas";
    test::write_file(input, test::fasta_text(test::marker_sequences(5, 60, 1, false)));
    // Each answer gets its own model and step, and the target is rewritten with "ORIGINAL", so the
    // second pass doesn't depend on the first.
    for (const bool yes : {true, false}) {
        RunModel model;
        ExportStep step(model);
        load_and_enter(model, step, input);
        model.exporter.choose(FileScheme::InterNexus, FileCompression::Uncompressed);
        const fs::path target = temp.work() / "run.nex";
        test::write_file(target, "ORIGINAL");
        step.start(target, "20211203T153012");
        // The hold is set before the worker starts. Set later, a quick export could replace the
        // target before the question was open.
        step.hold_commit();
        std::exception_ptr error;
        // An exception leaving a thread's function would terminate the program, so it is carried
        // out in error, which is read only after join().
        std::thread worker([&] {
            try {
                step.work();
            } catch (...) {
                error = std::current_exception();
            }
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!step.commit_waiting() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        // This is EXPECT and not ASSERT: returning here would destroy a joinable thread, which
        // terminates the program. The answer and the join below must be reached even after a
        // timeout.
        EXPECT_TRUE(step.commit_waiting());
        EXPECT_EQ(test::read_file(target), "ORIGINAL");
        // Answering true cancels and leaves the old file in place, while false lets the waiting
        // export replace it.
        step.answer_cancel(yes);
        worker.join();
        if (yes) {
            EXPECT_EQ(exception_type_name(error), "CancelledError");
            EXPECT_EQ(test::read_file(target), "ORIGINAL");
            EXPECT_FALSE(step.outcome());
        } else {
            EXPECT_FALSE(error);
            EXPECT_NE(test::read_file(target).find("#NEXUS"), std::string::npos);
            EXPECT_TRUE(step.outcome());
        }
        // Either way the destination's folder holds just the input and the target, so nothing
        // temporary is left beside them.
        EXPECT_EQ(test::folder_names(temp.work()), (std::vector<std::string>{"coi.fas", "run.nex"})) << yes;
    }
}

TEST(ExportStep, ACancelledExportLeavesNoTemporaryFolder) {
    test::PrivateTemp temp;
    const fs::path markers = temp.work() / "markers";
    fs::create_directories(markers);
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before they are loaded.
    for (unsigned m = 0; m < 3; ++m)
        std::ofstream(markers / ("m" + std::to_string(m) + ".fas"))
            << test::fasta_text(test::marker_sequences(5, 60, m + 1, false));
    RunModel model;
    ExportStep step(model);
    ASSERT_TRUE(load_and_enter(model, step, markers));
    ASSERT_TRUE(step.phylo_available());
    model.exporter.phylo_do_all = true;
    model.exporter.choose(FileScheme::MultiFasta, FileCompression::Uncompressed);
    const fs::path target = temp.work() / "out";
    step.start(target, "20211203T153012");

    // Given this text, the recorder's hooks make work() end with CancelledError once the tree
    // calculation is under way, when there is already partial work to remove.
    test::Recorder recorder("Calculating phylogeny for");
    EXPECT_THROW(step.work(recorder.hooks()), CancelledError);
    EXPECT_FALSE(step.outcome());
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(test::folder_names(temp.work()), std::vector<std::string>{"markers"});
    // The Diagnoser's own folder stays with the Diagnoser.
    std::vector<std::string> left = temp.leftovers();
    // Folders of kind "reports" are dropped from the list, so a leftover of another kind fails the
    // comparison below and shows its name.
    std::erase_if(left, [](const std::string& name) { return run_folder_owner(name)->kind == "reports"; });
    EXPECT_EQ(left, std::vector<std::string>{});
}

}  // namespace
}  // namespace seqloom
