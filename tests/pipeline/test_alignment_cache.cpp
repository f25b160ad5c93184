/*
 * Checks that the alignment cache aligns just the markers it lacks, drops its contents when inputs
 * or strategy change, and keeps finished markers when a later one fails or is cancelled. The
 * fixture writes small unaligned inputs into a private work folder, and each test drives its own
 * cache through align and track, then compares the returned count, the cached names and the files
 * in the cache folder. Recorder hooks supply the progress and log to compare and can trigger a
 * cancel. For failures, the engine is replaced by wrapper scripts that misbehave on one sample
 * name only.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "common/background_errors.hpp"
#include "engines/engine.hpp"
#include "engines/multiple_sequence_alignment.hpp"
#include "pipeline/alignment_cache.hpp"
#include "pipeline_fixtures.hpp"

namespace seqloom {
namespace {

namespace fs = std::filesystem;
using test::Sequences;

// Compares whole lines, so a longer line that merely includes the text does not count.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class AlignmentCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        coi_ = test::marker_sequences(6, 60, 1, true);
        its_ = test::marker_sequences(6, 50, 2, true);
        s18_ = test::marker_sequences(6, 40, 3, true);
        // Only missing and gap symbols: no sample at all.
        Sequences blank;
        for (const auto& [name, s] : coi_) blank[name] = "NN--??";
        coi_path_ = temp_.work() / "coi.fas";
        tab_path_ = temp_.work() / "markers.tsv";
        test::write_file(coi_path_, test::fasta_text(coi_));
        // A FASTA file brings one marker named after its stem, the table three named after its
        // columns. The tests can therefore ask for markers from one file while leaving out the
        // other.
        test::write_file(tab_path_, test::tab_text({{"ITS", its_}, {"18S", s18_}, {"blank", blank}}));
    }

    // The aligned marker must hold every sample, all of one length, with the
    // letters read.
    void expect_aligned(const AlignmentCache& cache, const std::string& marker, const Sequences& read) {
        const fs::path file = cache.path() / (marker + ".fas");
        ASSERT_TRUE(fs::exists(file)) << marker;
        const auto records = test::parse_fasta(test::read_file(file));
        // An ASSERT in this helper leaves only the helper; the calling test goes on with its next
        // statement.
        ASSERT_EQ(records.size(), read.size()) << marker;
        for (const auto& r : records) {
            ASSERT_TRUE(read.count(r.name)) << r.name;
            EXPECT_EQ(test::ungapped(r.sequence), test::ungapped(read.at(r.name))) << marker << " " << r.name;
            EXPECT_EQ(r.sequence.size(), records.front().sequence.size()) << marker;
        }
    }

    test::PrivateTemp temp_;
    Sequences coi_, its_, s18_;
    fs::path coi_path_, tab_path_;
};

TEST_F(AlignmentCacheTest, AlignsEachMarkerInAChildAndAlignsOnlyWhatIsNotCached) {
    AlignmentCache cache;
    test::Recorder first;
    // The result counts what this call aligned, not what the cache holds: 3 markers are asked for,
    // "blank" drops out, and 2 remain.
    EXPECT_EQ(cache.align({coi_path_, tab_path_}, {"coi", "ITS", "blank"}, "auto", first.hooks()), 2u);
    EXPECT_EQ(cache.cached(), (std::set<std::string>{"ITS", "coi"}));  // the marker without samples is never sent
    expect_aligned(cache, "coi", coi_);
    expect_aligned(cache, "ITS", its_);
    EXPECT_FALSE(fs::exists(cache.path() / "blank.fas"));

    // ITS comes before coi although coi is asked for first and its file is read first: uppercase
    // letters sort before lowercase ones.
    const std::vector<std::string> shown = {"Preparing files...",        "Preparing file 1/2: coi.fas",
                                            "Preparing file 2/2: markers.tsv", "Aligning sequence 1/2: ITS",
                                            "Aligning sequence 2/2: coi", "Done"};
    EXPECT_EQ(first.progress, shown);
    // Each pair is value and maximum, matching the texts above one to one. The maximum is 0 while
    // files are prepared; during alignment the value counts markers already finished, so the
    // second of two shows 1 of 2.
    EXPECT_EQ(first.bars, (std::vector<std::pair<int, int>>{{0, 0}, {0, 0}, {0, 0}, {0, 2}, {1, 2}, {1, 1}}));
    const auto log = first.log_lines();
    for (const char* line : {"Preparing files for selected charsets...", "Done preparing files",
                             "Starting alignment for 2 sequences (0 already cached)...", "Selected strategy: auto",
                             "Aligned ITS", "Aligned coi", "--------------------", "Completed sequence alignment."})
        EXPECT_TRUE(contains(log, line)) << line;
    EXPECT_NE(first.log->text().find("Strategy: G-INS-i"), std::string::npos);  // MAFFT's own lines
    EXPECT_EQ(first.log_resets, 2);

    test::Recorder second;
    // The FASTA file is left out although coi is asked for: a cached marker no longer needs its
    // input. Only 18S is new, so the count is 1 with 3 cached afterwards.
    EXPECT_EQ(cache.align({tab_path_}, {"coi", "ITS", "18S"}, "auto", second.hooks()), 1u);
    EXPECT_TRUE(contains(second.log_lines(), "Starting alignment for 1 sequences (2 already cached)..."));
    expect_aligned(cache, "18S", s18_);
    // Pending is a plain comparison with the cache, so a name that no input brings is reported as
    // well.
    EXPECT_EQ(cache.pending({"coi", "ITS", "18S", "other"}), std::set<std::string>{"other"});

    test::Recorder third;
    // With everything cached, even an empty input list is accepted, and the run still finishes
    // with "Done".
    EXPECT_EQ(cache.align({}, {"coi", "ITS", "18S"}, "auto", third.hooks()), 0u);
    EXPECT_EQ(third.progress.back(), "Done");
}

TEST_F(AlignmentCacheTest, NewInputsAnotherStrategyOrSkippingDiscardTheCache) {
    AlignmentCache cache;
    const auto inputs = InputSnapshot::take({coi_path_, tab_path_});
    // The first call on a new cache already reports a change, as nothing was tracked before. It
    // has to precede align, since a change empties the cache.
    EXPECT_TRUE(cache.track(inputs, "auto"));
    cache.align({coi_path_}, {"coi"}, "auto");
    ASSERT_EQ(cache.cached().size(), 1u);

    // The same inputs and strategy keep what was aligned.
    EXPECT_FALSE(cache.track(InputSnapshot::take({coi_path_, tab_path_}), "auto"));
    EXPECT_EQ(cache.cached().size(), 1u);

    // The inputs are a function so that files are written and the snapshot is taken only when the
    // case's turn comes. Each case is compared with the state the one before it left, so their
    // order matters: from "skipping" on the strategy stays unset, and only the files differ.
    struct Case {
        const char* what;
        std::function<InputSnapshot()> inputs;
        std::optional<std::string> strategy;
    };
    const fs::path more = temp_.work() / "more.fas";
    const std::vector<Case> cases = {
        {"another strategy", [&] { return InputSnapshot::take({coi_path_, tab_path_}); }, "ginsi"},
        {"skipping", [&] { return InputSnapshot::take({coi_path_, tab_path_}); }, std::nullopt},
        {"a file added",
         [&] {
             test::write_file(more, test::fasta_text(s18_));
             return InputSnapshot::take({coi_path_, tab_path_, more});
         },
         std::nullopt},
        {"a file removed", [&] { return InputSnapshot::take({coi_path_, more}); }, std::nullopt},
        {"a file changed",
         [&] {
             // Same path, other contents: the ITS samples are 10 bases longer than the 18S ones,
             // so 6 samples make the file 60 bytes larger.
             test::write_file(more, test::fasta_text(its_));
             return InputSnapshot::take({coi_path_, more});
         },
         std::nullopt},
    };
    for (const auto& c : cases) {
        // Fills the cache again after the previous case emptied it; in the first round coi is
        // still there and nothing is aligned.
        cache.align({coi_path_}, {"coi"}, "auto");
        // Kept as a copy because track moves the cache to a new folder; the old one must be gone
        // and the new one present.
        const fs::path before = cache.path();
        ASSERT_EQ(cache.cached().size(), 1u) << c.what;
        EXPECT_TRUE(cache.track(c.inputs(), c.strategy)) << c.what;
        EXPECT_TRUE(cache.cached().empty()) << c.what;
        EXPECT_FALSE(fs::exists(before)) << c.what;
        EXPECT_TRUE(fs::is_directory(cache.path())) << c.what;
    }
}

// A copy of MAFFT's programs in which the aligning ones act up for an input that
// holds the sample "BOOM": they fail, or kill the process that runs them.
fs::path faulty_mafft(const fs::path& folder, const std::string& fault) {
    fs::create_directories(folder);
    for (const char* program : {"countlen", "dvtditr"})
        fs::create_symlink(mafft_program(program), folder / program);
    for (const char* program : {"tbfast", "disttbfast"}) {
        // The script searches the file "infile" in its working directory. Without a match, or if
        // the fault lets it go on, exec replaces the shell with the real program and passes the
        // arguments unchanged.
        test::write_file(folder / program,
                         "#!/bin/sh\nif grep -q BOOM infile; then " + fault + "; fi\nexec '" +
                             mafft_program(program).string() + "' \"$@\"\n");
        // The scripts are started as programs, so they need the execute permission; the linked
        // ones bring their own.
        fs::permissions(folder / program, fs::perms::owner_all);
    }
    return folder;
}

TEST_F(AlignmentCacheTest, MarkersAlignedBeforeAFailureOrCancelStay) {
    Sequences bad = its_;
    // Repeats an existing sequence under a new name, so the marker is ordinary input and only the
    // name sets off the fault.
    bad["BOOM"] = bad.begin()->second;
    test::write_file(temp_.work() / "b_bad.fas", test::fasta_text(bad));
    test::write_file(temp_.work() / "a_ok.fas", test::fasta_text(coi_));
    const std::vector<fs::path> files = {temp_.work() / "a_ok.fas", temp_.work() / "b_bad.fas"};
    struct Case {
        const char* what;
        std::string fault;  // in the engine, for the marker b_bad
        std::string cancel_on;
        std::string type;
        std::string message;
        std::size_t jobs = 1;
    };
    // With two children the failing marker ends first; the one before it is
    // still aligned and kept, and the failing one is named.
    const std::vector<Case> cases = {
        {"engine fails", "echo 'no memory for BOOM' >&2; exit 3", "", "EngineError",
         "Aligning \"b_bad\": MAFFT program 'tbfast' failed"},
        {"engine fails, two at once", "echo 'no memory for BOOM' >&2; exit 3", "", "EngineError",
         "Aligning \"b_bad\": MAFFT program 'tbfast' failed", 2},
        {"engine kills its runner", "kill -KILL $PPID; sleep 5", "", "EngineError",
         "MAFFT stopped unexpectedly while aligning \"b_bad\" (killed by signal SIGKILL).", 2},
        {"cancel after the first", "", "Aligned a_ok", "CancelledError", "Thread cancelled with code: -1"},
    };
    for (const auto& c : cases) {
        // The folder is built before the override takes effect, as arguments are evaluated first.
        // Each case has a folder of its own because creating a link that already exists fails. An
        // empty fault becomes "true", since the shell does not accept an empty "then" branch.
        test::ScopedEnv engine("SEQLOOM_MAFFT_LIBEXEC",
                               faulty_mafft(temp_.work() / ("mafft_" + std::to_string(&c - cases.data())),
                                            c.fault.empty() ? "true" : c.fault)
                                   .string());
        AlignmentCache cache;
        test::Recorder recorder(c.cancel_on);
        try {
            cache.align(files, {"a_ok", "b_bad"}, "auto", recorder.hooks(), c.jobs);
            ADD_FAILURE() << c.what;
        } catch (...) {
            const auto error = std::current_exception();
            EXPECT_EQ(exception_type_name(error), c.type) << c.what;
            EXPECT_NE(exception_message(error).find(c.message), std::string::npos)
                << c.what << ": " << exception_message(error);
        }
        // The same outcome is expected in every case, with one child or two: the first marker
        // stays usable and the second leaves no file behind.
        EXPECT_EQ(cache.cached(), std::set<std::string>{"a_ok"}) << c.what;
        expect_aligned(cache, "a_ok", coi_);
        EXPECT_FALSE(fs::exists(cache.path() / "b_bad.fas")) << c.what;
        if (c.fault.find("no memory") != std::string::npos) {
            EXPECT_NE(recorder.log->text().find("no memory for BOOM"), std::string::npos);  // the engine's words
        }
    }
    // Each case's cache went out of scope at the end of its round, so neither its folder nor one
    // made by a child, even a killed one, may remain.
    EXPECT_EQ(temp_.leftovers(), std::vector<std::string>{});
}

TEST_F(AlignmentCacheTest, AMarkerNoLongerInTheInputsFails) {
    AlignmentCache cache;
    try {
        // One unknown marker refuses the whole request: coi is in the inputs, yet it is not
        // aligned either.
        cache.align({coi_path_}, {"coi", "gone"}, "auto");
        FAIL();
    } catch (const InputChanged& e) {
        EXPECT_STREQ(e.what(), "Marker \"gone\" is no longer in the inputs");
    }
    EXPECT_TRUE(cache.cached().empty());
    // An unknown strategy name is refused with an error too, even though the marker itself could
    // be found.
    EXPECT_THROW(cache.align({coi_path_}, {"coi"}, "fastest"), Error);
}

}  // namespace
}  // namespace seqloom
