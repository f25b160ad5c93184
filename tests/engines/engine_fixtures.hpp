#pragma once
// Small inputs for the engine tests, made on the spot, and helpers to read and
// run what the engines give back. Whole files are read and written with the
// helpers every test shares (support/files.hpp), included here for the tests
// that use these fixtures.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/scoped_env.hpp"

namespace seqloom::test {

struct FastaRecord {
    std::string name;
    std::string sequence;
};

// `count` related sequences of about `length` letters (nucleotides, or amino
// acids with `protein`), with substitutions and small insertions and deletions,
// named "sample_{i} voucher {i}". The same seed gives the same text.
std::vector<FastaRecord> related_sequences(int count, int length, unsigned seed, bool protein = false);
std::string to_fasta(const std::vector<FastaRecord>& records, const char* line_end = "\n");
std::vector<FastaRecord> parse_fasta(const std::string& text);

// Lower case with gaps removed: what an aligned sequence must come back to.
std::string ungapped(const std::string& sequence);

// The sample names of a Newick tree, in order of appearance.
std::vector<std::string> newick_names(const std::string& tree);

struct ProgramResult {
    int status;
    std::string out;
    std::string err;
};
ProgramResult run(const std::filesystem::path& program, const std::vector<std::string>& args);

}  // namespace seqloom::test
