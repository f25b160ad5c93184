/*
 * Runs the built seqloom-cli as a child process and judges its align, tree and fasttree commands
 * by exit status, standard output, standard error and the files they write. The fixture gives each
 * test a fresh folder with in.fa, five related sequences, and the tests that need an alignment
 * make it first with align. Status 0 stands for a finished run, 2 for arguments that were refused
 * and 1 for an align run that started and failed. One test swaps a MAFFT program through the
 * environment, and another hands the tree to Biopython to read back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include "engine_fixtures.hpp"
#include "engines/multiple_sequence_alignment.hpp"

namespace seqloom {
namespace {

namespace fs = std::filesystem;

// seqloom-cli itself: these runs also show that it serves as its own child.
class EngineCli : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, and the folder goes with it, so
    // aligned.fa of one test is never seen by another.
    QTemporaryDir dir;
    fs::path path(const char* name) const { return dir.filePath(name).toStdString(); }
    test::ProgramResult cli(std::vector<std::string> args) { return test::run(SEQLOOM_CLI, args); }
    void SetUp() override { test::write_file(path("in.fa"), test::to_fasta(test::related_sequences(5, 120, 8))); }
};

TEST_F(EngineCli, AlignWritesTheAlignmentAndShowsProgressOnStandardError) {
    const auto saved = cli({"align", path("in.fa").string(), path("out.fa").string(), "--strategy", "ginsi"});
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(saved.out, "");
    EXPECT_NE(saved.err.find("Strategy: G-INS-i"), std::string::npos) << saved.err;
    EXPECT_NE(saved.err.find("dvtditr"), std::string::npos);  // the engine's own progress
    const auto aligned = test::parse_fasta(test::read_file(path("out.fa")));
    EXPECT_EQ(aligned.size(), 5u);

    // Without an output path the alignment goes to standard output. The comparison uses the file
    // saved above with the same strategy, so it also needs the engine to give the same result
    // twice. The option is joined with "=" here and was a separate word above; both spellings must
    // work.
    const auto printed = cli({"align", path("in.fa").string(), "--strategy=ginsi"});
    ASSERT_EQ(printed.status, 0) << printed.err;
    EXPECT_EQ(printed.out, test::read_file(path("out.fa")));  // standard output holds the alignment only
}

TEST_F(EngineCli, AlignRefusesBadArgumentsAndReportsFailures) {
    // The name differs from the accepted ginsi by one letter, so it must be refused by exact
    // comparison and not by a loose match.
    const auto strategy = cli({"align", path("in.fa").string(), "--strategy", "linsi"});
    EXPECT_EQ(strategy.status, 2);
    EXPECT_NE(strategy.err.find("unknown strategy 'linsi' (choose auto, fftns1 or ginsi)"), std::string::npos)
        << strategy.err;
    EXPECT_EQ(cli({"align"}).status, 2);

    // The arguments are well formed here, so an unreadable input counts as a failed run (1) and
    // not as a refused command line (2).
    const auto missing = cli({"align", path("absent.fa").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("Cannot read '" + path("absent.fa").string() + "'"), std::string::npos) << missing.err;

    // An engine folder with three real programs and /bin/false as dvtditr, which exits with 1 at
    // once. MAFFT is therefore found and started, and fails only at a step that needs dvtditr.
    fs::create_directory(path("engine"));
    for (const char* program : {"countlen", "tbfast", "disttbfast"})
        fs::create_symlink(mafft_program(program), path("engine") / program);
    fs::create_symlink("/bin/false", path("engine") / "dvtditr");
    // Must be set before the next call, because a child takes its environment when it starts.
    test::ScopedEnv failing("SEQLOOM_MAFFT_LIBEXEC", path("engine").string());
    const auto failed = cli({"align", path("in.fa").string(), path("never.fa").string()});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("MAFFT internal error, please check logs."), std::string::npos) << failed.err;
    EXPECT_FALSE(fs::exists(path("never.fa")));
}

TEST_F(EngineCli, TreeTakesOptionsAndExtraArguments) {
    ASSERT_EQ(cli({"align", path("in.fa").string(), path("aligned.fa").string()}).status, 0);
    // --set may be repeated and takes one key=value each time; what follows "--" is handed to
    // FastTree. Each of the three has its own trace on standard error below: the model name, the
    // missing support and Gamma.
    const auto tree = cli({"tree", path("aligned.fa").string(), path("out.tre").string(), "--set",
                           "model.ml_model=gtr", "--set", "topology.support=false", "--", "-gamma"});
    ASSERT_EQ(tree.status, 0) << tree.err;
    EXPECT_NE(tree.err.find("Generalized Time-Reversible"), std::string::npos) << tree.err;
    EXPECT_NE(tree.err.find("Support: none"), std::string::npos);
    EXPECT_NE(tree.err.find("Gamma"), std::string::npos);
    EXPECT_EQ(test::newick_names(test::read_file(path("out.tre"))).size(), 5u);

    // Four kinds of mistake: a value outside the choices, an unknown key in a known group, a word
    // where a number belongs, and a key without its group.
    for (const char* bad : {"model.ml_model=hky", "model.bogus=1", "topology.spr=two", "ncat=2"}) {
        const auto refused = cli({"tree", path("aligned.fa").string(), "--set", bad});
        EXPECT_EQ(refused.status, 2) << bad;
        EXPECT_FALSE(refused.err.empty());
    }
}

// FastTree would cut these names short or refuse them; the tree keeps them
// whole, and Biopython's Newick reader (Debian's python3) reads them back.
TEST_F(EngineCli, TreeKeepsEveryCharacterOfTheSampleNames) {
    // The names hold characters that Newick itself uses: ";" ends a tree, ":" starts a branch
    // length, parentheses group, brackets hold comments and commas separate. An unquoted
    // underscore may be read back as a space, and the leading spaces are lost if a name is
    // trimmed.
    const std::vector<std::string> names = {"Hylobates;lar", "Pan:troglodytes", "  Gorilla gorilla",
                                            "Homo (sapiens) [ref], x", "Pongo_abelii"};
    // Five sequences of 33 bases each, so the file already counts as aligned and needs no align
    // run.
    const std::vector<std::string> sequences = {"ACGTACGTTAGCCGATAGCTAGCTAGGCTAACG", "ACGTACGTTAGCCGATAGCTAGCAAGGCTAACG",
                                                "ACGTTCGTTAGCCGATAGCTAGCAAGGCTATCG", "ACGTTCGTTAGGCGATAGCTAGCAAGGCTATCG",
                                                "TCGTTCGTTAGGCGATAGCTTGCAAGGCTATCG"};
    std::string fasta;
    for (std::size_t i = 0; i < names.size(); ++i) fasta += ">" + names[i] + "\n" + sequences[i] + "\n";
    test::write_file(path("awkward.fa"), fasta);
    const auto tree = cli({"tree", path("awkward.fa").string(), path("awkward.tre").string()});
    ASSERT_EQ(tree.status, 0) << tree.err;

    const auto parsed = test::run("/usr/bin/python3",
                                  {"-c",
                                   "import sys\nfrom Bio import Phylo\n"
                                   "for leaf in Phylo.read(sys.argv[1], 'newick').get_terminals():\n"
                                   "    print(leaf.name)\n",
                                   path("awkward.tre").string()});
    ASSERT_EQ(parsed.status, 0) << parsed.err;
    std::vector<std::string> read;
    std::size_t start = 0;
    // Cuts the output at each newline without trimming, so the two leading spaces of the Gorilla
    // name still count in the comparison.
    for (std::size_t end; (end = parsed.out.find('\n', start)) != std::string::npos; start = end + 1)
        read.push_back(parsed.out.substr(start, end - start));
    std::vector<std::string> expected = names;
    // Leaves come out in the order of the tree, not of the input, so both lists are sorted before
    // they are compared.
    std::sort(expected.begin(), expected.end());
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read, expected);

    // The alignment is read as every command reads it: a file that holds
    // none is refused, naming it, before FastTree is started.
    test::write_file(path("notes.txt"), "not an alignment\n");
    const auto refused = cli({"tree", path("notes.txt").string()});
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.err.find("notes.txt"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find("FastTree"), std::string::npos) << refused.err;
}

TEST_F(EngineCli, FastTreePassesItsArgumentsUnchanged) {
    ASSERT_EQ(cli({"align", path("in.fa").string(), path("aligned.fa").string()}).status, 0);
    const auto raw = cli({"fasttree", "-nt", "-quiet", path("aligned.fa").string()});
    ASSERT_EQ(raw.status, 0) << raw.err;
    EXPECT_EQ(test::newick_names(raw.out).size(), 5u);
    EXPECT_EQ(raw.err, "");  // -quiet reached FastTree
    // A failure of FastTree must show in the exit status of the command.
    EXPECT_NE(cli({"fasttree", "-nt", path("absent.fa").string()}).status, 0);
}

}  // namespace
}  // namespace seqloom
