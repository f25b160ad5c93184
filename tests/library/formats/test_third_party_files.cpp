// Alignment files written by other programs, as Debian ships them with
// MrBayes and FastTree, read sample for sample as Biopython reads them.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "format_test_support.hpp"
#include "library/formats/nexus_error.hpp"
#include "library/formats/readers.hpp"
#include "library/formats/warning_log.hpp"

// Compares the program's own readers with Biopython on alignment files from installed packages.
// One path runs a child Python process, whose tab-separated report is parsed into a Reference; the
// other reads the file as a stream of genes and joins them into one sequence per sample. The two
// lists must agree in names, text and order. NEXUS files whose matrix is not nucleotide must
// either raise NexusError or yield no samples on both sides. Reports go into a TempFolder that the
// test owns, so it has to outlive the call that reads them.
extern char** environ;

using namespace seqloom;
namespace fs = std::filesystem;
using seqloom::test::TempFolder;

namespace {

const fs::path kScript = fs::path(SEQLOOM_TEST_DATA).parent_path() / "library" / "formats" / "read_with_biopython.py";

struct Reference {
    fs::path file;                                        // the bytes both readers read
    std::string datatype;                                 // NEXUS only
    std::string unreadable;                               // Biopython's refusal, if any
    std::vector<std::pair<std::string, std::string>> samples;
};

// Runs Debian's Python with Biopython (not whatever python3 comes first on
// the PATH) on one file.
Reference biopython_reads(const fs::path& file, const std::string& kind, const TempFolder& dir) {
    const fs::path out = dir / (file.filename().string() + ".txt");
    std::vector<std::string> args = {"/usr/bin/python3", kScript.string(), file.string(), kind, out.string()};
    // posix_spawn takes a null-terminated array of mutable char pointers. These point into the
    // strings of args, so args must stay unchanged until the spawn has returned.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Records a failure without leaving the function; if the report is missing, the loop below
    // does not run and the Reference has no samples.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "Biopython failed on " << file;
    Reference ref{file, {}, {}, {}};
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) {
        const auto tab = line.find('\t');
        const std::string key = line.substr(0, tab), value = line.substr(tab + 1);
        // Header words are recognised only until the first sample is stored, so a later sample
        // called "datatype" is kept as a sample. "file" must also come before "datatype".
        if (key == "file" && ref.samples.empty() && ref.datatype.empty())
            ref.file = value;
        else if (key == "datatype" && ref.samples.empty())
            ref.datatype = value;
        else if (key == "unreadable" && ref.samples.empty())
            ref.unreadable = value;
        else
            ref.samples.emplace_back(key, value);
    }
    return ref;
}

// Every sample with its markers joined in stream order.
std::vector<std::pair<std::string, std::string>> our_samples(const fs::path& file) {
    // The vector keeps samples in order of first appearance, which the comparison relies on; the
    // map merely finds a name's place in it.
    std::vector<std::pair<std::string, std::string>> samples;
    std::map<std::string, std::size_t> index;
    GeneStream stream = read_from_path(file);
    while (GenePtr gene = stream.next()) {
        const SequenceColumn& column = *gene->series;
        for (std::size_t i = 0; i < column.size(); ++i) {
            const std::string name = join_key(column.key(i));
            // try_emplace leaves a known name's index alone, so its text is appended to: AC in one
            // gene and GT in the next give ACGT. A sample absent from a gene gets no filler.
            auto [it, added] = index.try_emplace(name, samples.size());
            if (added) samples.emplace_back(name, "");
            samples[it->second].second += column.sequence(i);
        }
    }
    return samples;
}

// A missing folder gives an empty list, which the caller's size assertion reports with its hint.
// Directory iteration has no fixed order, hence the sort.
std::vector<fs::path> files_in(const fs::path& dir, const std::string& extension) {
    std::vector<fs::path> files;
    if (!fs::is_directory(dir)) return files;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == extension) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

TEST(ThirdPartyFiles, NexusExamplesOfMrBayesReadAsBiopythonReadsThem) {
    const auto files = files_in("/usr/share/doc/mrbayes/examples", ".nex");
    ASSERT_GE(files.size(), 5u) << "scripts/install-deps installs mrbayes, whose examples this test reads";
    TempFolder dir;
    ScopedWarningSink quiet([](std::string_view) {});
    std::size_t compared = 0, refused = 0;
    for (const auto& file : files) {
        const Reference ref = biopython_reads(file, "nexus", dir);
        const bool nucleotide = ref.datatype == "dna" || ref.datatype == "rna" || ref.datatype == "nucleotide";
        try {
            const auto samples = our_samples(file);
            EXPECT_TRUE(nucleotide || samples.empty()) << file << " holds a " << ref.datatype << " matrix";
            EXPECT_EQ(samples, ref.samples) << file;
            // Two empty lists are equal too, so such a file is not counted towards the minimum
            // below.
            compared += !samples.empty();
        } catch (const formats::nexus::NexusError& e) {
            // Protein, morphology and mixed matrices are refused, and said so.
            EXPECT_FALSE(nucleotide) << file << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find("only DNA and RNA matrices can be read; this file holds a "),
                      std::string::npos)
                << e.what();
            EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
            ++refused;
        }
    }
    // The examples hold both kinds: neither side of the test may go unused.
    EXPECT_GE(compared, 4u);
    EXPECT_GE(refused, 2u);
}

TEST(ThirdPartyFiles, PhylipTestFileOfFastTreeReadsAsBiopythonReadsIt) {
    const fs::path file = "/usr/share/doc/fasttree/test.phylip.gz";
    ASSERT_TRUE(fs::exists(file)) << "scripts/install-deps installs fasttree, whose test file this test reads";
    TempFolder dir;
    const Reference ref = biopython_reads(file, "phylip", dir);
    ASSERT_GT(ref.samples.size(), 100u);
    // Reads ref.file, since the report may have replaced the path and both sides must see the same
    // bytes.
    EXPECT_EQ(our_samples(ref.file), ref.samples);
}
