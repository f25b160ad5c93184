#include "library/formats/nexus_reader.hpp"

#include <charconv>

#include "core/value.hpp"
#include "library/formats/nexus_error.hpp"
#include "library/formats/warning_log.hpp"

namespace seqloom::formats::nexus {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

void add_symbols(std::string& symbols, std::string_view value) {
    for (const std::string& form : {upper(value), lower(value)})
        for (char c : form)
            if (symbols.find(c) == std::string::npos) symbols += c;
}

bool is_equals(const std::vector<Token>& args, std::size_t i) {
    return i < args.size() && args[i].kind == Token::Kind::Equals;
}

// Walks the "keyword = value" pairs of a FORMAT or DIMENSIONS command. A
// keyword not followed by "=" is skipped together with the token after it.
template <typename Handle, typename IsFlag>
void scan_keywords(const Command& command, const std::string& file, IsFlag&& is_flag, Handle&& handle) {
    const auto& args = command.args;
    std::size_t i = 0;
    while (i < args.size()) {
        const std::string keyword = lower(args[i].text);
        if (is_flag(keyword) && !is_equals(args, i + 1)) {
            ++i;
            continue;
        }
        const std::string where = "Nexus: " + upper(command.name) + " keyword " + Value(args[i].text).repr();
        if (i + 1 >= args.size()) throw NexusError(where + " ends the command", file, args[i].line);
        if (!is_equals(args, i + 1)) {
            i += 2;
            continue;
        }
        if (i + 2 >= args.size()) throw NexusError(where + " has no value", file, args[i].line);
        handle(keyword, args[i + 2].text);
        i += 3;
    }
}

std::string tuple_repr(const std::vector<Token>& args) {
    std::string out = "(";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0) out += ", ";
        out += Value(args[i].text).repr();
    }
    return out + ")";
}

}  // namespace

void MatrixBlock::set(std::string name, std::string sequence) {
    auto [it, added] = index.try_emplace(name, names.size());
    if (added) {
        names.push_back(std::move(name));
        sequences.push_back(std::move(sequence));
    } else {
        sequences[it->second] = std::move(sequence);
    }
}

const std::string* MatrixBlock::find(const std::string& name) const {
    auto it = index.find(name);
    return it == index.end() ? nullptr : &sequences[it->second];
}

void NexusReader::read(Tokenizer& tokens) {
    NexusCommands commands(tokens);
    while (auto command = commands.next()) execute(*command);
}

void NexusReader::execute(const Command& command) {
    const std::string name = lower(command.name);
    if (name == "begin")
        begin(command);
    else if (name == "end" || name == "endblock")
        end();
    else if (name == "format")
        format(command);
    else if (name == "dimensions")
        dimensions(command);
    else if (name == "matrix")
        matrix(command);
    else if (name == "charset")
        charset(command);
    else
        log_warning("Unknown NEXUS command " + command.name);
}

void NexusReader::begin(const Command& command) {
    if (command.args.empty()) return;
    const std::string block = lower(command.args[0].text);
    std::optional<NexusState> state;
    if (block == "data") state = NexusState::Data;
    if (block == "sets") state = NexusState::Sets;
    if (state && to_do(*state)) current_ = state;
}

void NexusReader::end() {
    if (!current_ || !to_do(*current_)) return;
    if (*current_ == NexusState::Data) {
        // A DATA block without a matrix leaves room for a later one.
        if (blocks_.empty()) return;
        data_to_do_ = false;
    } else {
        sets_to_do_ = false;
    }
}

void NexusReader::format(const Command& command) {
    scan_keywords(
        command, name_, [](const std::string& keyword) { return keyword == "interleave"; },
        [&](const std::string& keyword, const std::string& value) {
            if (keyword == "datatype") {
                const std::string type = lower(value);
                if (type.find("dna") != std::string::npos || type.find("rna") != std::string::npos ||
                    type.find("nucleotide") != std::string::npos)
                    read_matrix_ = true;
            } else if (keyword == "missing") {
                add_symbols(missing_, value);
            } else if (keyword == "gap") {
                add_symbols(gap_, value);
            }
        });
}

void NexusReader::dimensions(const Command& command) {
    scan_keywords(
        command, name_, [](const std::string&) { return false; },
        [&](const std::string& keyword, const std::string& value) {
            if (keyword != "ntax") return;
            std::size_t n = 0;
            const char* end = value.data() + value.size();
            auto [ptr, ec] = std::from_chars(value.data(), end, n);
            // A count that does not fit is no use either: no matrix holds that many rows.
            if (ec == std::errc() && ptr == end && n > 0) ntax_ = n;
        });
}

void NexusReader::matrix(const Command& command) {
    if (read_matrix_ && ntax_ && current_ == NexusState::Data) {
        const auto& args = command.args;
        const std::size_t pairs = *ntax_;
        const std::size_t groups = args.size() / 2 / pairs;
        for (std::size_t g = 0; g < groups; ++g) {
            MatrixBlock block;
            for (std::size_t p = 0; p < pairs; ++p) {
                const std::size_t i = 2 * (g * pairs + p);
                block.set(args[i].text, args[i + 1].text);
            }
            // A second matrix overwrites the blocks of the first from the start.
            if (g < blocks_.size())
                blocks_[g] = std::move(block);
            else
                blocks_.push_back(std::move(block));
        }
    }
    read_matrix_ = false;
    ntax_.reset();
}

void NexusReader::charset(const Command& command) {
    if (current_ != NexusState::Sets) return;
    const auto& args = command.args;
    if (args.size() != 3 || !is_equals(args, 1))
        throw NexusError("Invalid arguments for 'charset': " + tuple_repr(args), name_, command.line);
    const std::string& position = args[2].text;
    if (position.find('\\') != std::string::npos) return;  // a codon-position set
    std::size_t digits = 0;
    while (digits < position.size() && position[digits] >= '0' && position[digits] <= '9') ++digits;
    if (digits == 0 || digits == position.size() || position[digits] != '-')
        throw NexusError("Invalid charset position: " + Value(position).repr(), name_, args[2].line);
    std::string start = position.substr(0, digits);
    start.erase(0, std::min(start.find_first_not_of('0'), start.size() - 1));
    charsets_[start] = args[0].text;
}

std::vector<std::string> NexusReader::charset_names() const {
    std::vector<std::string> names;
    names.reserve(charsets_.size());
    for (const auto& [start, name] : charsets_) names.push_back(name);
    return names;
}

GeneDataFrame NexusReader::build() const {
    GeneSeries settings;
    settings.missing = missing_;
    settings.gap = gap_;
    std::vector<std::pair<std::string, std::vector<Cell>>> markers;
    if (blocks_.size() == charsets_.size()) {
        const auto names = charset_names();
        for (std::size_t i = 0; i < blocks_.size(); ++i) {
            std::vector<Cell> cells;
            cells.reserve(blocks_[0].names.size());
            for (const auto& sample : blocks_[0].names) {
                const std::string* sequence = blocks_[i].find(sample);
                cells.emplace_back(sequence ? std::string_view(*sequence) : std::string_view());
            }
            markers.emplace_back(names[i], std::move(cells));
        }
    } else {
        log_warning(
            "Several blocks of sequences in interleaved format detected, but character sets missing or "
            "wrongly specified. All sequences will be read in as a single gene.");
        if (!blocks_.empty()) {
            std::vector<Cell> cells;
            for (const auto& sample : blocks_[0].names) {
                std::string joined;
                for (const auto& block : blocks_)
                    if (const std::string* sequence = block.find(sample)) joined += *sequence;
                cells.emplace_back(joined);
            }
            markers.emplace_back("sequence_gene", std::move(cells));
        }
    }
    if (markers.empty()) return GeneDataFrame();

    auto keys = std::make_shared<ColumnKeys>();
    keys->levels.emplace_back("seqid");
    for (const auto& sample : blocks_[0].names) keys->keys.push_back(make_key(sample));
    std::shared_ptr<const ColumnKeys> shared_keys = std::move(keys);
    SequenceTable table;
    for (auto& [marker, cells] : markers) {
        if (table.contains(marker))
            throw NexusError("Nexus: two charsets name the marker " + Value(marker).repr(), name_);
        table.join(SequenceColumn(marker, shared_keys,
                                  std::make_shared<const std::vector<Cell>>(std::move(cells))));
    }
    return GeneDataFrame(std::move(table), settings);
}

}  // namespace seqloom::formats::nexus
