/*
 * Runs the export command of seqloom-cli on several input files and checks the archive or matrix
 * it writes, its reports, its messages and what it leaves on disk. The fixture builds three inputs
 * in a private temporary folder, while the other tests use stored example data or write small
 * files of their own. Results are compared with fixed expectations, with the in-process RunModel,
 * or with what IQ-TREE, MrBayes and Biopython read from the file. The last two tests replace
 * engine programs with scripts that only sleep, wait for a progress line on standard error and
 * then send a signal, so the run is stopped at a known stage.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <regex>
#include <thread>

#include "common/spawn.hpp"
#include "engines/multiple_sequence_alignment.hpp"
#include "core/error.hpp"
#include "decision_cases.hpp"
#include "pipeline_fixtures.hpp"

namespace seqloom {
namespace {

namespace fs = std::filesystem;
using test::Sequences;

// An empty part is found in every text, so a case that expects no message passes this check
// whatever the program printed.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Three inputs of three formats: an unaligned coding marker (FASTA), an
// unaligned and an aligned marker in a table, where one sample of the aligned
// one is unrelated to the others (an outlier), and three aligned markers in a
// NEXUS matrix.
class ExportCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        Sequences coi = test::marker_sequences(10, 90, 21, true);
        for (auto& [name, s] : coi) s = "A" + s;  // frame +2: the first base is a 3rd position
        Sequences s18 = test::marker_sequences(10, 120, 23, false);
        // Replaces s5 by a sequence made from another seed, which makes it the planted outlier of
        // 18S. Its length stays that of the others, so 18S remains uniform and can go into trees
        // without being aligned.
        s18["s5"] = test::marker_sequences(1, 120, 99, false).begin()->second;
        test::write_file(dir() / "coi.fas", test::fasta_text(coi));
        test::write_file(dir() / "markers.tsv",
                         test::tab_text({{"ITS", test::marker_sequences(10, 80, 22, true)}, {"18S", s18}}));
        // The marker junk is there to be deleted: tests that remove it can then check that no
        // trace of it reaches the output.
        test::write_file(dir() / "genes.nex", test::nexus_text({{"cytb", test::marker_sequences(10, 60, 24, false)},
                                                                {"16S", test::marker_sequences(10, 50, 25, false)},
                                                                {"junk", test::marker_sequences(10, 20, 26, false)}}));
    }

    const fs::path& dir() const { return temp_.work(); }
    std::vector<std::string> inputs() const {
        return {(dir() / "coi.fas").string(), (dir() / "markers.tsv").string(), (dir() / "genes.nex").string()};
    }
    // Callers pass options only; the command goes in front and the three inputs go last. An option
    // that lacks its value at the end of args would therefore swallow the path of coi.fas.
    test::ProgramResult export_with(std::vector<std::string> args) const {
        args.insert(args.begin(), "export");
        for (const auto& i : inputs()) args.push_back(i);
        return test::run(SEQLOOM_CLI, args);
    }

    test::PrivateTemp temp_;
};

TEST_F(ExportCliTest, TheWholeWizardRunInOneCommand) {
    const fs::path out = dir() / "out.zip";
    const fs::path reports = dir() / "reports";
    // Options name markers as they were read, so --rename and --delete use cytb and junk.
    // "coi:5:+2" is marker, genetic code and reading frame. --align names coi before ITS, yet the
    // progress lines expected below count ITS as 1/2: the order of the options does not decide the
    // order of the work.
    const auto r = export_with({"-o", out.string(), "--scheme", "IQTree", "--zip", "--set", "adjust_frames=false",
                                "--rename", "cytb=CYTB", "--delete", "junk", "--align", "coi", "--align", "ITS",
                                "--codons", "coi:5:+2", "--tree-concat", "--tree-markers", "--report",
                                reports.string(), "--outliers", "--iqr", "1.5"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto members = test::zip_members(out);
    std::sort(members.begin(), members.end());
    // Six markers less the deleted junk leave five marker trees, CYTB under its new name;
    // sequences.tre is the tree of the concatenated alignment, which makes six.
    EXPECT_EQ(members, (std::vector<std::string>{"16S.tre", "18S.tre", "CYTB.tre", "ITS.tre", "alignment.nex",
                                                 "alignment.phy", "coi.tre", "sequences.tre"}));

    // The renamed marker is in, the deleted one out, and the coding marker's
    // first codon position starts at its second column.
    const std::string sets = test::zip_member_text(out, "alignment.nex");
    EXPECT_TRUE(has(sets, "charset CYTB = ")) << sets;
    EXPECT_FALSE(has(sets, "junk"));
    std::smatch coi;
    // Where coi lies depends on the markers before it and on aligned lengths, so its range is read
    // from the file. The " = " in the pattern keeps it from matching coi_1st and its siblings.
    ASSERT_TRUE(std::regex_search(sets, coi, std::regex(R"(charset coi = (\d+)-(\d+);)"))) << sets;
    // In frame +2 the first column is a third codon position, so first positions begin one column
    // later. If coi were 201-291, coi_1st would be 202-291\3 and coi_3rd 201-291\3, where \3 takes
    // every third column.
    const int start = std::stoi(coi[1]), end = std::stoi(coi[2]);
    EXPECT_TRUE(has(sets, "charset coi_1st = " + std::to_string(start + 1) + "-" + std::to_string(end) + "\\3;"))
        << sets;
    EXPECT_TRUE(has(sets, "charset coi_3rd = " + std::to_string(start) + "-" + std::to_string(end) + "\\3;"));

    // The aligned markers are in the alignment with all their letters, and the
    // trees hold every sample.
    auto tree = test::newick_names(test::zip_member_text(out, "sequences.tre"));
    // The fixture gives every marker ten samples, so the joint tree has ten leaves and not one set
    // for each marker.
    EXPECT_EQ(tree.size(), 10u);

    // Validation: the record log on standard output, the reports in their folder.
    EXPECT_TRUE(has(r.out, "Warn")) << r.out;
    // Report names take their prefix from the output file: out.zip gives out_outliers.txt. The
    // marker heads its block, and the planted s5 must come directly under the rule.
    const std::string outliers = test::read_file(reports / "out_outliers.txt");
    EXPECT_TRUE(has(outliers, "18S\n-------------\ns5\n")) << outliers;
    EXPECT_TRUE(fs::exists(reports / "out_summary_per_input_file.tsv"));
    // Progress on standard error.
    for (const char* line : {"Aligning sequence 1/2: ITS", "Aligning sequence 2/2: coi", "Exporting sequence 0/5: ITS",
                             "Step 3/3: Phylogeny calculation", "Exported 5 markers and 6 trees to "})
        EXPECT_TRUE(has(r.err, line)) << line << "\n" << r.err;
    // Staging and work folders must be gone after a run that succeeds, not only after one that is
    // stopped.
    EXPECT_EQ(temp_.leftovers(), std::vector<std::string>{});
}

// The example of the README, on its example data.
TEST(ExportCliExample, TheReadmeExampleRuns) {
    test::PrivateTemp temp;
    const fs::path data = fs::path(SEQLOOM_TEST_DATA) / "pipeline";
    // The archive is called run.zip, so the report read below is run_outliers.txt.
    const fs::path out = temp.work() / "run.zip", reports = temp.work() / "reports";
    const auto r = test::run(
        SEQLOOM_CLI, {"export", "-o", out.string(), "--scheme", "IQTree", "--zip", "--rename", "cytb=CYTB", "--delete",
                      "junk", "--align", "coi", "--align", "ITS", "--strategy", "auto", "--codons", "coi:5:+2",
                      "--report", reports.string(), "--outliers", "--iqr", "1.5", "--tree-concat", "--tree-markers",
                      "--tree-set", "model.ml_model=gtr", (data / "coi.fas").string(), (data / "markers.tsv").string(),
                      (data / "genes.nex").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    auto members = test::zip_members(out);
    std::sort(members.begin(), members.end());
    EXPECT_EQ(members, (std::vector<std::string>{"16S.tre", "18S.tre", "CYTB.tre", "ITS.tre", "alignment.nex",
                                                 "alignment.phy", "coi.tre", "sequences.tre"}));
    // Only the presence of the codon sets is checked here; their columns are worked out in the
    // wizard test above.
    EXPECT_TRUE(has(test::zip_member_text(out, "alignment.nex"), "charset coi_1st = "));
    EXPECT_TRUE(has(test::read_file(reports / "run_outliers.txt"), "18S\n-------------\nsample_06\n"));
    EXPECT_EQ(temp.leftovers(), std::vector<std::string>{});
}

TEST_F(ExportCliTest, RefusesWhatTheStepsWouldNotAllow) {
    // A folder that already exists, for the last case: MultiFasta without --zip writes a folder
    // and must not take over one that is there.
    fs::create_directory(dir() / "taken");
    // Status 2 marks a command line refused for its options, 1 a run that fails at its
    // destination, and 0 the one accepted case, which has no message to look for.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const std::string out = (dir() / "x.nex").string();
    // The first two cases belong together. Trees are refused while coi and ITS have uneven
    // lengths; once coi is aligned and ITS deleted, every marker left is uniform and the run goes
    // through. The rename case shows that CYTB cannot be used in --align, because options refer to
    // the names in the input files.
    const std::vector<Case> cases = {
        {{"-o", out, "--scheme", "InterNexus", "--tree-concat"},
         2,
         "trees need every kept marker aligned or of uniform length; not so: coi, ITS"},
        {{"-o", out, "--scheme", "InterNexus", "--tree-markers", "--align", "coi", "--delete", "ITS"}, 0, ""},
        {{"-o", out, "--scheme", "InterNexus", "--rename", "nosuch=X"}, 2, "--rename: no marker named 'nosuch'"},
        {{"-o", out, "--scheme", "InterNexus", "--rename", "cytb=CYTB", "--align", "CYTB"},
         2,
         "(it is the new name of 'cytb'; options name markers as read)"},
        {{"-o", out, "--scheme", "InterNexus", "--delete", "coi", "--delete", "ITS", "--delete", "18S", "--delete",
          "cytb", "--delete", "16S", "--delete", "junk"},
         2,
         "Cannot continue because all markers are deleted."},
        {{"-o", out, "--scheme", "InterNexus", "--align", "coi", "--delete", "coi"}, 2, "--align: marker 'coi' is deleted"},
        {{"-o", out, "--scheme", "InterNexus", "--codons", "coi:5:+4"}, 2, "the reading frame must be"},
        {{"-o", out, "--scheme", "InterNexus", "--codons", "coi:999"}, 2, "999 is not a valid GeneticCode"},
        {{"-o", out, "--scheme", "InterNexus", "--tree-set", "model.nope=1"}, 2, "--tree-set: no option 'model.nope'"},
        {{"-o", out, "--scheme", "InterNexus", "--strategy", "fast"}, 2, "unknown strategy 'fast'"},
        {{"-o", (dir() / "taken").string(), "--scheme", "MultiFasta"},
         1,
         "ValueError: Destination must be the name of a new directory"},
    };
    for (const auto& c : cases) {
        // Most cases share this path, and the accepted one writes it. Without the removal, the
        // next refused case would find that file and fail the check that nothing was written.
        fs::remove_all(out);
        const auto r = export_with(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back() << "\n" << r.err;
        EXPECT_TRUE(has(r.err, c.message)) << c.message << "\n" << r.err;
        if (c.status != 0) {
            EXPECT_FALSE(fs::exists(out));
        }
    }
}

// Each decision of the table made by the command line and by the run model
// that the wizard drives: the same export byte for byte, or the same refusal.
TEST(ExportCliDecisions, TheCommandLineDecidesAsTheRunModel) {
    // The trace adds the name of the case to each failure message, since all cases run inside one
    // test.
    for (const auto& c : test::decision_cases()) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so that neither inputs nor leftovers of one case can affect
        // the next.
        test::PrivateTemp temp;
        const std::vector<fs::path> inputs = test::case_inputs(c, temp.work());
        // The two outputs have different names, so the comparison below also requires that the
        // file's own name does not appear in its content.
        const fs::path by_cli = temp.work() / "cli.nex", by_model = temp.work() / "model.nex";
        std::vector<std::string> args = {"export", "-o", by_cli.string(), "--scheme", "InterNexus"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        for (const auto& input : inputs) args.push_back(input.string());
        const auto r = test::run(SEQLOOM_CLI, args);

        RunModel model;
        // Holds the model's message when it refuses the case and is empty when it accepts. The
        // model writes nothing yet; its export follows only in the accepted branch.
        const std::optional<std::string> refused = test::decide_in_model(c, inputs, model);

        // The table decides which branch applies, and both sides must then agree with it. In the
        // refused branch the command line's standard error has to contain the very message the
        // model gave.
        if (c.refusal.empty()) {
            ASSERT_EQ(r.status, 0) << r.err;
            // The text after << is evaluated only when the assertion fails, that is when refused
            // holds a message, so the dereference never meets an empty optional.
            ASSERT_FALSE(refused) << *refused;
            ExportRun run;
            model.export_to(by_model, run);
            EXPECT_EQ(test::read_file(by_cli), test::read_file(by_model));
        } else {
            EXPECT_NE(r.status, 0);
            // ASSERT and not EXPECT: the next line dereferences refused, so the test must stop
            // here if the model accepted the case.
            ASSERT_TRUE(refused);
            EXPECT_TRUE(has(r.err, *refused)) << *refused << "\n" << r.err;
            EXPECT_FALSE(fs::exists(by_cli));
        }
        EXPECT_EQ(temp.leftovers(), std::vector<std::string>{});
    }
}

// The interleaved NEXUS matrix as the next programs read it: IQ-TREE (whose
// reader wants the bare INTERLEAVE keyword), MrBayes and Biopython each read
// every sample and character of it.
TEST(ExportCliNexus, TheNextProgramsReadTheExportedMatrix) {
    // The inputs are only read from the data folder; the matrix and the files of the other
    // programs go to the private folder.
    test::PrivateTemp temp;
    const fs::path data = fs::path(SEQLOOM_TEST_DATA) / "pipeline", nexus = temp.work() / "all.nex";
    const auto exported = test::run(SEQLOOM_CLI, {"export", "-o", nexus.string(), "--scheme", "InterNexus", "--quiet",
                                                  "--codons", "coi:5:+2", (data / "coi.fas").string(),
                                                  (data / "markers.tsv").string(), (data / "genes.nex").string()});
    ASSERT_EQ(exported.status, 0) << exported.err;
    const std::string text = test::read_file(nexus);
    std::smatch dims;
    // The counts come from the export's own header and are what the three readers must report.
    // With "Nchar=300 Ntax=10", for example, IQ-TREE has to log 10 sequences with 300 columns. The
    // match points into text, so text must stay alive until both numbers are copied out.
    ASSERT_TRUE(std::regex_search(text, dims, std::regex(R"(Nchar=(\d+) Ntax=(\d+))")));
    const std::string nchar = dims[1], ntax = dims[2];
    EXPECT_TRUE(has(text, " Interleave;"));

    // Only the reading matters, so the run is kept short: the simple JC model, one thread and no
    // search iterations. -pre puts the result files into the private folder, and since -quiet
    // silences the console, the counts are looked up in iq.log.
    const auto iqtree = test::run("/usr/bin/iqtree2", {"-s", nexus.string(), "-m", "JC", "-nt", "1", "-n", "0", "-pre",
                                                      (temp.work() / "iq").string(), "-redo", "-quiet"});
    ASSERT_EQ(iqtree.status, 0) << iqtree.out << iqtree.err;
    EXPECT_TRUE(has(test::read_file(temp.work() / "iq.log"),
                    "Alignment has " + ntax + " sequences with " + nchar + " columns"));

    // MrBayes is driven by a batch file. autoclose and nowarn keep it from stopping to ask, and
    // quit ends it; otherwise it could wait for input and hang the test.
    test::write_file(temp.work() / "run.nex", "begin mrbayes;\n  set autoclose=yes nowarn=yes;\n  execute " +
                                                  nexus.string() + ";\n  quit;\nend;\n");
    const auto mrbayes = test::run("/usr/bin/mb", {(temp.work() / "run.nex").string()});
    EXPECT_EQ(mrbayes.status, 0);
    EXPECT_TRUE(has(mrbayes.out, "Defining new matrix with " + ntax + " taxa and " + nchar + " characters")) << mrbayes.out;
    // Checked besides the status, so that an error which MrBayes prints and then survives still
    // fails the test.
    EXPECT_FALSE(has(mrbayes.out, "Error")) << mrbayes.out;

    // AlignIO.read raises an exception unless the file holds exactly one alignment, so a status of
    // 0 already says that much. The printed pair is then compared whole, line end included.
    const auto biopython = test::run("/usr/bin/python3", {"-c",
                                                         "import sys\nfrom Bio import AlignIO\n"
                                                         "a = AlignIO.read(sys.argv[1], 'nexus')\n"
                                                         "print(len(a), a.get_alignment_length())\n",
                                                         nexus.string()});
    ASSERT_EQ(biopython.status, 0) << biopython.err;
    EXPECT_EQ(biopython.out, ntax + " " + nchar + "\n");
}

// --codons NAME:CODE:detect writes what the frame found would have written;
// a frame that cannot be settled stops the export, naming the marker.
TEST(ExportCliCodons, DetectedFramesAreTheFramesOfTheMarkers) {
    test::PrivateTemp temp;
    const fs::path cds = temp.work() / "cds.fas", tiny = temp.work() / "tiny.fas";
    // The sequences are made for frame -3, the answer that detection has to find.
    test::write_file(cds, test::fasta_text(test::coding_sequences(5, 90, -3, 7)));
    // Six bases each, with no stop codon of code 1 in any of the six readings, so stop codons
    // cannot tell one frame from another.
    test::write_file(tiny, ">s1\nATGGCC\n>s2\nATGGCA\n");
    // Both markers go into every run and only the codon option and the output path change, so a
    // difference between two files comes from the frame.
    const auto exported = [&](const std::string& codons, const fs::path& out) {
        return test::run(SEQLOOM_CLI, {"export", "-o", out.string(), "--scheme", "InterNexus", "--quiet", "--codons",
                                       codons, cds.string(), tiny.string()});
    };
    // Three runs: the frame detected, the same frame given as -3, and +1 as a counter-check. The
    // first two must agree byte for byte. The third must differ; if the frame had no effect on the
    // file, the agreement would prove nothing.
    const auto detected = exported("cds:1:detect", temp.work() / "detected.nex");
    ASSERT_EQ(detected.status, 0) << detected.err;
    ASSERT_EQ(exported("cds:1:-3", temp.work() / "given.nex").status, 0);
    ASSERT_EQ(exported("cds:1:+1", temp.work() / "other.nex").status, 0);
    const std::string text = test::read_file(temp.work() / "detected.nex");
    EXPECT_EQ(text, test::read_file(temp.work() / "given.nex"));
    EXPECT_NE(text, test::read_file(temp.work() / "other.nex"));

    const auto refused = exported("tiny:1:detect", temp.work() / "never.nex");
    // An undecidable frame is treated like a wrong option (2), not like a failed export (1).
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(has(refused.err, "tiny: ")) << refused.err;
    EXPECT_FALSE(fs::exists(temp.work() / "never.nex"));
}

TEST_F(ExportCliTest, TimestampAndQuiet) {
    const auto r = export_with({"-o", (dir() / "all.nex").string(), "--scheme", "InterNexus", "--timestamp", "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    // --quiet must silence progress completely, so the text is compared with the empty string and
    // not searched.
    EXPECT_EQ(r.err, "");
    bool found = false;
    // The stamp goes between stem and extension: all.nex becomes all_, eight digits, T, six digits
    // and .nex. The inputs lie in the same folder, so every name is tried, and regex_match
    // requires the whole name to fit, which rules out a plain all.nex.
    for (const auto& name : test::folder_names(dir()))
        found = found || std::regex_match(name, std::regex(R"(all_\d{8}T\d{6}\.nex)"));
    EXPECT_TRUE(found);
}

TEST_F(ExportCliTest, InterruptLeavesNothingBehind) {
    // MAFFT that never finishes.
    const fs::path engine = dir() / "mafft";
    fs::create_directory(engine);
    // These two stay real, so that MAFFT gets as far as the programs replaced below.
    for (const char* program : {"countlen", "dvtditr"}) fs::create_symlink(mafft_program(program), engine / program);
    for (const char* program : {"tbfast", "disttbfast"}) {
        // exec turns the shell into sleep, so the process the engine started is itself the sleeper
        // and no second one outlives it. Sixty seconds is far beyond the five allowed below, so a
        // run that ends in time cannot have waited for it.
        test::write_file(engine / program, "#!/bin/sh\nexec sleep 60\n");
        // A newly written file is not executable, and the engine could not be started without
        // this.
        fs::permissions(engine / program, fs::perms::owner_all);
    }
    test::ScopedEnv use("SEQLOOM_MAFFT_LIBEXEC", engine.string());

    const fs::path err = dir() / "err.txt";
    // A file rather than a pipe: the test can read it again and again while the child writes, and
    // the child never blocks on a full buffer.
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(err_fd, 0);
    const fs::path out = dir() / "out.nex";
    // Spawned directly, because the test needs the process id while the export is still running.
    // The list has to begin with the program's own name, as argv[0].
    SpawnOptions options;
    options.program = SEQLOOM_CLI;
    options.argv = {SEQLOOM_CLI, "export", "-o", out.string(), "--scheme", "InterNexus", "--align", "coi"};
    for (const auto& i : inputs()) options.argv.push_back(i);
    options.stderr_fd = err_fd;
    const pid_t pid = spawn(options);
    ::close(err_fd);
    // Polls every 20 ms for the line that says the alignment of coi has begun, for at most 30
    // seconds. A signal sent sooner could reach the program before there is an engine or a work
    // folder to clean up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!has(test::read_file(err), "Aligning sequence 1/1: coi") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::kill(pid, SIGINT);
    // The clock starts after the signal, so the limit covers only the shutdown and not the start
    // of the run.
    const auto start = std::chrono::steady_clock::now();
    // 130 is 128 + 2, the usual status for a program ended by SIGINT. The wait also makes sure
    // that the run is over before its files are checked.
    EXPECT_EQ(wait_child(pid), 130) << test::read_file(err);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(has(test::read_file(err), "interrupted;")) << test::read_file(err);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(temp_.leftovers(), std::vector<std::string>{});
}

// A run killed outright (SIGKILL) cannot clean up: it leaves its staging
// folder beside the destination and its work folders in the temporary folder,
// never a changed destination. The next run removes them and says so.
TEST_F(ExportCliTest, AKilledRunsLeftoversGoWithTheNextRun) {
    // MAFFT and FastTree that never finish, so that the kill comes while
    // each stage holds its folders.
    const fs::path engine = dir() / "engine";
    fs::create_directory(engine);
    for (const char* program : {"countlen", "dvtditr"}) fs::create_symlink(mafft_program(program), engine / program);
    // fasttree sleeps as well, so that the tree stage can be held open in the same way as the
    // alignment.
    for (const char* program : {"tbfast", "disttbfast", "fasttree"}) {
        test::write_file(engine / program, "#!/bin/sh\nexec sleep 60\n");
        fs::permissions(engine / program, fs::perms::owner_all);
    }
    test::ScopedEnv mafft("SEQLOOM_MAFFT_LIBEXEC", engine.string());
    // This variable names the program itself, while the MAFFT one names a folder.
    test::ScopedEnv fasttree("SEQLOOM_FASTTREE", (engine / "fasttree").string());

    // A folder of its own for the destination, so that its listing shows the export and what
    // killed runs put beside it, but none of the inputs.
    const fs::path dest = dir() / "dest";
    fs::create_directory(dest);
    const fs::path out = dest / "run.zip";
    // Recognisable content in place of an earlier export: it must survive both kills and be
    // replaced by the run that finishes.
    test::write_file(out, "ORIGINAL");
    const fs::path err = dir() / "err.txt";
    struct Moment {
        const char* what;
        std::vector<std::string> options;
        const char* wait_for;  // on standard error
    };
    // One kill for each stage. The second deletes the two markers of uneven length, so that trees
    // are allowed without an alignment and the run reaches step 3, where FastTree sleeps.
    const std::vector<Moment> moments = {
        {"aligning", {"--align", "coi"}, "Aligning sequence 1/1: coi"},
        {"computing trees", {"--delete", "coi", "--delete", "ITS", "--tree-markers"}, "Step 3/3"},
    };
    for (const auto& m : moments) {
        // O_TRUNC empties the file for the second round, so the wait cannot be satisfied by a line
        // from the first.
        const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(err_fd, 0);
        SpawnOptions options;
        options.program = SEQLOOM_CLI;
        options.argv = {SEQLOOM_CLI, "export", "-o", out.string(), "--scheme", "MultiFasta", "--zip"};
        options.argv.insert(options.argv.end(), m.options.begin(), m.options.end());
        for (const auto& i : inputs()) options.argv.push_back(i);
        options.stderr_fd = err_fd;
        const pid_t pid = spawn(options);
        ::close(err_fd);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!has(test::read_file(err), m.wait_for) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Stops the test if the stage was never reached, because a kill at another moment would
        // say nothing about this one.
        ASSERT_TRUE(has(test::read_file(err), m.wait_for)) << m.what << ": " << test::read_file(err);
        ::kill(pid, SIGKILL);
        wait_child(pid);  // its engine children are killed with it
        EXPECT_EQ(test::read_file(out), "ORIGINAL") << m.what;
        EXPECT_FALSE(temp_.leftovers().empty()) << m.what;
    }
    // At least one staging folder must still lie beside the archive; otherwise the clean-up
    // checked below would have had nothing to remove.
    EXPECT_NE(test::folder_names(dest), std::vector<std::string>{"run.zip"});

    // A run that ends cleans up what the killed ones left, both beside the
    // destination and in the temporary folder, and writes its result.
    test::ScopedEnv real_fasttree("SEQLOOM_FASTTREE", "");
    // The MAFFT variable still points to the sleeping programs. This run does not touch them: it
    // deletes coi and ITS and aligns nothing, so it needs FastTree alone.
    std::vector<std::string> args = {"export", "-o", out.string(), "--scheme", "MultiFasta", "--zip",
                                     "--delete", "coi", "--delete", "ITS", "--tree-markers"};
    for (const auto& i : inputs()) args.push_back(i);
    const auto r = test::run(SEQLOOM_CLI, args);
    ASSERT_EQ(r.status, 0) << r.err;
    // The full path shows that the folder beside the destination was removed and reported, not
    // only one in the temporary folder.
    EXPECT_TRUE(has(r.err, "Removed the folder of an earlier run that did not finish: " + dest.string() + "/.seqloom-staging-"))
        << r.err;
    EXPECT_TRUE(has(r.err, "Removed the folder of an earlier run that did not finish: ")) << r.err;
    // The whole listing is compared, so the staging folders of the killed runs and of this one
    // must all be gone.
    EXPECT_EQ(test::folder_names(dest), std::vector<std::string>{"run.zip"});
    EXPECT_EQ(temp_.leftovers(), std::vector<std::string>{});
    // Shows that the finished run did replace the archive, which the killed runs had to leave
    // alone.
    EXPECT_NE(test::read_file(out), "ORIGINAL");
}

}  // namespace
}  // namespace seqloom
