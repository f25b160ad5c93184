/*
 * Makes reproducible FASTA input for the engine tests and turns engine output back into values a
 * test can compare. The sequences all descend from one random ancestor, so they stay alike enough
 * to be aligned. Text goes out through to_fasta, and the readers bring alignments and Newick trees
 * back as records and names. Programs are started with both output streams caught in memory beside
 * the exit status.
 */
#include "engine_fixtures.hpp"

#include <algorithm>
#include <cctype>
#include <random>
#include <sstream>

#include "common/spawn.hpp"

namespace seqloom::test {

std::vector<FastaRecord> related_sequences(int count, int length, unsigned seed, bool protein) {
    const std::string letters = protein ? "ACDEFGHIKLMNPQRSTVWY" : "ACGT";
    std::mt19937 random(seed);
    // A plain remainder keeps a seed's sequences the same with every standard library: the
    // standard fixes mt19937's output, but not that of its distributions.
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    std::string ancestor;
    for (int i = 0; i < length; ++i) ancestor += letters[pick(letters.size())];
    std::vector<FastaRecord> records;
    for (int i = 0; i < count; ++i) {
        std::string s = ancestor;
        for (int m = 0; m < length / 8; ++m) s[pick(s.size())] = letters[pick(letters.size())];
        for (int m = 0; m < 2; ++m) {
            // The remainder needs more than 8 letters here. With 150, at is 0 to 141 and size 1 to
            // 5, so an erase stays inside the string; two edits leave 140 to 160 letters.
            const std::size_t at = pick(s.size() - 8), size = 1 + pick(5);
            if (random() % 2)
                s.erase(at, size);
            else
                for (std::size_t k = 0; k < size; ++k) s.insert(s.begin() + static_cast<long>(at), letters[pick(letters.size())]);
        }
        records.push_back({"sample_" + std::to_string(i) + " voucher " + std::to_string(i), s});
    }
    return records;
}

std::string to_fasta(const std::vector<FastaRecord>& records, const char* line_end) {
    std::string text;
    for (const auto& r : records) text += ">" + r.name + line_end + r.sequence + line_end;
    return text;
}

std::vector<FastaRecord> parse_fasta(const std::string& text) {
    std::vector<FastaRecord> records;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (line[0] == '>')
            records.push_back({line.substr(1), ""});
        else if (!records.empty())
            records.back().sequence += line;
    }
    return records;
}

std::string ungapped(const std::string& sequence) {
    std::string s;
    for (char c : sequence)
        if (c != '-') s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string> newick_names(const std::string& tree) {
    // A name follows "(" or "," and runs up to ":", "," or ")".
    std::vector<std::string> names;
    for (std::size_t i = 0; i < tree.size(); ++i) {
        // Labels of inner nodes follow ")" and are passed over: "((a:0.1,b:0.2)0.9:0.3,c:0.4);"
        // gives a, b, c.
        if (tree[i] != '(' && tree[i] != ',') continue;
        std::size_t j = i + 1;
        while (j < tree.size() && tree[j] != ':' && tree[j] != ',' && tree[j] != ')' && tree[j] != '(') ++j;
        if (j > i + 1) names.push_back(tree.substr(i + 1, j - i - 1));
    }
    return names;
}

ProgramResult run(const std::filesystem::path& program, const std::vector<std::string>& args) {
    auto out = std::make_shared<StringStream>();
    auto err = std::make_shared<StringStream>();
    ProgramCall call;
    call.program = program;
    call.args = args;
    call.out = out;
    call.err = err;
    const int status = run_program(call);
    return {status, out->text(), err->text()};
}

}  // namespace seqloom::test
