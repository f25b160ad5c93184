/*
 * Checks the FastTree adapter at two levels. The first tests launch no job: they compare the
 * parameter tree, the options built from it and the full command with tables of expected values.
 * The FastTreeRun tests use the real programs: the fixture has MAFFT align generated sequences, a
 * PhylogenyApproximation job runs on the result, and the names in the tree and the log are
 * examined. The log is how a test sees that a setting took effect, since FastTree reports its
 * settings there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include <QTemporaryDir>

#include "core/temp_dir.hpp"
#include "engine_fixtures.hpp"
#include "engines/multiple_sequence_alignment.hpp"
#include "engines/phylogeny_approximation.hpp"

namespace seqloom {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

TEST(FastTreeParams, TheTreeHoldsTheTabledFieldsInOrder) {
    auto params = fasttree_params();
    EXPECT_EQ(params->key(), "root");
    struct Case {
        const char* group;
        const char* key;
        const char* label;
        Value value;
    };
    // In the order the parameter tree must list them, because the keys are later compared as one
    // sequence; a row moved here without moving the field fails the test.
    const std::vector<Case> cases = {
        {"sequence", "ncodes", "Alignment type", 4},
        {"sequence", "pseudo", "Use distance pseudocounts", false},
        {"sequence", "quote", "Quote full names", false},
        {"model", "ml_model", "ML model", "jc"},
        {"model", "ncat", "CAT number", 20},
        {"model", "second", "2nd-level top hits heuristic", true},
        {"model", "fastest", "Faster neighbor-joining", true},
        {"topology", "support", "Compute SH-like local node support", true},
        {"topology", "spr", "SPR rounds", 2},
        {"topology", "mlnni", "ML-NNI limit", -1},
        {"topology", "exhaustive", "Exhaustive NNIs", false},
    };
    // Walks the tree itself, so a field that the table lacks shows up too; looking up the table's
    // rows alone would not reveal it.
    std::vector<std::string> order;
    for (const auto& g : *params)
        for (const auto& f : static_cast<const Group&>(*g)) order.push_back(g->key() + "." + f->key());
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        expected.push_back(std::string(c.group) + "." + c.key);
        const Field& f = params->group(c.group).field(c.key);
        EXPECT_EQ(f.label(), c.label);
        EXPECT_EQ(f.value(), c.value) << c.key;
        EXPECT_EQ(f.default_value(), std::optional<Value>(c.value));
        EXPECT_TRUE(f.doc().has_value());
    }
    EXPECT_EQ(order, expected);
    EXPECT_EQ(params->group("sequence").label(), "Sequence");
    EXPECT_EQ(params->group("model").label(), "Model Options");
    EXPECT_EQ(params->group("topology").label(), "Topology Refinement");
    EXPECT_EQ(params->group("sequence").field("ncodes").doc(),
              std::optional<std::string>("Selecting the correct alignment type for your\ninput improves "
                                         "performance. Affects available\nML models."));
    const Field& model = params->group("model").field("ml_model");
    std::vector<std::string> models;
    for (const auto& c : model.list()) models.push_back(c.value.as_text() + "=" + c.text);
    EXPECT_EQ(models, (Args{"jtt=JTT", "wag=WAG", "lg=LG", "jc=JC", "gtr=GTR"}));
    EXPECT_EQ(params->group("sequence").field("ncodes").choice_text(20), "Protein alignment");
    EXPECT_THROW(params->group("model").assign("ncat", 0), ValueError);
    EXPECT_THROW(params->group("sequence").assign("ncodes", 5), ValueError);
}

TEST(FastTreeOptions, EachOptionBecomesFastTreesOwn) {
    struct Case {
        std::vector<std::pair<std::string, Value>> changes;  // "group.key" = value
        Args options;
        bool note;
    };
    // Options come out in a fixed order, not in that of the changes: gtr is set before pseudo, yet
    // -pseudo precedes -gtr. Some defaults are written out, such as -spr 2, while support switched
    // on, an ML-NNI limit of -1 and the jc model add nothing. A CAT number of 1 turns into -nocat,
    // and exhaustive NNIs into -slownni with -mlacc 2.
    const std::vector<Case> cases = {
        // The untouched model follows the alignment type without a note.
        {{}, {"-nt", "-cat", "20", "-fastest", "-2nd", "-spr", "2"}, false},
        {{{"model.ml_model", "jc"}}, {"-nt", "-cat", "20", "-fastest", "-2nd", "-spr", "2"}, false},
        {{{"sequence.ncodes", 20}}, {"-cat", "20", "-fastest", "-2nd", "-spr", "2"}, false},
        {{{"model.ml_model", "gtr"}, {"sequence.pseudo", true}, {"sequence.quote", true}},
         {"-nt", "-pseudo", "-quote", "-gtr", "-cat", "20", "-fastest", "-2nd", "-spr", "2"}, false},
        {{{"sequence.ncodes", 20}, {"model.ml_model", "wag"}},
         {"-wag", "-cat", "20", "-fastest", "-2nd", "-spr", "2"}, false},
        {{{"sequence.ncodes", 20}, {"model.ml_model", "lg"}, {"model.ncat", 1}},
         {"-lg", "-nocat", "-fastest", "-2nd", "-spr", "2"}, false},
        {{{"sequence.ncodes", 20}, {"model.ml_model", "gtr"}}, {"-cat", "20", "-fastest", "-2nd", "-spr", "2"}, true},
        {{{"model.ml_model", "jtt"}}, {"-nt", "-cat", "20", "-fastest", "-2nd", "-spr", "2"}, true},
        {{{"model.ml_model", "jc"}, {"model.second", false}, {"model.ncat", 4}},
         {"-nt", "-cat", "4", "-fastest", "-no2nd", "-spr", "2"}, false},
        {{{"model.ml_model", "jc"}, {"model.fastest", false}, {"topology.support", false}, {"topology.spr", 5}},
         {"-nt", "-cat", "20", "-2nd", "-nosupport", "-spr", "5"}, false},
        {{{"model.ml_model", "jc"}, {"topology.mlnni", 0}, {"topology.exhaustive", true}},
         {"-nt", "-cat", "20", "-fastest", "-2nd", "-spr", "2", "-mlnni", "0", "-slownni", "-mlacc", "2"}, false},
    };
    for (const auto& c : cases) {
        auto params = fasttree_params();
        std::string trace;
        // Each name splits at its first dot: "model.ncat" assigns ncat in the group model. The
        // trace gathers the changes so that a failure tells which row it came from.
        for (const auto& [name, value] : c.changes) {
            const auto dot = name.find('.');
            params->group(name.substr(0, dot)).assign(name.substr(dot + 1), value);
            trace += name + "=" + value.quoted() + " ";
        }
        std::string note;
        EXPECT_EQ(fasttree_options(*params, &note), c.options) << trace;
        EXPECT_EQ(!note.empty(), c.note) << trace << note;
    }
    // A model the user chose for the other type is replaced with a note.
    auto params = fasttree_params();
    params->group("model").assign("ml_model", "jtt");
    std::string note;
    fasttree_options(*params, &note);
    EXPECT_EQ(note, "Model JTT is for protein alignments only; using JC for this nucleotide alignment.\n");
}

// The job's own args follow the options built from param, and the input path comes last. The
// command is built here without a launch.
TEST(FastTreeOptions, TheCommandEndsWithTheExtraArgumentsAndTheInput) {
    PhylogenyApproximation job("markers/COI.fas");
    job.param->group("model").assign("ml_model", "jc");
    job.args = {"-gamma", "-seed", "7"};
    EXPECT_EQ(job.command(), (Args{"-nt", "-cat", "20", "-fastest", "-2nd", "-spr", "2", "-gamma", "-seed", "7",
                                   "markers/COI.fas"}));
}

// GoogleTest makes a new fixture object for each test, so each gets its own directory, which
// QTemporaryDir deletes with the fixture.
class FastTreeRun : public ::testing::Test {
protected:
    QTemporaryDir dir;
    fs::path path(const char* name) const { return dir.filePath(name).toStdString(); }

    // A nucleotide alignment made by MAFFT from related sequences.
    fs::path nucleotide_alignment(int count) {
        // The generated insertions and deletions leave lengths between 140 and 160, and FastTree
        // takes only rows of equal length, so the sequences must be aligned first. The fixed seed
        // gives each test the same sequences for the same count.
        test::write_file(path("raw.fa"), test::to_fasta(test::related_sequences(count, 150, 21)));
        MultipleSequenceAlignment align(path("raw.fa"));
        align.params->group("general").assign("strategy", "fftns1");
        align.log = std::make_shared<StringStream>();
        align.launch();
        align.fetch(path("aligned.fa"));
        return path("aligned.fa");
    }
};

// A multiset ignores the order of the leaves, which depends on the tree's shape, yet still shows a
// name that appears twice, which a set would hide.
std::multiset<std::string> tree_names(const std::string& tree) {
    auto names = test::newick_names(tree);
    return {names.begin(), names.end()};
}

TEST_F(FastTreeRun, NucleotideAndProteinTreesNameEverySequenceOnce) {
    const fs::path nucleotides = nucleotide_alignment(6);
    // FastTree keeps a name up to its first blank.
    const std::multiset<std::string> samples = {"sample_0", "sample_1", "sample_2", "sample_3", "sample_4", "sample_5"};
    PhylogenyApproximation nt(nucleotides);
    auto log = std::make_shared<StringStream>();
    nt.log = log;
    nt.launch();
    ASSERT_TRUE(nt.results && nt.target);
    // With no result path given, the run gets a folder of its own: target and results are the same
    // path, and the tree lies in it as "tree".
    EXPECT_EQ(nt.results, nt.target);
    EXPECT_EQ(run_folder_owner(nt.target->filename().string())->kind, "fasttree");
    EXPECT_EQ(nt.fetch(), *nt.target / "tree");
    const std::string tree = test::read_file(*nt.fetch());
    EXPECT_EQ(tree.back(), '\n');
    EXPECT_EQ(tree_names(tree), samples) << tree;
    // The default model follows the nucleotide type without a note.
    EXPECT_EQ(log->text().find("is for protein alignments only"), std::string::npos) << log->text();
    EXPECT_NE(log->text().find("ML Model: Jukes-Cantor"), std::string::npos) << log->text();

    // Protein, aligned by hand: equal lengths already.
    auto proteins = test::related_sequences(5, 90, 4, true);
    // At 90 letters two edits leave 80 to 100, so cutting each row at 80 makes them equal without
    // adding a gap.
    for (auto& p : proteins) p.sequence.resize(80, '-');
    test::write_file(path("protein.fa"), test::to_fasta(proteins));
    PhylogenyApproximation aa(path("protein.fa"));
    aa.param->group("sequence").assign("ncodes", 20);
    aa.param->group("model").assign("ml_model", "wag");
    auto aa_log = std::make_shared<StringStream>();
    aa.log = aa_log;
    aa.result = path("protein.tre");  // a result path of the caller's own
    aa.launch();
    EXPECT_EQ(aa.fetch(), path("protein.tre"));
    EXPECT_EQ(tree_names(test::read_file(path("protein.tre"))),
              (std::multiset<std::string>{"sample_0", "sample_1", "sample_2", "sample_3", "sample_4"}));
    EXPECT_NE(aa_log->text().find("Amino acid distances"), std::string::npos);
    EXPECT_NE(aa_log->text().find("ML Model: Whelan-And-Goldman"), std::string::npos) << aa_log->text();
}

TEST_F(FastTreeRun, OptionsReachFastTree) {
    const fs::path input = nucleotide_alignment(5);
    struct Case {
        std::vector<std::pair<std::string, Value>> changes;
        Args extra;
        std::vector<std::string> said;  // what FastTree reports about its settings
    };
    // Each row pairs settings with the words FastTree prints for them. In the first, exhaustive
    // NNIs pass -mlacc 2, reported as opt-each=2; in the last, a CAT number of 1 passes -nocat,
    // reported as no rate variation, and -boot 50 from the extra arguments shows up as SH-like 50.
    const std::vector<Case> cases = {
        {{{"model.ml_model", "gtr"}, {"model.ncat", 4}, {"model.fastest", false}, {"topology.exhaustive", true}},
         {},
         {"ML Model: Generalized Time-Reversible, CAT approximation with 4 rate categories", "Search: Normal",
          "opt-each=2"}},
        {{{"sequence.pseudo", true}, {"topology.support", false}, {"topology.spr", 3}, {"topology.mlnni", 0}},
         {},
         {"Pseudocount weight", "Support: none", "(3 rounds range 10) (no ML-NNI)"}},
        {{{"model.ml_model", "jc"}, {"model.ncat", 1}, {"model.second", false}}, {"-boot", "50"},
         {"No rate variation across sites", "Search: Fastest +NNI", "Support: SH-like 50"}},
    };
    // A new job for each row starts from the default parameters, so changes don't carry over.
    for (const auto& c : cases) {
        PhylogenyApproximation job(input);
        for (const auto& [name, value] : c.changes) {
            const auto dot = name.find('.');
            job.param->group(name.substr(0, dot)).assign(name.substr(dot + 1), value);
        }
        job.args = c.extra;
        auto log = std::make_shared<StringStream>();
        job.log = log;
        job.launch();
        for (const auto& text : c.said) EXPECT_NE(log->text().find(text), std::string::npos) << text << "\n" << log->text();
        EXPECT_EQ(tree_names(test::read_file(*job.fetch())).size(), 5u);
    }
}

TEST_F(FastTreeRun, ABrokenAlignmentFailsWithTheMessageAndFastTreesReason) {
    // b has 4 letters where a and c have 8, so the file reads as FASTA but is not an alignment.
    test::write_file(path("ragged.fa"), ">a\nACGTACGT\n>b\nACGT\n>c\nACGTACGA\n");
    PhylogenyApproximation job(path("ragged.fa"));
    auto log = std::make_shared<StringStream>();
    job.log = log;
    try {
        job.launch();
        // FAIL records the failure and returns from the test; it throws nothing that the catch
        // below could take for the engine's error.
        FAIL() << "a ragged alignment gave a tree";
    } catch (const EngineError& e) {
        EXPECT_STREQ(e.what(), "FastTree internal error, please check logs.");
    }
    // A failed run leaves no results, and FastTree's own reason is found in the log, not in the
    // exception's general message.
    EXPECT_FALSE(job.results);
    EXPECT_NE(log->text().find("Wrong number of characters"), std::string::npos) << log->text();

    // A missing input gives an IOError, unlike the EngineError for a program that ran and failed.
    PhylogenyApproximation missing(path("absent.fa"));
    EXPECT_THROW(missing.launch(), IOError);
    EXPECT_FALSE(missing.fetch());
    EXPECT_THROW(missing.run(), PreconditionError);  // no result path yet
}

TEST_F(FastTreeRun, RawIsFastTreeWithTheArgumentsUnchanged) {
    const fs::path input = nucleotide_alignment(4);
    // raw returns the program's exit status. No option or input is added, so the caller gives the
    // alignment type, the output file and the input itself.
    EXPECT_EQ(PhylogenyApproximation::raw({"-nt", "-quiet", "-out", path("raw.tre").string(), input.string()}), 0);
    EXPECT_EQ(tree_names(test::read_file(path("raw.tre"))).size(), 4u);
    EXPECT_NE(PhylogenyApproximation::raw({"-nt", "-quiet", path("absent.fa").string()}), 0);
}

}  // namespace
}  // namespace seqloom
