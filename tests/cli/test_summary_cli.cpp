/*
 * Checks the summary command by starting the program, and the run model behind it in process, on
 * markers small enough to count by hand. The fixture writes the inputs into a private temporary
 * folder before each test, and the tests put their outputs beside them, so listing that folder
 * reveals a file that should not be there. Reports are compared in three ways: with those of an
 * export given the same decisions, with the table printed on standard output, and with figures
 * worked out from the sequences. Command lines that must be refused are checked by status and
 * message.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/error.hpp"
#include "common/background_errors.hpp"
#include "library/diagnostics/diagnoser.hpp"
#include "pipeline/run_model.hpp"
#include "pipeline_fixtures.hpp"

namespace seqloom {
namespace {

namespace fs = std::filesystem;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A line counts only when a newline ends it: "a\nb" gives just "a". The row counts checked below
// therefore also require the last row to be ended.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
        out.push_back(text.substr(from, nl - from));
    return out;
}

// The order of a directory iterator is unspecified, so the names are sorted before they are
// compared with a fixed list. Folders are listed too, but not what they hold.
std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// An aligned marker counted by hand (8 columns: 2 variable, 1 of them
// informative), a table of an aligned marker with gaps and missing symbols
// (4 columns: 2 variable, 1 informative) and one to delete, and a marker whose
// sequences differ in length.
class SummaryCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Column 3 reads G, g, C, C: two bases, each in two samples, so it is informative. Column
        // 8 reads T, a, A, A: it varies, but T occurs once, so it is not. Columns 5 and 6 differ
        // just by N, which does not count as variation, nor does lower case.
        test::write_file(dir() / "coi.fas", ">a\nACGTACGT\n>b\nacgtacga\n>c\nACCTACGA\n>d\nACCTNNGA\n");
        // For ITS, column 1 reads A, A, C, C and is informative, column 2 reads A, C, A, A and is
        // merely variable, and column 4 holds nothing but gaps and missing symbols. Sample d is
        // absent and e is new, so the two files do not share the same samples.
        test::write_file(dir() / "markers.tsv",
                         "seqid\tsequence_ITS\tsequence_junk\n"
                         "a\tAAC-\tAC\nb\tACC-\tAG\nc\tCACN\tAC\ne\tCAC?\tAT\n");
        test::write_file(dir() / "ragged.fas", ">a\nACGT\n>b\nACG\n");
    }
    const fs::path& dir() const { return temp_.work(); }
    std::vector<std::string> inputs() const { return {(dir() / "coi.fas").string(), (dir() / "markers.tsv").string()}; }
    // The inputs go after the options, and args is a copy, so a caller can use its own list again.
    test::ProgramResult cli(std::vector<std::string> args, const std::vector<std::string>& in) const {
        args.insert(args.end(), in.begin(), in.end());
        return test::run(SEQLOOM_CLI, args);
    }

    test::PrivateTemp temp_;
};

// The same reports as export --report on the same inputs and decisions, byte
// for byte, except the totals' three lines about the output file; and no
// sequence file anywhere. (The writer is told to keep missing symbols as
// they are: an export measures its markers as written.)
TEST_F(SummaryCliTest, SavesTheReportsOfTheExportWithoutWritingSequences) {
    // One list serves both commands, so a difference between their reports cannot come from
    // different decisions.
    const std::vector<std::string> decisions = {"--rename", "ITS=its", "--delete", "junk", "--outliers", "--iqr", "1.5"};
    std::vector<std::string> args = {"export", "-o", (dir() / "out").string(), "--scheme", "MultiFasta",
                                     "--set", "translate_missing=", "--quiet", "--report", (dir() / "exported").string()};
    args.insert(args.end(), decisions.begin(), decisions.end());
    const auto exported = cli(args, inputs());
    ASSERT_EQ(exported.status, 0) << exported.err;

    args = {"summary", "--report", (dir() / "summary").string()};
    args.insert(args.end(), decisions.begin(), decisions.end());
    const auto summary = cli(args, inputs());
    ASSERT_EQ(summary.status, 0) << summary.err;
    EXPECT_EQ(summary.out, exported.out);  // the record log
    // The total is 2 because junk is deleted, and the marker goes by its new name. The number
    // before the slash starts at 0, so 1 is the second marker.
    EXPECT_TRUE(has(summary.err, "Measuring sequence 1/2: its")) << summary.err;

    const auto names = listing(dir() / "summary");
    EXPECT_EQ(names, (std::vector<std::string>{"no_overlap_pairs.txt", "outliers.txt", "summary_per_input_file.tsv",
                                               "summary_per_marker.tsv", "summary_per_sample.tsv",
                                               "summary_total.tsv"}));
    for (const auto& name : names) {
        const std::string mine = test::read_file(dir() / "summary" / name);
        // The export puts the name of its output, out, in front of the report names; the summary
        // has no output and uses the bare names.
        const std::string theirs = test::read_file(dir() / "exported" / ("out_" + name));
        if (name != "summary_total.tsv") {
            EXPECT_EQ(mine, theirs) << name;
            continue;
        }
        auto a = lines(mine), b = lines(theirs);
        ASSERT_EQ(a.size(), 23u);
        ASSERT_EQ(b.size(), 23u);
        // These three lines describe an output file. The summary keeps them with empty values, so
        // the lines after them stay at the same positions in both reports.
        EXPECT_EQ(std::vector<std::string>(a.begin(), a.begin() + 3),
                  (std::vector<std::string>{"Output filename\t", "Output timestamp\t", "Output format\t"}));
        EXPECT_EQ(std::vector<std::string>(a.begin() + 3, a.end()), std::vector<std::string>(b.begin() + 3, b.end()));
        // The totals add up both markers: 8 + 4 = 12 columns, 2 + 2 = 4 variable and 1 + 1 = 2
        // informative. The percentages are taken from the sums, 4/12 = 33.3 and 2/12 = 16.7, not
        // averaged over the markers.
        EXPECT_EQ(std::vector<std::string>(a.end() - 5, a.end()),
                  (std::vector<std::string>{"Total alignment length\t12", "Variable sites\t4", "Variable sites (%)\t33.3",
                                            "Parsimony-informative sites\t2",
                                            "Parsimony-informative sites (%)\t16.7"}));
    }
    const std::string per_marker = test::read_file(dir() / "summary" / "summary_per_marker.tsv");
    EXPECT_TRUE(has(per_marker, "\tAlignment length\tVariable sites\tVariable sites (%)\tParsimony-informative "
                                "sites\tParsimony-informative sites (%)\n"))
        << per_marker;
    const auto rows = lines(per_marker);
    ASSERT_EQ(rows.size(), 3u);
    // The 30 is 4 samples of 8 symbols less the two N. The last five cells are 8 columns, 2
    // variable (2/8 = 25.0) and 1 informative (1/8 = 12.5).
    EXPECT_EQ(rows[1], "coi\t4\t30\t6.2\t50.0\t20.0\tno\tno\tno\t8\t2\t25.0\t1\t12.5");
    // Here 12 is 4 samples of 4 symbols less the four gaps and missing symbols in the last column.
    EXPECT_TRUE(rows[2].starts_with("its\t4\t12\t")) << rows[2];
    EXPECT_TRUE(rows[2].ends_with("\tno\tno\tno\t4\t2\t50.0\t1\t25.0")) << rows[2];

    // Only what the test made and the two exports wrote.
    EXPECT_EQ(listing(dir()), (std::vector<std::string>{"coi.fas", "exported", "markers.tsv", "out", "ragged.fas",
                                                        "summary"}));
    EXPECT_EQ(temp_.leftovers(), std::vector<std::string>{});
}

// Without --report: the per-marker table on standard output, as the report
// file holds it; an unaligned marker has empty site cells.
TEST_F(SummaryCliTest, PrintsThePerMarkerTable) {
    const auto printed = cli({"summary", "--quiet"}, {inputs()[0], (dir() / "ragged.fas").string()});
    ASSERT_EQ(printed.status, 0) << printed.err;
    // With --quiet nothing may reach standard error, not even progress.
    EXPECT_EQ(printed.err, "");
    const auto rows = lines(printed.out);
    ASSERT_EQ(rows.size(), 3u) << printed.out;
    EXPECT_EQ(rows[0].rfind("gene name\tNumber of samples with data\t", 0), 0u) << rows[0];
    EXPECT_TRUE(rows[1].ends_with("\t8\t2\t25.0\t1\t12.5")) << rows[1];
    // The 7 is 4 + 3, the lengths of the two unequal sequences.
    EXPECT_TRUE(rows[2].starts_with("ragged\t2\t7\t")) << rows[2];
    // Five tabs follow the last "no", so the five site cells are present but empty and the row
    // keeps its number of columns.
    EXPECT_TRUE(rows[2].ends_with("\tno\tno\tno\t\t\t\t\t")) << rows[2];

    const auto saved = cli({"summary", "--quiet", "--report", (dir() / "r").string()},
                           {inputs()[0], (dir() / "ragged.fas").string()});
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(test::read_file(dir() / "r" / "summary_per_marker.tsv"), printed.out);
    // One unaligned marker leaves the total empty; it does not fall back to the 8 columns of coi.
    EXPECT_TRUE(has(test::read_file(dir() / "r" / "summary_total.tsv"), "\nTotal alignment length\t\n"));
}

TEST_F(SummaryCliTest, RefusesWhatDoesNotFit) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The rename case shows that --delete goes by the names in the inputs, not by new names given
    // on the same command line. The last case deletes the three markers that the two inputs hold.
    const std::vector<Case> cases = {
        {{"summary"}, "summary needs at least one INPUT"},
        {{"summary", "--outliers"}, "the validation options need --report DIR"},
        {{"summary", "--no-summary"}, "unknown option '--no-summary'"},
        {{"summary", "--iqr", "x", "--report", "r"}, "--iqr needs a number of at least 0, not 'x'"},
        {{"summary", "--rename", "cox1"}, "--rename needs OLD=NEW, not 'cox1'"},
        {{"summary", "--rename", "ITS=its", "--delete", "its"},
         "--delete: no marker named 'its' in the inputs (it is the new name of 'ITS'"},
        {{"summary", "--delete", "coi", "--delete", "ITS", "--delete", "junk"}, "Cannot continue because all markers are deleted."},
    };
    for (const auto& c : cases) {
        // The bare command gets no inputs, since their absence is what it tests. The others get
        // valid ones, so that the refusal comes from their own options.
        const auto r = cli(c.args, c.args.size() > 1 ? inputs() : std::vector<std::string>{});
        EXPECT_EQ(r.status, 2) << c.message << "\n" << r.err;
        EXPECT_TRUE(has(r.err, c.message)) << c.message << "\n" << r.err;
        EXPECT_EQ(r.out, "");
    }
    const auto help = test::run(SEQLOOM_CLI, {"summary", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: seqloom-cli summary ")) << help.out;
    EXPECT_TRUE(has(test::run(SEQLOOM_CLI, {"--help"}).out, "summary")) << "listed among the commands";
}

// The run model's summary: the loaded files with the Markers step's decisions,
// measured and not written, with progress, and stopped by a cancel.
TEST_F(SummaryCliTest, TheRunModelMeasuresTheDecidedMarkers) {
    // The steps build on each other: files are queued and loaded, the Markers step is entered with
    // them, decisions are made on its markers and the step is left before summarize measures the
    // result.
    RunModel model;
    model.files.queue({dir() / "coi.fas", dir() / "markers.tsv"});
    model.load();
    model.markers.enter(model.files);
    for (const auto& charset : model.markers.markers) {
        if (charset->name == "junk") workflow::delete_marker(*charset);
        if (charset->name == "coi") workflow::rename_marker(*charset, "COI");
    }
    model.markers.leave();

    Diagnoser diagnoser(DiagnoserParams{});
    std::vector<std::string> texts;
    RunHooks hooks;
    hooks.progress = [&](int, int, const std::string& text) { texts.push_back(text); };
    model.summarize(diagnoser, hooks);
    // The deleted marker is neither counted nor named, and the count before the slash is of
    // markers already measured, so the first one shows 0/2.
    EXPECT_EQ(texts, (std::vector<std::string>{"Reading sequences...", "Measuring sequence 0/2: COI",
                                               "Measuring sequence 1/2: ITS"}));
    const auto report = diagnoser.get_summary_report();
    ASSERT_TRUE(report);
    // The cast is unchecked: it relies on the by_gene data being a RecordTable.
    const ReportTable& genes = static_cast<const RecordTable&>(*report->find("by_gene")->data).data();
    ASSERT_EQ(genes.rows.size(), 2u);
    // std::get throws if the cell holds another type, so this also checks that the count is stored
    // as a whole number and not as text.
    EXPECT_EQ(std::get<std::int64_t>(genes.at("COI", "Parsimony-informative sites")), 1);
    EXPECT_EQ(std::get<std::int64_t>(genes.at("ITS", "Variable sites")), 2);
    EXPECT_EQ(*diagnoser.input_files_count, 2u);

    // Paths never loaded: read once; a cancel stops the reading.
    RunModel fresh;
    Diagnoser cancelled(DiagnoserParams{});
    RunHooks stop;
    // The hook throws whenever it is called, so the first check made while reading ends the run.
    stop.check = [] { throw CancelledError(-1); };
    EXPECT_THROW(fresh.summarize_unscanned({dir() / "coi.fas"}, cancelled, stop), CancelledError);
    // Neither the full summary nor the cancelled one has added a file to the folder.
    EXPECT_EQ(listing(dir()), (std::vector<std::string>{"coi.fas", "markers.tsv", "ragged.fas"}));
}

}  // namespace
}  // namespace seqloom
