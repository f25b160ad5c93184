/*
 * Checks the MAFFT adapter from its option strings up to finished alignments. The first tests work
 * mostly on the script, the list of program calls a strategy turns into, and compare programs and
 * arguments without launching them. The MafftRun tests write FASTA into a temporary directory,
 * launch or run a MultipleSequenceAlignment job, and read back the fetched file, the log and the
 * run folder; one of them compares with the installed mafft driver. Results must be fetched while
 * the job lives, because its run folder goes with it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include <QTemporaryDir>

#include "common/redirect.hpp"
#include "core/temp_dir.hpp"
#include "engine_fixtures.hpp"
#include "engines/multiple_sequence_alignment.hpp"

namespace seqloom {
namespace {

namespace fs = std::filesystem;
using test::FastaRecord;

std::vector<std::string> programs(const MafftScript& s) {
    std::vector<std::string> names;
    for (const auto& c : s.calls) names.push_back(c.program);
    return names;
}

// Builds the calls for a strategy without launching them. The sizes are passed in directly and can
// stay at 0 for a named strategy; the parallelization name decides how many refinements the script
// may ask for.
MafftScript script_for(const std::string& strategy, long sequences = 0, long length = 0,
                       const std::string& parallelization = "BAATARI2") {
    MultipleSequenceAlignment job("unused.fa");
    job.params->group("general").assign("strategy", strategy);
    job.vars.parallelizationstrategy = parallelization;
    return job.script(sequences, length);
}

TEST(MafftVars, OptionStringsBecomeKeywordArguments) {
    struct Case {
        const char* text;
        EngineOptions options;
    };
    // A dash word followed by another, or by the end, is a flag without a value and maps to
    // nullopt: in "-+ 16 -F -l 2.7", "+" has 16, F has nothing and l has 2.7. Extra blanks don't
    // count, and a blank string gives no options.
    const std::vector<Case> cases = {
        {" -b 62 ", {{"b", "62"}}},
        {" -b 62      ", {{"b", "62"}}},  // sbstmodel, kappa, fmodel and nmodel joined
        {" -X 0.1 ", {{"X", "0.1"}}},
        {" -O ", {{"O", std::nullopt}}},
        {"-+ 16 -F -l 2.7", {{"+", "16"}, {"F", std::nullopt}, {"l", "2.7"}}},
        {"   ", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_options(c.text), c.options) << '"' << c.text << '"';
}

TEST(MafftVars, AutoChoosesGlobalPairsForFewerThan200SequencesShorterThan10000) {
    struct Case {
        long sequences, length;
        bool global;
        const char* strategy;
        std::vector<std::string> programs;
    };
    // Rows at both limits: 199 sequences of length 9999 are still aligned globally, while one more
    // sequence or one more letter is enough to switch to FFT-NS-1.
    const std::vector<Case> cases = {
        {199, 9999, true, "G-INS-i", {"tbfast", "dvtditr"}},
        {200, 9999, false, "FFT-NS-1", {"disttbfast"}},
        {199, 10000, false, "FFT-NS-1", {"disttbfast"}},
        {2, 10, true, "G-INS-i", {"tbfast", "dvtditr"}},
    };
    for (const auto& c : cases) {
        const MafftScript s = script_for("auto", c.sequences, c.length);
        EXPECT_EQ(s.global, c.global) << c.sequences << " x " << c.length;
        EXPECT_EQ(s.strategy, c.strategy);
        EXPECT_EQ(programs(s), c.programs);
    }
    // Without auto the size does not matter.
    EXPECT_EQ(script_for("ginsi", 5000, 50000).strategy, "G-INS-i");
    EXPECT_EQ(script_for("fftns1", 3, 30).strategy, "FFT-NS-1");
}

TEST(MafftVars, StrategiesSetTheDriversVariables) {
    struct Case {
        const char* strategy;
        int auto_, fft, cycle, iterate;
        const char* distance;
    };
    // A name that is not a known strategy raises no error here: "other" gives cycle 2 and no
    // iterations, and differs from auto only in auto_.
    for (const Case& c : {Case{"auto", 1, 1, 2, 0, "ktuples"}, Case{"ginsi", 0, 1, 1, 1000, "global"},
                          Case{"fftns1", 0, 1, 1, 0, "ktuples"}, Case{"other", 0, 1, 2, 0, "ktuples"}}) {
        MafftVars v;
        v.apply_strategy(c.strategy);
        EXPECT_EQ(v.auto_, c.auto_) << c.strategy;
        EXPECT_EQ(v.fft, c.fft);
        EXPECT_EQ(v.cycle, c.cycle);
        EXPECT_EQ(v.iterate, c.iterate);
        EXPECT_EQ(v.distance, c.distance);
    }
}

TEST(MafftVars, GinsiAsksFor1000RefinementsAndTheEngineGets16) {
    // ginsi sets iterate to 1000, but the limit for the parallelization strategy cuts it down: 16
    // for BAATARI2, 254 for BESTFIRST. The script, tbfast's -+ and dvtditr's -I must all carry the
    // reduced number.
    const MafftScript s = script_for("ginsi");
    EXPECT_EQ(s.iterate, 16);
    EXPECT_EQ(s.calls.at(0).option("+"), std::optional<std::string>("16"));
    EXPECT_EQ(s.calls.at(1).option("I"), std::optional<std::string>("16"));
    EXPECT_EQ(refinement_limit("BAATARI2"), 16);
    EXPECT_EQ(script_for("ginsi", 0, 0, "BESTFIRST").calls.at(1).option("I"), std::optional<std::string>("254"));
}

TEST(MafftVars, EngineCallsCarryTheDriversArguments) {
    using Args = std::vector<std::string>;
    const MafftScript global = script_for("ginsi");
    ASSERT_EQ(global.calls.size(), 2u);
    // Arguments are compared in order as well as in value. For tbfast, "_" starts each of two
    // option groups, which is why -i, -C, -f, -Q, -h, -l and -b appear twice, some with different
    // values: -f is -2.00 in the first and -1.53 in the second.
    EXPECT_EQ(global.calls[0].args(),
              (Args{"_",  "-i", "infile", "-u", "0.0",   "-C", "0",       "-g", "-0.10", "-f", "-2.00",
                    "-Q", "100.0", "-h", "0.10",  "-A", "-l", "2.7", "-b", "62",      "_",  "-i", "infile",
                    "-W", "0.00001", "-V", "-1.53", "-s", "0.0", "-C", "0",     "-f", "-1.53",   "-Q", "100.0",
                    "-h", "0.000", "-+", "16",    "-b", "62",  "-F", "-l", "2.7",   "-X", "0.1"}));
    EXPECT_EQ(global.calls[0].stdout_file, "");
    EXPECT_EQ(global.calls[1].args(),
              (Args{"-i", "pre",   "-W", "0.00001", "-E", "0.0", "-s", "0.0", "-C", "0",  "-t", "0",
                    "-z", "50",    "-f", "-1.53",   "-Q", "100.0", "-h", "0.000", "-I", "16", "-p", "BAATARI2",
                    "-K", "0",     "-F", "-l",      "2.7", "-b", "62",  "-X", "0.1"}));

    const MafftScript kmer = script_for("fftns1");
    ASSERT_EQ(kmer.calls.size(), 1u);
    EXPECT_EQ(kmer.calls[0].args(),
              (Args{"-i", "infile", "-q", "0",     "-E", "1",     "-V", "-1.53", "-s", "0.0",  "-W", "6",
                    "-C", "0-0",    "-g", "0",     "-f", "-1.53", "-Q", "100.0", "-h", "0.000", "-x", "1000",
                    "-O", "-b",     "62", "-F",    "-X", "0.1"}));
    // The single program's standard output becomes pre, the file dvtditr reads in the two-step
    // strategy and the one a later test takes as the finished alignment.
    EXPECT_EQ(kmer.calls[0].stdout_file, "pre");
}

TEST(MafftVars, ParamsHaveOneStrategyFieldWithItsChoices) {
    auto params = mafft_params();
    EXPECT_EQ(params->key(), "root");
    auto& general = params->group("general");
    EXPECT_EQ(general.label(), "General");
    auto& strategy = general.field("strategy");
    EXPECT_EQ(strategy.label(), "Strategy");
    EXPECT_EQ(strategy.doc(), std::optional<std::string>("Strategy"));
    EXPECT_EQ(strategy.value(), Value("auto"));
    EXPECT_EQ(strategy.choice_text("fftns1"), "FFT-NS-1");
    EXPECT_EQ(strategy.choice_text("ginsi"), "G-INS-i");
    EXPECT_EQ(strategy.choice_text("auto"), "Auto");
    EXPECT_THROW(general.assign("strategy", "linsi"), ValueError);
}

TEST(MafftVars, CountlenReportGivesSequencesAndLength) {
    // Only the 8 and the 300 are taken from the report. Text without them throws instead of
    // passing for zero sequences.
    EXPECT_EQ(parse_countlen("8 x 300 - 297 d nfreq=0.000000\n"), (std::pair<long, long>{8, 300}));
    EXPECT_THROW(parse_countlen("nothing here"), EngineError);
}

class MafftRun : public ::testing::Test {
protected:
    QTemporaryDir dir;
    fs::path path(const char* name) const { return dir.filePath(name).toStdString(); }
};

TEST_F(MafftRun, EveryStrategyKeepsNamesInOrderAlignsAndKeepsTheSequences) {
    struct Case {
        const char* strategy;
        const char* line_end;
        const char* expected;
    };
    // Seven sequences of 150 to 170 letters lie far below both of auto's limits, so auto must come
    // out as G-INS-i. Even the shortest has the 40 letters that are lowered next.
    auto input = test::related_sequences(7, 160, 11);
    // MAFFT writes lower case: every residue keeps the case it was given.
    for (std::size_t i = 0; i < 40; ++i)
        input[1].sequence[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(input[1].sequence[i])));
    // Removes gaps only. test::ungapped also lowers the case, which would hide a residue whose
    // case was changed.
    const auto residues = [](std::string s) {
        std::erase(s, '-');
        return s;
    };
    for (const Case& c : {Case{"auto", "\n", "G-INS-i"}, Case{"fftns1", "\n", "FFT-NS-1"},
                          Case{"ginsi", "\n", "G-INS-i"}, Case{"auto", "\r\n", "G-INS-i"}}) {
        SCOPED_TRACE(std::string(c.strategy) + (c.line_end[0] == '\r' ? " with CRLF" : ""));
        test::write_file(path("in.fa"), test::to_fasta(input, c.line_end));
        MultipleSequenceAlignment job(path("in.fa"));
        job.params->group("general").assign("strategy", c.strategy);
        auto log = std::make_shared<StringStream>();
        job.log = log;
        job.launch();
        ASSERT_TRUE(job.results);
        EXPECT_EQ(run_folder_owner(job.results->filename().string())->kind, "mafft");
        job.fetch(path("out.fa"));
        const auto aligned = test::parse_fasta(test::read_file(path("out.fa")));
        ASSERT_EQ(aligned.size(), input.size());
        for (std::size_t i = 0; i < input.size(); ++i) {
            EXPECT_EQ(aligned[i].name, input[i].name);
            EXPECT_EQ(aligned[i].sequence.size(), aligned[0].sequence.size());
            EXPECT_EQ(residues(aligned[i].sequence), input[i].sequence);
        }
        const std::string text = log->text();
        // The closing lines are sought as one piece, so their order and the absence of anything
        // between them are checked too.
        EXPECT_NE(text.find(std::string("Strategy: ") + c.expected + "\nExplanation: Not available.\n"
                            "Performance: Not tested.\nResults: " + job.results->string() + "\n"),
                  std::string::npos)
            << text;
        if (std::string(c.expected) == "G-INS-i") {
            EXPECT_NE(text.find("niter = 16"), std::string::npos);  // dvtditr's own account
        }
    }
}

TEST_F(MafftRun, GivesWhatDebiansOwnDriverGivesForTheSameStrategy) {
    if (!fs::exists("/usr/bin/mafft")) GTEST_SKIP() << "Debian's mafft driver is not installed";
    test::write_file(path("in.fa"), test::to_fasta(test::related_sequences(9, 220, 5)));
    // The driver's arguments mirror what apply_strategy sets: --maxiterate 1000 is ginsi's
    // iterate, and --retree 1 is fftns1's cycle of 1.
    struct Case {
        const char* strategy;
        std::vector<std::string> driver;
    };
    // For small inputs auto runs G-INS-i, so it is compared with the driver's G-INS-i.
    // The driver keeps the case when asked to, as the adapter always does.
    for (const Case& c : {Case{"ginsi", {"--preservecase", "--globalpair", "--maxiterate", "1000"}},
                          Case{"fftns1", {"--preservecase", "--retree", "1", "--maxiterate", "0"}},
                          Case{"auto", {"--preservecase", "--globalpair", "--maxiterate", "1000"}}}) {
        MultipleSequenceAlignment job(path("in.fa"));
        job.params->group("general").assign("strategy", c.strategy);
        job.log = std::make_shared<StringStream>();
        job.launch();
        auto args = c.driver;
        args.push_back(path("in.fa").string());
        const auto driver = test::run("/usr/bin/mafft", args);
        ASSERT_EQ(driver.status, 0) << driver.err;
        // A byte for byte comparison with the driver's standard output, so gaps, order, names and
        // line breaks must all agree. It reads pre in the run folder directly, without a fetch.
        EXPECT_EQ(test::read_file(*job.results / "pre"), driver.out) << c.strategy;
    }
}

TEST_F(MafftRun, RunInThisProcessLogsTheClosingLinesAndCleansUpItsDirectory) {
    test::write_file(path("in.fa"), test::to_fasta(test::related_sequences(4, 80, 2)));
    const fs::path cwd = fs::current_path();
    // Declared outside the block so that the path is still known after the job and its folder are
    // gone.
    fs::path work;
    {
        MultipleSequenceAlignment job(path("in.fa"));
        // This makes sure that fetch throws without results; the try below reads the message, and
        // alone would pass if nothing were thrown.
        EXPECT_THROW(job.fetch(path("x.fa")), EngineError);
        try {
            job.fetch(path("x.fa"));
        } catch (const EngineError& e) {
            EXPECT_STREQ(e.what(), "No results to fetch.");
        }
        auto log = std::make_shared<StringStream>();
        job.log = log;
        auto out = std::make_shared<StringStream>();
        {
            redirect capture(process_output(), "stdout", out);
            job.run();
        }
        ASSERT_TRUE(job.target && job.results);
        work = *job.results;
        EXPECT_EQ(run_folder_owner(work.filename().string())->kind, "mafft");
        // The closing lines end the job's log; nothing goes to standard output.
        const std::string closing =
            "Strategy: G-INS-i\nExplanation: Not available.\nPerformance: Not tested.\nResults: " + work.string() +
            "\n";
        const std::string text = log->text();
        ASSERT_GE(text.size(), closing.size());
        EXPECT_EQ(text.substr(text.size() - closing.size()), closing);
        EXPECT_EQ(out->text(), "");
        EXPECT_EQ(fs::current_path(), cwd);  // the engines got the directory, not this process
        job.fetch(path("out.fa"));
        EXPECT_EQ(test::parse_fasta(test::read_file(path("out.fa"))).size(), 4u);
    }
    EXPECT_FALSE(fs::exists(work));

    // Without a log they go where the engine's own output goes.
    MultipleSequenceAlignment quiet(path("in.fa"));
    // quiet has no log. Standard error is caught in a stream of its own, so engine_out must hold
    // the closing lines and nothing else.
    auto engine_out = std::make_shared<StringStream>();
    {
        redirect out(mafft_engine().output(), "stdout", engine_out);
        redirect err(mafft_engine().output(), "stderr", std::make_shared<StringStream>());
        quiet.run();
    }
    EXPECT_EQ(engine_out->text(), "Strategy: G-INS-i\nExplanation: Not available.\nPerformance: Not tested.\nResults: " +
                                      quiet.results->string() + "\n");
}

TEST_F(MafftRun, AMissingOrFailingEngineProgramIsReportedPlainly) {
    test::write_file(path("in.fa"), test::to_fasta(test::related_sequences(4, 80, 3)));
    {
        // Set in an inner block so that the variable is restored before mafft_program looks up the
        // real programs below.
        test::ScopedEnv missing("SEQLOOM_MAFFT_LIBEXEC", path("nowhere").string());
        MultipleSequenceAlignment job(path("in.fa"));
        try {
            job.launch();
            FAIL() << "launched without engine";
        } catch (const EngineNotFound& e) {
            EXPECT_NE(std::string(e.what()).find("install the Debian package 'mafft'"), std::string::npos) << e.what();
        }
    }
    // The real programs, but the refinement step fails.
    fs::create_directory(path("engine"));
    // The links must be made before the variable points to this folder; after that, mafft_program
    // would no longer look where the real programs are.
    for (const char* program : {"countlen", "tbfast", "disttbfast"})
        fs::create_symlink(mafft_program(program), path("engine") / program);
    // /bin/false exits with status 1, the number expected in the log. Four short sequences make
    // auto choose G-INS-i, so dvtditr is reached; FFT-NS-1 would finish without it.
    fs::create_symlink("/bin/false", path("engine") / "dvtditr");
    test::ScopedEnv failing("SEQLOOM_MAFFT_LIBEXEC", path("engine").string());
    MultipleSequenceAlignment job(path("in.fa"));
    auto log = std::make_shared<StringStream>();
    job.log = log;
    try {
        job.launch();
        FAIL() << "a failed refinement went unnoticed";
    } catch (const EngineError& e) {
        EXPECT_STREQ(e.what(), "MAFFT internal error, please check logs.");
    }
    EXPECT_FALSE(job.results);
    // The exception carries only the general message; which program failed, and how, stands in the
    // log.
    EXPECT_NE(log->text().find("EngineError: MAFFT program 'dvtditr' failed with exit status 1"), std::string::npos)
        << log->text();
}

}  // namespace
}  // namespace seqloom
