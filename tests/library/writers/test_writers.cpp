/*
 * Builds small markers in memory, sends them through the file writers and compares the resulting
 * text exactly. A writer is picked by container type and format, can have its parameters changed,
 * and is then called with a stream of genes and a destination. Single files join the markers into
 * one row per sample, folders and archives hold one member per marker, and partition writers add a
 * configuration with column spans. The last test reads the output back with the library's readers.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/gene_stream.hpp"
#include "library/formats/readers.hpp"
#include "library/formats/zip_path.hpp"
#include "library/operators/operators.hpp"
#include "library/writers/partition_writers.hpp"
#include "library/writers/writers.hpp"
#include "support/files.hpp"

using namespace seqloom;
namespace fs = std::filesystem;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

GenePtr gene(const std::string& name, const Pairs& pairs, ReadingFrame frame = ReadingFrame::Unknown) {
    auto g = make_gene(SequenceColumn::from_pairs(name, pairs));
    g->reading_frame = frame;
    return g;
}

// Takes over the genes. Tests that write the same markers more than once build a new stream for
// each write.
GeneStream stream_of(std::vector<GenePtr> genes) { return GeneStream::from_genes(std::move(genes)); }

using seqloom::test::read_file;

// A fresh temporary folder per test, removed afterwards.
class WriterTest : public ::testing::Test {
protected:
    test::TempFolder temp_{"seqloom_writers_"};
    const fs::path dir_ = temp_.path();
};

// The members of an archive, by name, with their text.
std::vector<std::pair<std::string, std::string>> members(const fs::path& archive) {
    // Keeps the order of the archive, which the partition test relies on to check that the
    // alignment comes first.
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& m : ZipPath::open(archive).iterdir()) out.emplace_back(m.name(), m.read_text());
    return out;
}

std::vector<std::pair<std::string, std::string>> files(const fs::path& dir) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& e : fs::directory_iterator(dir)) out.emplace_back(e.path().filename().string(), read_file(e.path()));
    // Directory iteration has no fixed order; sorting makes two folders comparable.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(WriterRegistry, InitialValuesAndPresentedParameters) {
    auto fasta = get_writer(FileType::File, FileFormat::Fasta);
    EXPECT_EQ(fasta->get("translate_missing"), Value("?"));
    EXPECT_EQ(fasta->get("padding"), Value("-"));
    // get returns the value the writer starts with, while default_value is what the field
    // declares; here they differ, "?" against "".
    EXPECT_EQ(*fasta->field("translate_missing").default_value(), Value(""));  // declared default stays
    // Collects the keys in the order in which the parameters are presented, so the checks below
    // cover that order too.
    auto keys_of = [](const FileWriter& w) {
        const auto root = w.params();
        std::vector<std::string> out;
        for (const auto& child : *root) out.push_back(child->key());
        return out;
    };
    std::vector<std::string> keys = keys_of(*fasta);
    EXPECT_EQ(keys, (std::vector<std::string>{"case", "padding", "translate_missing", "translate_gap", "drop_empty",
                                              "sanitize"}));
    EXPECT_EQ(fasta->field("padding").label(), "Padding");
    EXPECT_EQ(fasta->field("padding").choice_text(""), "Unpadded");

    auto ali = get_writer(FileType::ZipArchive, FileFormat::Ali);
    // Ali writes gaps and padding as "*", which keeps them apart from the missing symbol "?".
    EXPECT_EQ(ali->get("translate_gap"), Value("*"));
    EXPECT_EQ(ali->get("padding"), Value("*"));

    auto nexus = get_writer(FileType::File, FileFormat::Nexus);
    EXPECT_EQ(keys_of(*nexus), (std::vector<std::string>{"case", "padding", "translate_missing", "translate_gap",
                                              "justification", "separator", "adjust_frames", "sanitize"}));
    // set checks the value against the field's choices, so a bad one fails here and not during
    // writing.
    EXPECT_THROW(nexus->set("separator", ","), ValueError);

    auto pf = get_writer(FileType::Directory, FileFormat::PartitionFinder);
    EXPECT_EQ(pf->params()->children().front()->key(), "alignment");
    EXPECT_EQ(pf->get("cfg_file"), Value("partition_finder.cfg"));

    try {
        get_writer(FileType::Directory, FileFormat::Nexus);
        FAIL();
    } catch (const WriterNotFound& e) {
        EXPECT_STREQ(e.what(), "No writer for Directory and Interleaved NEXUS");
        EXPECT_EQ(e.format, FileFormat::Nexus);
    }
    // IQTree output is an alignment plus a configuration, so it has writers for a folder or an
    // archive but none for a single file.
    EXPECT_THROW(get_writer(FileType::File, FileFormat::IQTree), WriterNotFound);
}

TEST_F(WriterTest, ConcatenatedFastaPadsMissingMarkers) {
    const fs::path out = dir_ / "all.fas";
    write_to_path(stream_of({gene("m1", {{"A", "ACGTA"}, {"B", "acgtn"}}), gene("m2", {{"A", "GGG"}})}), out,
                  FileType::File, FileFormat::Fasta);
    // The n in B becomes "?" through translate_missing. B has no m2 and gets 3 gaps, one per
    // column of that marker; the case of the letters is kept.
    EXPECT_EQ(read_file(out), ">A\nACGTAGGG\n>B\nacgt?---\n");
}

TEST_F(WriterTest, ConcatenatedPhylipAndAliWriteTheJoinedRows) {
    auto genes = [] {
        return stream_of({gene("m1", {{"A", "ACGTA"}, {"B", "acgtn"}}), gene("m2", {{"A", "GGG"}, {"C", "G-G"}})});
    };
    const fs::path phy = dir_ / "all.phy", ali = dir_ / "all.ali";
    write_to_path(genes(), phy, FileType::File, FileFormat::Phylip);
    // The header gives 3 samples and 5 + 3 = 8 columns. C is absent from m1, so its row starts
    // with 5 gaps.
    EXPECT_EQ(read_file(phy), "3 8\nA          ACGTAGGG\nB          acgt?---\nC          -----G-G\n");
    write_to_path(genes(), ali, FileType::File, FileFormat::Ali);
    // One "?" among 3 x 8 = 24 cells gives 100 / 24 = 4.1666... percent. The "*" of gaps and
    // padding is not counted.
    EXPECT_EQ(read_file(ali), "#Number of positions: 8\n#Number of OTUs: 3\n#Percent of ?: 4.166666666666666\n#\n"
                          ">A\nACGTAGGG\n>B\nacgt?***\n>C\n*****G*G\n");

    // Without padding the rows differ in length: refused, nothing left behind.
    auto writer = get_writer(FileType::File, FileFormat::Phylip);
    // Without padding the rows are 8, 5 and 3 long, which Phylip's single column count cannot
    // describe.
    writer->set("padding", std::string());
    const fs::path ragged = dir_ / "ragged.phy";
    EXPECT_THROW((*writer)(genes(), ragged), WriteError);
    EXPECT_FALSE(fs::exists(ragged));
}

TEST_F(WriterTest, MultiFileDirectoryAndArchiveHoldTheSameMembers) {
    auto genes = [] {
        return stream_of({gene("COI", {{"A", "ACGT"}, {"B", "-?-?"}, {"C", "AC"}}), gene("cox 1", {{"A", "GG"}})});
    };
    write_to_path(genes(), dir_ / "out", FileType::Directory, FileFormat::Fasta);
    const auto written = files(dir_ / "out");
    ASSERT_EQ(written.size(), 2u);
    // B holds only missing and gap symbols and is dropped, while C is padded to the marker's 4
    // columns.
    EXPECT_EQ(written[0], (std::pair<std::string, std::string>{"COI.fas", ">A\nACGT\n>C\nAC--\n"}));
    // The space in "cox 1" is replaced, since the marker name becomes the file name.
    EXPECT_EQ(written[1].first, "cox_1.fas");

    write_to_path(genes(), dir_ / "out.zip", FileType::ZipArchive, FileFormat::Fasta);
    auto zipped = members(dir_ / "out.zip");
    std::sort(zipped.begin(), zipped.end());
    EXPECT_EQ(zipped, written);

    // The container is made even when no marker arrives.
    write_to_path(stream_of({}), dir_ / "empty", FileType::Directory, FileFormat::Phylip);
    EXPECT_TRUE(fs::is_directory(dir_ / "empty"));
    write_to_path(stream_of({}), dir_ / "empty.zip", FileType::ZipArchive, FileFormat::Phylip);
    EXPECT_TRUE(members(dir_ / "empty.zip").empty());
}

TEST_F(WriterTest, MarkerNamesCannotLeaveTheContainer) {
    auto writer = get_writer(FileType::Directory, FileFormat::Fasta);
    // With sanitizing on, the name would be cleaned first and the check on member paths would not
    // be reached.
    writer->set("sanitize", false);
    EXPECT_THROW((*writer)(stream_of({gene("../escape", {{"A", "AC"}})}), dir_ / "out"), Error);
    // out/../escape.fas would resolve to this path.
    EXPECT_FALSE(fs::exists(dir_ / "escape.fas"));
    auto iq = get_writer(FileType::Directory, FileFormat::IQTree);
    // Joining a folder with an absolute path gives the absolute path alone, so this name has to be
    // refused as well.
    iq->set("alignment", "/tmp/evil.phy");
    EXPECT_THROW((*iq)(stream_of({gene("m", {{"A", "AC"}})}), dir_ / "iq"), Error);
}

TEST_F(WriterTest, PartitionConfigurations) {
    auto markers = [] {
        // COI has a known reading frame and gets codon position sets; 16S has none and is listed
        // only as a whole.
        return stream_of({gene("COI", {{"A", "ACGTAC"}, {"B", "ACGTAC"}}, ReadingFrame::P1),
                          gene("16S", {{"A", "GGCC"}})});
    };
    auto iq = get_writer(FileType::Directory, FileFormat::IQTree);
    (*iq)(markers(), dir_ / "iq");
    // Spans count from 1 and include both ends: COI fills 1-6 and 16S the next 4 columns, 7-10.
    // The suffix \3 takes every third column, so 2-6\3 means columns 2 and 5.
    const std::string expected_nex =
        "#NEXUS\n\nBEGIN SETS;\n\ncharset COI = 1-6;\ncharset 16S = 7-10;\n\n"
        "charset COI_1st = 1-6\\3;\ncharset COI_2nd = 2-6\\3;\ncharset COI_3rd = 3-6\\3;\n\nEND;\n";
    EXPECT_EQ(read_file(dir_ / "iq" / "alignment.nex"), expected_nex);
    EXPECT_EQ(read_file(dir_ / "iq" / "alignment.phy"), "2 10\nA          ACGTACGGCC\nB          ACGTAC----\n");

    // A second invocation of the same writer starts its spans at 1 again.
    (*iq)(markers(), dir_ / "iq2");
    EXPECT_EQ(files(dir_ / "iq2"), files(dir_ / "iq"));

    auto iq_zip = get_writer(FileType::ZipArchive, FileFormat::IQTree);
    iq_zip->set("alignment", "concat.phy");
    (*iq_zip)(markers(), dir_ / "iq.zip");
    auto zipped = members(dir_ / "iq.zip");
    ASSERT_EQ(zipped.size(), 2u);
    EXPECT_EQ(zipped[0].first, "concat.phy");  // alignment first
    // The configuration takes its name from the alignment: concat.phy gives concat.nex.
    EXPECT_EQ(zipped[1], (std::pair<std::string, std::string>{"concat.nex", expected_nex}));

    auto pf = get_writer(FileType::Directory, FileFormat::PartitionFinder);
    (*pf)(markers(), dir_ / "pf");
    // Unlike the NEXUS sets, the data blocks list COI only by codon position and not as a whole
    // too, so no column is in two blocks.
    EXPECT_EQ(read_file(dir_ / "pf" / "partition_finder.cfg"),
              "\n## ALIGNMENT FILE ##\nalignment = alignment.phy;\n\n"
              "## BRANCHLENGTHS: linked | unlinked ##\nbranchlengths = linked;\n\n"
              "## MODELS OF EVOLUTION: all | allx | mrbayes | beast | gamma | gammai | <list> ##\n"
              "models = mrbayes;\n\n"
              "# MODEL SELECCTION: AIC | AICc | BIC #\nmodel_selection = aicc;\n\n"
              "## DATA BLOCKS: see manual for how to define ##\n[data_blocks]\n\n"
              "COI_1st = 1-6\\3;\nCOI_2nd = 2-6\\3;\nCOI_3rd = 3-6\\3;\n16S = 7-10;\n\n\n"
              "## SCHEMES, search: all | user | greedy | rcluster | rclusterf | kmeans ##\n"
              "[schemes]\nsearch = greedy;\n");
}

TEST_F(WriterTest, ContainerFramesAreAdjusted) {
    // Frame -2 is reverse-complemented to +2, then padded with two "?" to +1.
    auto iq = get_writer(FileType::Directory, FileFormat::IQTree);
    (*iq)(stream_of({gene("m", {{"A", "AACCG"}}, ReadingFrame::N2)}), dir_ / "adj");
    // AACCG reversed and complemented is CGGTT; the two "?" in front make 7 columns, and the codon
    // that began at column 2 now begins at column 4, in step with column 1.
    EXPECT_EQ(read_file(dir_ / "adj" / "alignment.phy"), "1 7\nA          ??CGGTT\n");
    EXPECT_NE(read_file(dir_ / "adj" / "alignment.nex").find("charset m_1st = 1-7\\3;"), std::string::npos);

    iq->set("adjust_frames", false);
    (*iq)(stream_of({gene("m", {{"A", "AACCGG"}}, ReadingFrame::P2)}), dir_ / "raw");
    // In frame +2 a codon starts at column 2, so column 1 is a third position. The sets are listed
    // by start column, which puts 3rd before 1st.
    EXPECT_NE(read_file(dir_ / "raw" / "alignment.nex").find("charset m_3rd = 1-6\\3;\ncharset m_1st = 2-6\\3;"),
              std::string::npos);
}

TEST_F(WriterTest, ReplacedFilterListSeesEveryGeneOnce) {
    auto writer = get_writer(FileType::File, FileFormat::Fasta);
    int seen = 0;
    // Hands each gene on unchanged, so the count does not affect what is written.
    auto counter = std::make_shared<OpApplyToGene>([&](const GenePtr& g) {
        ++seen;
        return g;
    });
    // Assigning the list drops the writer's own filters. The empty first entry has to be skipped,
    // and the stream still has to reach the second.
    writer->filters() = {FileWriter::Filter(), [&](GeneStream s) { return s.pipe(counter); }};
    (*writer)(stream_of({gene("a", {{"A", "AC"}}), gene("b", {{"A", "GG"}})}), dir_ / "x.fas");
    EXPECT_EQ(seen, 2);
}

TEST_F(WriterTest, RoundTripsThroughTheReaders) {
    struct Case {
        FileType type;
        FileFormat format;
        std::string name;
    };
    const std::vector<Case> cases = {
        {FileType::File, FileFormat::Nexus, "out.nex"},    {FileType::File, FileFormat::Tab, "out.tsv"},
        {FileType::Directory, FileFormat::Phylip, "phy"},   {FileType::ZipArchive, FileFormat::Ali, "ali.zip"},
        {FileType::Directory, FileFormat::Fasta, "fasta"},
    };
    for (const auto& c : cases) {
        const fs::path out = dir_ / c.name;
        write_to_path(stream_of({gene("m1", {{"A", "ACGT"}, {"B", "AC-T"}}), gene("m2", {{"B", "GGC"}})}), out, c.type,
                      c.format);
        // Sequences by marker, then by sample, copied out because each gene is released as the
        // loop moves on.
        std::map<std::string, std::map<std::string, std::string>> read;
        for (const auto& g : read_from_path(out)) {
            const auto& col = *g->series;
            for (std::size_t i = 0; i < col.size(); ++i) read[g->name()][join_key(col.key(i))] = std::string(col.sequence(i));
        }
        // Checked before the lookups below, since operator[] adds an entry for a name that is
        // absent and would hide a lost marker.
        ASSERT_EQ(read.size(), 2u) << c.name;
        // Only the part before the gap is compared, because the gap symbol depends on the format:
        // Ali writes "*" where the others keep "-".
        EXPECT_EQ(read["m1"]["B"].substr(0, 2), "AC") << c.name;
        EXPECT_EQ(read["m2"]["B"], "GGC") << c.name;
        EXPECT_EQ(read["m1"]["A"], "ACGT") << c.name;
    }
}
