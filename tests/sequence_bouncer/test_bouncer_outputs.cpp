// What a run leaves behind: its log lines, the FASTA, CSV and PDF files, and
// the kinds of input it reads.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "library/diagnostics/outlier_input.hpp"
#include "sequence_bouncer/bouncer_stats.hpp"
#include "support/files.hpp"
#include "tests/sequence_bouncer/bouncer_test_support.hpp"

namespace seqloom {
namespace {

using test::read_file;
using test::TempFolder;
using testing::records;
using ::testing::HasSubstr;

// Four equal sequences (one in lower case) and one that differs in two columns.
const std::vector<std::string> kNames = {"s1 Homo sapiens", "s2", "s3", "s4", "s5"};
const std::vector<std::string> kSeqs = {"ACGTACGTAC", "ACGTACGTAC", "acgtacgtac", "ACGTACGTAC", "ACGAACCTAC"};

// The text after the last newline becomes a line only if it is not empty, so a file ending in a
// newline gives no extra entry. A leading carriage return, as on the progress lines, stays in the
// line.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Elapsed times vary; everything else of a log line is fixed.
std::vector<std::string> without_times(std::vector<std::string> lines) {
    // Replaces the digits after the first "~ " of a line, so "Elapsed time: ~ 12 seconds." becomes
    // "Elapsed time: ~ N seconds.".
    for (auto& l : lines) {
        const std::size_t at = l.find("~ ");
        if (at == std::string::npos) continue;
        std::size_t end = at + 2;
        while (end < l.size() && std::isdigit(static_cast<unsigned char>(l[end]))) ++end;
        // At least one digit followed by " seconds" is required. A line with a malformed time
        // keeps its text and so fails the comparison instead of being masked.
        if (end > at + 2 && l.compare(end, 8, " seconds") == 0) l.replace(at + 2, end - at - 2, "N");
    }
    return lines;
}

// Turns every run of white space, line breaks included, into one space, so that a label split over
// several lines of extracted text can still be found as one string.
std::string collapse_spaces(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool space = std::isspace(static_cast<unsigned char>(c));
        if (space && !out.empty() && out.back() == ' ') continue;
        out += space ? ' ' : c;
    }
    return out;
}

// The fixed lines that open a log. The empty strings count as lines too, since the full-mode test
// compares the whole log as one vector.
std::vector<std::string> banner() {
    return {"",
            "SequenceBouncer: A method to remove outlier entries from a multiple sequence alignment",
            "",
            "Method by Cory D. Dunn",
            "Institute of Biotechnology, University of Helsinki",
            "Version: 1.23",
            "Please cite the SequenceBouncer publication (C. D. Dunn) when you use this method.",
            "___",
            ""};
}

// Runs the command through the shell and returns what it printed. A failing command gets its
// status put in front of its output, so a comparison with an expected text fails and shows the
// reason. The number is the raw status from pclose, not the bare exit code.
std::string run_program(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buf[4096];
    // Appends by the byte count that fread reports, so the output may hold zero bytes and needs no
    // terminator. A count of 0 ends the loop.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    // pclose waits for the command to end, so files it writes are complete when this function
    // returns.
    const int status = ::pclose(pipe);
    return status == 0 ? out : "exit status " + std::to_string(status) + ": " + out;
}

// Binary mode keeps the written line ends as they are on any platform. The same records must come
// out of this file as from kNames and kSeqs directly.
void write_fasta_fixture(const std::filesystem::path& path) {
    // Windows line ends, a wrapped sequence and blank lines.
    std::ofstream out(path, std::ios::binary);
    // A reader has to skip this line, since no header precedes it.
    out << "text before the first record\r\n";
    for (std::size_t i = 0; i < kSeqs.size(); ++i) {
        // The two trailing spaces and the carriage return must not become part of the name: the
        // tests expect plain "s1 Homo sapiens".
        out << '>' << kNames[i] << "  \r\n";
        // The first sequence is cut after six characters, with a blank line between the parts and
        // a space at the end; it must be read back as the ten characters ACGTACGTAC.
        if (i == 0)
            out << kSeqs[i].substr(0, 6) << "\r\n\r\n" << kSeqs[i].substr(6) << " \r\n";
        else
            out << kSeqs[i] << "\r\n";
    }
}

TEST(BouncerOutputs, FullModeWritesEveryFileAndLogsEachStep) {
    TempFolder dir;
    // The file name has two dots on purpose: the outputs are expected under "COI", cut at the
    // first dot, not under "COI.v1".
    write_fasta_fixture(dir / "COI.v1.fas");
    SequenceBouncerParams p;
    p.input = read_outlier_input(dir / "COI.v1.fas");
    p.random_seed = 1;
    std::string console;
    ::testing::internal::CaptureStderr();
    SequenceBouncer bouncer(std::move(p), [&console](std::string_view text) { console += text; });
    const RetentionFlags flags = bouncer();
    const std::string err = ::testing::internal::GetCapturedStderr();

    const std::string prefix = (dir / "COI").string();
    const double h = bouncer.result().hmax;
    // In the two columns where s5 differs, four of five sequences share a character, so the
    // fractions are 0.8 and 0.2 and the entropy is about 0.722. The other columns have entropy 0,
    // which makes this the maximum.
    EXPECT_NEAR(h, -(0.8 * std::log2(0.8) + 0.2 * std::log2(0.2)), 1e-15);
    // Sequence s5 differs from each of the others in two columns, and each mismatch costs hmax, so
    // its distance to them is 2 * hmax.
    const std::string d = bouncer::format_number(2 * h);

    // The lower-case s3 is written as it was read, although the comparison ignores case and treats
    // it as equal to s1.
    EXPECT_EQ(read_file(prefix + "_output_clean.fasta"),
              ">s1 Homo sapiens\nACGTACGTAC\n>s2\nACGTACGTAC\n>s3\nacgtacgtac\n>s4\nACGTACGTAC\n");
    EXPECT_EQ(read_file(prefix + "_output_rejected.fasta"), ">s5\nACGAACCTAC\n");
    EXPECT_EQ(read_file(prefix + "_output_analysis.csv"),
              "Accession,Selected_for_retention\ns1 Homo sapiens,True\ns2,True\ns3,True\ns4,True\ns5,False\n");
    // After the name comes the median, then the distances to all sequences, itself included. For
    // s5 these are d four times and 0 once, so its median is d; for the others they are 0 four
    // times and d once, so theirs is 0.
    EXPECT_EQ(read_file(prefix + "_full_comparison_table.csv"),
              ",Median_across_pairwise_comparisons,s1 Homo sapiens,s2,s3,s4,s5\n"
              "s1 Homo sapiens,0.0,0.0,0.0,0.0,0.0," + d + "\n"
              "s2,0.0,0.0,0.0,0.0,0.0," + d + "\n"
              "s3,0.0,0.0,0.0,0.0,0.0," + d + "\n"
              "s4,0.0,0.0,0.0,0.0,0.0," + d + "\n"
              "s5," + d + "," + d + "," + d + "," + d + "," + d + ",0.0\n");
    EXPECT_FALSE(std::filesystem::exists(prefix + "_sampling_trials_plot.pdf"));

    std::vector<std::string> expected = banner();
    // The order is part of the expectation. The entropy of about 0.722 appears rounded to 0.72,
    // and the cut-off is 0.0 because the medians 0, 0, 0, 0, d have both quartiles at 0.
    const std::vector<std::string> steps = {
        "Generating sequence dataframe.",
        "Analyzing '" + (dir / "COI.v1.fas").string() + "'.",
        "Flags are --IQR_coefficient: 1.0, -subsample_size: 5, --gap_percent_cut: 2.0",
        "Input alignment length is: 10 characters.",
        "Input alignment depth is: 5 sequences.",
        "Calculating Shannon entropy values and gap metrics across all input sequences.",
        "Printed gap distribution of input alignment to file: " + prefix + "_gap_plot.pdf",
        "Maximum Shannon entropy alignment score before gap % considered: 0.72",
        "Maximum Shannon entropy alignment score after gap % considered: 0.72",
        "Removing gapped positions from analysis set.",
        "Elapsed time: ~ N seconds.",
        "Alignment positions analyzed after 2.0% gap cutoff: 10",
        "Preparing sequences for comparison.",
        "Beginning sequence trials.",
        "\rSequences analyzed: 0",
        "Printed median values of sequence comparisons from full analysis to file " + prefix + "_median_plot.pdf",
        "Elapsed time: ~ N seconds.",
        "Estimated total time for analysis: ~ N seconds.",
        "Cut-off value for median taken across comparisons (full-alignment pairwise analysis): 0.0",
        "Writing cleaned alignment as FASTA.",
        "s1 Homo sapiens", "s2", "s3", "s4",
        "Writing rejected sequences to FASTA.",
        "s5",
        "Analysis complete.",
        "Total time for analysis: ~ N seconds."};
    expected.insert(expected.end(), steps.begin(), steps.end());
    // Compares the complete log, so an added, missing or reordered line fails here.
    EXPECT_EQ(without_times(split_lines(read_file(prefix + "_output.log"))), expected);
    EXPECT_EQ(console, read_file(prefix + "_output.log"));  // the console gets the same lines
    EXPECT_EQ(err, "");  // and nothing goes to a process stream by itself
    EXPECT_EQ(flags.size(), 5u);
    // The seven are the cleaned and rejected FASTA files, the analysis and comparison tables, the
    // gap and median plots, and the log.
    EXPECT_EQ(bouncer.result().files_written.size(), 7u);
}

TEST(BouncerOutputs, SamplingModeTablesPlotAndLog) {
    TempFolder dir;
    std::vector<std::string> seqs;
    // Sequence s6 is far from all others, which differ from each other in at most one column.
    for (int i = 0; i < 14; ++i) seqs.push_back(i == 5 ? "TTGCATGCAA" : i % 3 ? "ACGTACGTAC" : "ACGTACGTAA");
    SequenceBouncerParams p;
    p.input = records("sample.fas", seqs);
    p.output_file = (dir / "out").string();
    // Fewer than the 14 sequences, which is what selects sampling mode.
    p.subsample_size = 5;
    p.trials = 3;
    p.random_seed = 11;
    p.write_log_file = false;
    testing::RecordingBouncer bouncer(std::move(p));
    bouncer();

    const auto lines = without_times(bouncer.lines());
    EXPECT_THAT(lines, ::testing::IsSupersetOf(
                           {std::string("Flags are --IQR_coefficient: 1.0, -subsample_size: 5, --gap_percent_cut: 2.0"),
                            std::string("          --stringency: 2, --trials: 3, --random_seed: 11"),
                            std::string("Trial: 1 of 3"), std::string("Trial: 3 of 3"),
                            std::string("Printed plot of sampling trial results to file: " + (dir / "out").string() +
                                        "_sampling_trials_plot.pdf")}));
    // Three samples (5, 5 and 4 sequences) per trial, each announcing its first row.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "\rSequences analyzed: 0"), 9);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Trial: 2 of 3"), 1);

    const auto table = split_lines(read_file(dir / "out_output_analysis.csv"));
    // One header line and 14 sequences.
    ASSERT_EQ(table.size(), 15u);
    EXPECT_EQ(table[0], "Accession,Total_trials,Outlier_instances,Fraction_positive,Selected_for_retention");
    const auto& rows = bouncer.result().rows;
    // Each trial puts a sequence into exactly one sample, so the total is 3 for all rows and the
    // fraction is the outlier count over 3.
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(table[i + 1], rows[i].accession + ",3," + std::to_string(rows[i].outlier_instances) + "," +
                                    bouncer::format_number(rows[i].outlier_instances / 3.0) + "," +
                                    (rows[i].selected_for_retention ? "True" : "False"));
    // Row 6 is the sequence at index 5, as the header takes row 0. It is called an outlier in all
    // three trials whatever sample it falls into.
    EXPECT_EQ(table[6], "s6,3,3,1.0,False");
    // Sampling mode leaves its own plot, and neither the median plot nor the pairwise table of
    // full mode.
    EXPECT_TRUE(std::filesystem::exists(dir / "out_sampling_trials_plot.pdf"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out_median_plot.pdf"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out_full_comparison_table.csv"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out_output.log"));
}

TEST(BouncerOutputs, PlotsAreOnePageTrimmedPdfsWithTheirTexts) {
    TempFolder dir;
    std::vector<std::string> seqs;
    // Column 4 holds a gap in 25 of 30 sequences (83 %) and falls to the 50 % cut, while column 7
    // holds one in 5 of 30 (17 %) and stays, so the gap plot has values on both sides of its line.
    // Columns count from 0.
    for (int i = 0; i < 30; ++i) seqs.push_back(std::string(i % 7 ? "ACGT-CGTAC" : "ACGTTCG-AC") + (i == 4 ? "GG" : "AA"));
    SequenceBouncerParams p;
    p.input = records("plots", seqs);
    p.output_file = (dir / "p").string();
    p.gap_percent_cut = 50;
    // Leaves the plots as the remaining output of both runs.
    p.write_log_file = p.write_sequence_files = p.write_table_files = false;
    testing::RecordingBouncer full(p);
    full();
    // Both runs write under the same prefix "p"; the full run supplies the median plot and this
    // one the sampling plot.
    SequenceBouncerParams q = p;
    q.input = records("plots", seqs);
    q.subsample_size = 8;
    q.trials = 2;
    testing::RecordingBouncer sampled(std::move(q));
    sampled();

    // A file name relative to the test folder, and the texts that must be found in that PDF.
    struct Plot {
        const char* file;
        std::vector<std::string> texts;
    };
    const std::vector<Plot> plots = {
        {"p_gap_plot.pdf",
         {"Input alignment column (Ordered by gap fraction)", "Gap fraction",
          "Selected gap fraction cut-off: 0.5 (50.0 %)"}},
        {"p_median_plot.pdf",
         {"Sequence", "Median across pairwise comparisons (Ordered by median value)", "Selected IQR cut-off: 1.0"}},
        {"p_sampling_trials_plot.pdf",
         {"Sequence", "Fraction of times sequence called aberrant (In order of increasing positive calls)"}},
    };
    for (const auto& plot : plots) {
        const std::string path = (dir / plot.file).string();
        SCOPED_TRACE(path);
        // Standard error is joined to the output, so a message from the tool shows up in the
        // failed expectation.
        const std::string info = run_program("pdfinfo '" + path + "' 2>&1");
        EXPECT_THAT(info, ::testing::ContainsRegex("Pages: +1"));
        double width = 0, height = 0;
        const std::size_t at = info.find("Page size:");
        // Must stop the test here: the next line uses the position as an offset into the text.
        ASSERT_NE(at, std::string::npos);
        // A space in the format matches any run of blanks, so the padding after the colon does not
        // matter. Both numbers must be read.
        ASSERT_EQ(std::sscanf(info.c_str() + at, "Page size: %lf x %lf pts", &width, &height), 2);
        // Trimmed around the 432 x 324 pt axes and their labels.
        EXPECT_GT(width, 432);
        EXPECT_LT(width, 540);
        EXPECT_GT(height, 324);
        EXPECT_LT(height, 520);  // a long y label may reach beyond the axes
        const std::string text = collapse_spaces(run_program("pdftotext -raw '" + path + "' - 2>&1"));
        for (const auto& t : plot.texts) EXPECT_THAT(text, HasSubstr(t));
        // Rendering is expected to print nothing. An error message, or a failing status through
        // run_program, makes the string non-empty.
        EXPECT_EQ(run_program("pdftoppm -r 20 -png '" + path + "' '" + (dir / "render").string() + "' 2>&1"), "");
    }
    // No legend on the sampling plot.
    EXPECT_THAT(run_program("pdftotext -raw '" + (dir / "p_sampling_trials_plot.pdf").string() + "' -"),
                ::testing::Not(HasSubstr("cut-off")));
}

TEST(BouncerOutputs, WriteNoneWritesNoFilesAndTheLinesGoToTheConsoleSink) {
    TempFolder dir;
    SequenceBouncerParams p;
    // The input's name lies inside the test folder, so default output names would land there too.
    // That is what gives the check for an empty folder its force.
    p.input = records((dir / "marker.fas").string(), kSeqs);
    p.write_none = true;
    std::string out;
    const TextSink sink = [&out](std::string_view text) { out += text; };
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Gets a copy of the parameters, because the second run below uses them again.
    SequenceBouncer first(p, sink);
    first();
    p.input = records((dir / "marker.fas").string(), kSeqs);
    SequenceBouncer second(std::move(p), sink);
    const RetentionFlags flags = second();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_EQ(printed, "");
    EXPECT_EQ(err, "");
    // Holds the text of both runs, as they share one sink.
    const auto lines = split_lines(out);
    // Each run logs its own lines once: no handler is shared between runs.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Version: 1.23"), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Analysis complete."), 2);
    // The analysis still gives its result without files: s5 is rejected.
    EXPECT_FALSE(flags[4].second);
}

// A file read by path or from a stream gives the flags of the same records
// given at hand.
TEST(BouncerOutputs, ReadsEveryKindOfInput) {
    TempFolder dir;
    write_fasta_fixture(dir / "aln.fas");
    std::ifstream file(dir / "aln.fas", std::ios::binary);
    std::vector<BouncerInput> inputs;
    // By path, from an open stream with a name given beside it, and as ready records: three routes
    // to the same five sequences.
    inputs.emplace_back(read_outlier_input(dir / "aln.fas"));
    inputs.emplace_back(read_outlier_input(file, "aln.fas"));
    inputs.emplace_back(records("aln", kSeqs, kNames));
    for (auto& input : inputs) {
        SequenceBouncerParams p;
        // Moved because each input serves one run.
        p.input = std::move(input);
        p.write_none = true;
        testing::RecordingBouncer bouncer(std::move(p));
        const RetentionFlags flags = bouncer();
        ASSERT_EQ(flags.size(), 5u);
        EXPECT_EQ(flags[0], (std::pair<std::string, bool>{"s1 Homo sapiens", true}));
        EXPECT_EQ(flags[4], (std::pair<std::string, bool>{"s5", false}));
    }
}

TEST(BouncerOutputs, UnwritableOutputFails) {
    SequenceBouncerParams p;
    p.input = records("aln", kSeqs);
    p.output_file = "/nonexistent-folder/x";
    // With the log file off, the expected error has to come from one of the other outputs.
    p.write_log_file = false;
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(SequenceBouncer{std::move(p)}(), IOError);
    ::testing::internal::GetCapturedStderr();
}

// The prefix is the path up to the first dot of its last component, so "data/COI.v2.fas" gives
// "data/COI". Dots in folder names, and the leading "./" or "../", do not cut it.
TEST(BouncerOutputs, DefaultOutputPrefix) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"COI.fas", "COI"},       {"data/COI.v2.fas", "data/COI"}, {"my.dir/COI", "my.dir/COI"},
        {"COI", "COI"},           {"./x.fasta", "./x"},            {"../a.b/c.d.e", "../a.b/c"},
    };
    for (const auto& [name, prefix] : cases) EXPECT_EQ(default_output_prefix(name), prefix) << name;
}

}  // namespace
}  // namespace seqloom

// The font configuration library under the plots keeps a few bytes of its
// configuration for the life of the process; the sanitizer build's leak check
// is about this program's memory.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
