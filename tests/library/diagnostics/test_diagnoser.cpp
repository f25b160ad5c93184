/*
 * Runs a Diagnoser around one complete FASTA write and checks what it leaves behind. The fixture
 * passes the input streams through the diagnoser, lets it change the writer's filters, then chains
 * the streams into one output file. Records, reports and exported files are asked for after that
 * write, since they rest on what passed through. Expected values are worked out from a few very
 * short sequences, so a change to the default inputs alters the expected results in several tests.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/gene_stream.hpp"
#include "core/temp_dir.hpp"
#include "library/diagnostics/diagnoser.hpp"
#include "library/writers/writers.hpp"
#include "support/files.hpp"

using namespace seqloom;
namespace fs = std::filesystem;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

GenePtr gene(const std::string& name, const Pairs& pairs) {
    return make_gene(SequenceColumn::from_pairs(name, pairs));
}

using seqloom::test::read_file;

class DiagnoserTest : public ::testing::Test {
protected:
    // Two inputs written through a FASTA writer with the diagnoser's taps;
    // samples A, B share m1 and C has only m2: two disjoint groups.
    void run(Diagnoser& d, std::vector<std::vector<GenePtr>> inputs = {}) {
        // An empty list stands for the default inputs, so a test cannot use run() to try a
        // diagnoser with no input at all.
        if (inputs.empty())
            inputs = {{gene("m1", {{"A", "ACGTNN--"}, {"B", "ACG"}})}, {gene("m2", {{"C", "GGCC"}})}};
        std::vector<GeneStream> streams;
        // The sources are numbered in0.fas, in1.fas and so on; the per-input table shows these
        // names.
        for (std::size_t i = 0; i < inputs.size(); ++i)
            streams.push_back(GeneStream::from_genes(
                inputs[i], Source{FileType::File, FileFormat::Fasta, "in" + std::to_string(i) + ".fas"}));
        streams = d.pipe_input_streams(std::move(streams));
        auto writer = get_writer(FileType::File, FileFormat::Fasta);
        // The filters have to be in place before the writer is called in the next statement, which
        // consumes the streams.
        d.modify_writer_filters(*writer);
        (*writer)(GeneStream::chain(std::move(streams)), dir_ / "out.fas");
    }
    test::TempFolder temp_{"seqloom_diag_test_"};
    // Initialised from temp_, so it must stay declared after it: members are built in declaration
    // order.
    const fs::path dir_ = temp_.path();
};

// Gives the kind of each record and whether it carries data, not its title, so that rewording a
// title breaks no test. A warning with data becomes "Warn:data", an info record without data
// "Info:-".
std::vector<std::string> titles(const RecordLog& log) {
    std::vector<std::string> out;
    for (const auto& r : log.sorted()) out.push_back(std::string(member_name(r.type)) + ":" + (r.data ? "data" : "-"));
    return out;
}

}  // namespace

TEST_F(DiagnoserTest, AllOptionsOffAddNothing) {
    Diagnoser d({false, false, false, false, 20.0});
    run(d);
    EXPECT_FALSE(d.get_summary_report().has_value());
    EXPECT_TRUE(d.get_record_log().empty());
    // Twelve columns: eight for m1, set by A's length, and four for m2. B's ACG gets five dashes
    // as padding and four for the marker it lacks; A's N become question marks. The literal is cut
    // in two because two question marks before a dash form a trigraph.
    EXPECT_EQ(read_file(dir_ / "out.fas"), ">A\nACGT?" "?------\n>B\nACG---------\n>C\n--------GGCC\n");
    const fs::path temp = d.export_dir();
    EXPECT_TRUE(fs::is_directory(temp));
    EXPECT_EQ(run_folder_owner(temp.filename().string())->kind, "reports");
}

TEST_F(DiagnoserTest, ReportOffStillGathersForTheChecks) {
    Diagnoser d({false, true, false, false, 20.0});
    run(d);
    EXPECT_FALSE(d.get_summary_report().has_value());
    EXPECT_EQ(titles(d.get_record_log()), (std::vector<std::string>{"Warn:data"}));
}

TEST_F(DiagnoserTest, RecordsTheirTextsAndFiles) {
    Diagnoser d(DiagnoserParams{});
    // The exported files take the stem "sequences" from this name. The name, timestamp and scheme
    // are only reported: the total says Interleaved Nexus although run() writes FASTA.
    d.filename = dir_ / "sequences.nex";
    d.timestamp = "20211203T153012";
    d.scheme = FileScheme::InterNexus;
    run(d);
    const RecordLog log = d.get_record_log();
    // Padding (B is shorter in m1), disjoint groups, pairs without overlap.
    EXPECT_EQ(titles(log), (std::vector<std::string>{"Warn:data", "Warn:data", "Warn:data"}));
    EXPECT_FALSE(log.records()[0].title.empty());
    EXPECT_EQ(log.records()[1].data->export_name(), "sequences_disjoint_groups.txt");

    d.export_all();
    const fs::path out = d.export_dir();
    EXPECT_EQ(read_file(out / "sequences_disjoint_groups.txt"),
              "Group 1\n-------------\nA\nB\n\nGroup 2\n-------------\nC\n\n");
    // A and B share m1 and are no such pair; C shares nothing with either, which gives two lines.
    EXPECT_EQ(read_file(out / "sequences_no_overlap_pairs.txt"), "A\tC\nB\tC\n");
    EXPECT_EQ(read_file(out / "sequences_padded.tsv"),
              "gene name\tPadded to compensate for unequal sequence lengths\tRe-aligned by MAFFT\nm1\tyes\tno\n");
    const std::string total = read_file(out / "sequences_summary_total.tsv");
    EXPECT_NE(total.find("Output filename\t" + (dir_ / "sequences.nex").string() + "\n"), std::string::npos);
    EXPECT_NE(total.find("Output timestamp\t20211203T153012\nOutput format\tInterleaved Nexus\n"
                         "Number of input files used\t2\nNumber of markers\t2\nNumber of samples\t3\n"),
              std::string::npos);
    // As written: 4 + 3 + 4 nucleotides, 8 of them G or C; averages with two decimals.
    EXPECT_NE(total.find("GC content (%)\t72.7\n"), std::string::npos) << total;
    // m1 has two samples and m2 one: 3 / 2 = 1.50.
    EXPECT_NE(total.find("Average number of samples per marker\t1.50\n"), std::string::npos) << total;
    EXPECT_NE(read_file(out / "sequences_summary_per_input_file.tsv").find("in0.fas\tFasta\t1\t2\t3\t4\t"),
              std::string::npos);
    ASSERT_TRUE(d.get_summary_report().has_value());
    EXPECT_EQ(d.get_summary_report()->records.size(), 4u);
}

TEST_F(DiagnoserTest, InputsAreMeasuredOnce) {
    Diagnoser d(DiagnoserParams{});
    run(d);
    // A second reading of the inputs (as for the tree files) passes unmeasured.
    auto again = d.pipe_input_streams({GeneStream::from_genes(
        {gene("m1", {{"A", "ACGT"}})}, Source{FileType::File, FileFormat::Fasta, "in0.fas"})});
    // The stream is read to its end so that a measurement made while genes pass would have
    // happened before the report is taken.
    for (const auto& g : again[0]) (void)g;
    const auto report = d.get_summary_report();
    ASSERT_TRUE(report.has_value());
    const auto& rows = report->find("by_input")->data;
    // Checked before the cast below, which dereferences the pointer and relies on this record
    // holding a RecordTable.
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(static_cast<const RecordTable&>(*rows).data().rows.size(), 2u);
}

TEST_F(DiagnoserTest, OutlierFailuresAreInfoOutliersWarn) {
    // The analysis refuses characters beyond ASCII: it fails for this marker.
    const Pairs not_ascii = {{"C", "GG\xC3\x89" "C"}, {"D", "GGCCC"}};
    // The fourth switch alone turns on the outlier analysis. With its one marker failing there is
    // nothing to export, hence an info record without data.
    Diagnoser failing({false, false, false, true, 1.0});
    run(failing, {{gene("m2", not_ascii)}});
    EXPECT_EQ(titles(failing.get_record_log()), (std::vector<std::string>{"Info:-"}));

    Diagnoser finding({false, false, false, true, 1.0});
    Pairs many;
    for (int i = 0; i < 12; ++i) many.push_back({"s" + std::to_string(i), "ACGTACGTACGTACGTACGT"});
    // Differs from the twelve equal sequences at all 20 positions, so it is the one clear outlier.
    many.push_back({"odd", "TGCATGCATGCATGCATGCA"});
    run(finding, {{gene("m1", many)}, {gene("m2", not_ascii)}});
    const RecordLog log = finding.get_record_log();
    // One marker with an outlier is enough for a warning; the failure of m2 goes into the same
    // record's data.
    ASSERT_EQ(titles(log), (std::vector<std::string>{"Warn:data"}));
    finding.export_all();
    const std::string saved = read_file(finding.export_dir() / "outliers.txt");
    EXPECT_EQ(saved.substr(0, saved.find("m2")), "m1\n-------------\nodd\n\n");
    EXPECT_EQ(saved.find("m2\n-------------\n"), saved.find("m2"));  // then the failure's text
    // The heading "m2", its rule of 13 dashes and two line ends take 17 characters, so passing 20
    // means that at least four more follow.
    EXPECT_GT(saved.size(), saved.find("m2") + 20);
}
