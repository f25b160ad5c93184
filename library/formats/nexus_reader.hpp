#pragma once
// The command executor of the NEXUS reader: it follows the DATA and SETS
// blocks, collects the matrix blocks and the charsets, and builds the table.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/gene_data_frame.hpp"
#include "library/formats/nexus_tokenizer.hpp"

namespace seqloom::formats::nexus {

enum class NexusState { Data, Sets };

// Sample name to sequence, in order of first appearance.
struct MatrixBlock {
    std::vector<std::string> names;
    std::vector<std::string> sequences;
    std::unordered_map<std::string, std::size_t> index;

    // A repeated name replaces the sequence and keeps its first position.
    void set(std::string name, std::string sequence);
    const std::string* find(const std::string& name) const;
};

class NexusReader {
public:
    // `name` names the source in errors.
    explicit NexusReader(std::string name) : name_(std::move(name)) {}

    void execute(const Command& command);
    // Runs every command of the tokenizer.
    void read(Tokenizer& tokens);
    // The table of what has been read (see the module's reading rules).
    GeneDataFrame build() const;

    std::optional<NexusState> current() const { return current_; }
    const std::vector<MatrixBlock>& blocks() const { return blocks_; }
    // Charset names in order of their start positions.
    std::vector<std::string> charset_names() const;
    const std::string& missing() const { return missing_; }
    const std::string& gap() const { return gap_; }

private:
    // Numeric order of unbounded digit strings.
    struct StartLess {
        bool operator()(const std::string& a, const std::string& b) const {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        }
    };

    void begin(const Command& command);
    void end();
    void format(const Command& command);
    void dimensions(const Command& command);
    void matrix(const Command& command);
    void charset(const Command& command);
    bool to_do(NexusState state) const { return state == NexusState::Data ? data_to_do_ : sets_to_do_; }

    std::string name_;
    std::optional<NexusState> current_;
    bool data_to_do_ = true;
    bool sets_to_do_ = true;
    std::optional<std::size_t> ntax_;
    bool read_matrix_ = false;
    std::string missing_;  // each symbol once, in order of declaration
    std::string gap_;
    std::vector<MatrixBlock> blocks_;
    std::map<std::string, std::string, StartLess> charsets_;  // start (no leading zeros) -> name
};

}  // namespace seqloom::formats::nexus
