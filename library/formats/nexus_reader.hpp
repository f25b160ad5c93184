#pragma once
// The command executor of the NEXUS reader: it follows the DATA and SETS
// blocks, collects the matrix blocks and the charsets, and builds the table.

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/gene_data_frame.hpp"
#include "library/formats/nexus_tokenizer.hpp"

namespace seqloom::formats::nexus {

enum class NexusState { Data, Sets };

// The (sample name, sequence) pairs of one MATRIX command, back to back in
// one text, so that many small pairs cost little more than their bytes.
struct MatrixText {
    std::string text;
    std::vector<std::size_t> ends;  // end of each name and of each sequence, alternating

    std::size_t pairs() const { return ends.size() / 2; }
    std::string_view name(std::size_t pair) const { return part(2 * pair); }
    std::string_view sequence(std::size_t pair) const { return part(2 * pair + 1); }
    void add(std::string_view name, std::string_view sequence);
    // A pair built piece by piece: its name, then any number of sequence
    // pieces, then end_pair().
    void begin_pair(std::string_view name);
    void append(std::string_view piece) { text.append(piece); }
    void end_pair() { ends.push_back(text.size()); }
    // Drops every pair from `pairs` on.
    void truncate(std::size_t pairs);
    // The sequence of a pair, to be changed in place.
    char* sequence_data(std::size_t pair) { return text.data() + ends[2 * pair]; }

private:
    std::string_view part(std::size_t i) const {
        const std::size_t begin = i == 0 ? 0 : ends[i - 1];
        return std::string_view(text).substr(begin, ends[i] - begin);
    }
};

// One matrix block: `count` consecutive pairs of a MATRIX command. A sample
// named twice keeps its first place and its last sequence.
struct MatrixBlock {
    const MatrixText* matrix = nullptr;
    std::size_t first = 0;
    std::size_t count = 0;
};

// Consecutive blocks of one MATRIX command: its blocks `first` to
// `first + blocks - 1`, each of `size` pairs. The blocks read so far are a list
// of such runs, so that a block costs nothing beyond its pairs.
struct BlockRun {
    std::shared_ptr<const MatrixText> matrix;
    std::size_t size = 0;
    std::size_t first = 0;
    std::size_t blocks = 0;
};

class NexusReader {
public:
    // `name` names the source in errors.
    explicit NexusReader(std::string name) : name_(std::move(name)) {}

    // Runs every command of the text.
    void read(Tokenizer& tokens);
    // Runs one command whose arguments `args` has yet to deliver.
    void execute(const Command& command, NexusCommands& args);
    // The table of what has been read (see the module's reading rules).
    GeneDataFrame build() const;

    std::optional<NexusState> current() const { return current_; }
    std::size_t block_count() const { return block_count_; }
    // Charset names in order of their start positions.
    std::vector<std::string> charset_names() const;
    const std::string& missing() const { return missing_; }
    const std::string& gap() const { return gap_; }

private:
    // Numeric order of digit strings without leading zeros, of any length.
    struct StartLess {
        bool operator()(const std::string& a, const std::string& b) const {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        }
    };

    void begin(const std::vector<Token>& args);
    void end();
    void format(const Command& command, const std::vector<Token>& args);
    void dimensions(const Command& command, const std::vector<Token>& args);
    void matrix(NexusCommands& args);
    // The rows of a matrix laid out in samples of NCHAR characters.
    std::vector<BlockRun> lay_out(std::shared_ptr<MatrixText> rows, const std::vector<std::size_t>& lines,
                                  std::size_t ntax, std::size_t nchar) const;
    void charset(const Command& command, const std::vector<Token>& args);
    bool to_do(NexusState state) const { return state == NexusState::Data ? data_to_do_ : sets_to_do_; }

    std::string name_;
    std::optional<NexusState> current_;
    bool data_to_do_ = true;
    bool sets_to_do_ = true;
    std::optional<std::size_t> ntax_;
    std::optional<std::size_t> nchar_;
    // From the last FORMAT: DATATYPE as written (absent: the standard
    // default, morphology), INTERLEAVE and MATCHCHAR.
    std::optional<std::string> datatype_;
    bool interleave_ = false;
    bool transpose_ = false;
    std::optional<char> matchchar_;
    bool format_seen_ = false;  // a FORMAT since the last matrix
    std::string missing_;  // each symbol once, in order of declaration
    std::string gap_;
    std::vector<BlockRun> runs_;
    std::size_t block_count_ = 0;
    std::map<std::string, std::string, StartLess> charsets_;  // start -> name
};

}  // namespace seqloom::formats::nexus
