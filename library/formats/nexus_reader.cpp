#include "library/formats/nexus_reader.hpp"

#include <charconv>
#include <unordered_map>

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
void scan_keywords(const Command& command, const std::vector<Token>& args, const std::string& file,
                   IsFlag&& is_flag, Handle&& handle) {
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

void MatrixText::add(std::string_view name, std::string_view sequence) {
    text.append(name);
    ends.push_back(text.size());
    text.append(sequence);
    ends.push_back(text.size());
}

void MatrixText::truncate(std::size_t count) {
    if (count >= pairs()) return;
    text.resize(count == 0 ? 0 : ends[2 * count - 1]);
    ends.resize(2 * count);
}

namespace {

// A block's samples in order of first appearance, each with its last sequence.
class BlockIndex {
public:
    explicit BlockIndex(const MatrixBlock& block) {
        for (std::size_t p = block.first; p < block.first + block.count; ++p) {
            const std::string_view sample = block.matrix->name(p);
            auto [it, added] = index_.try_emplace(sample, names_.size());
            if (added) {
                names_.push_back(sample);
                sequences_.push_back(block.matrix->sequence(p));
            } else {
                sequences_[it->second] = block.matrix->sequence(p);
            }
        }
    }
    const std::vector<std::string_view>& names() const { return names_; }
    const std::vector<std::string_view>& sequences() const { return sequences_; }
    std::optional<std::string_view> find(std::string_view sample) const {
        auto it = index_.find(sample);
        if (it == index_.end()) return std::nullopt;
        return sequences_[it->second];
    }

private:
    std::vector<std::string_view> names_;
    std::vector<std::string_view> sequences_;
    std::unordered_map<std::string_view, std::size_t> index_;
};

// Calls f(i, block) for every block read, in order.
template <typename F>
void each_block(const std::vector<BlockRun>& runs, F&& f) {
    std::size_t i = 0;
    for (const auto& run : runs)
        for (std::size_t b = run.first; b < run.first + run.blocks; ++b)
            f(i++, MatrixBlock{run.matrix.get(), b * run.size, run.size});
}

}  // namespace

void NexusReader::read(Tokenizer& tokens) {
    NexusCommands commands(tokens);
    while (auto command = commands.next()) execute(*command, commands);
}

void NexusReader::execute(const Command& command, NexusCommands& args) {
    const std::string name = lower(command.name);
    if (name == "begin")
        begin(args.rest());
    else if (name == "end" || name == "endblock")
        end();
    else if (name == "format")
        format(command, args.rest());
    else if (name == "dimensions")
        dimensions(command, args.rest());
    else if (name == "matrix")
        matrix(args);
    else if (name == "charset")
        charset(command, args.rest());
    else
        log_warning("Unknown NEXUS command " + command.name);
    // What a handler left unread is skipped by the next command.
}

void NexusReader::begin(const std::vector<Token>& args) {
    if (args.empty()) return;
    const std::string block = lower(args[0].text);
    std::optional<NexusState> state;
    if (block == "data") state = NexusState::Data;
    if (block == "sets") state = NexusState::Sets;
    if (state && to_do(*state)) current_ = state;
}

void NexusReader::end() {
    if (!current_ || !to_do(*current_)) return;
    if (*current_ == NexusState::Data) {
        // A DATA block without a matrix leaves room for a later one.
        if (block_count_ == 0) return;
        data_to_do_ = false;
    } else {
        sets_to_do_ = false;
    }
}

void NexusReader::format(const Command& command, const std::vector<Token>& args) {
    scan_keywords(
        command, args, name_, [](const std::string& keyword) { return keyword == "interleave"; },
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

void NexusReader::dimensions(const Command& command, const std::vector<Token>& args) {
    scan_keywords(
        command, args, name_, [](const std::string&) { return false; },
        [&](const std::string& keyword, const std::string& value) {
            if (keyword != "ntax") return;
            std::size_t n = 0;
            const char* end = value.data() + value.size();
            auto [ptr, ec] = std::from_chars(value.data(), end, n);
            // A count that does not fit is no use either: no matrix holds that many rows.
            if (ec == std::errc() && ptr == end && n > 0) ntax_ = n;
        });
}

void NexusReader::matrix(NexusCommands& args) {
    if (read_matrix_ && ntax_ && current_ == NexusState::Data) {
        const std::size_t pairs = *ntax_;
        auto text = std::make_shared<MatrixText>();
        std::size_t complete = 0;  // pairs in complete groups
        while (auto sample = args.argument()) {
            auto sequence = args.argument();
            if (!sequence) break;
            text->add(sample->text, sequence->text);
            if (text->pairs() % pairs == 0) complete = text->pairs();
        }
        text->truncate(complete);  // an incomplete last group is dropped
        const std::size_t count = complete / pairs;
        if (count > 0) {
            // A second matrix overwrites the blocks of the first from the start.
            std::vector<BlockRun> runs{BlockRun{std::move(text), pairs, 0, count}};
            std::size_t skip = count;
            for (auto& run : runs_) {
                const std::size_t dropped = std::min(skip, run.blocks);
                skip -= dropped;
                if (dropped == run.blocks) continue;
                run.first += dropped;
                run.blocks -= dropped;
                runs.push_back(std::move(run));
            }
            runs_ = std::move(runs);
            block_count_ = std::max(block_count_, count);
        }
    }
    read_matrix_ = false;
    ntax_.reset();
}

void NexusReader::charset(const Command& command, const std::vector<Token>& args) {
    if (current_ != NexusState::Sets) return;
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
    std::optional<BlockIndex> first;
    if (!runs_.empty()) first.emplace(MatrixBlock{runs_[0].matrix.get(), runs_[0].first * runs_[0].size, runs_[0].size});
    if (block_count_ == charsets_.size()) {
        const auto names = charset_names();
        each_block(runs_, [&](std::size_t i, const MatrixBlock& b) {
            const BlockIndex block(b);
            std::vector<Cell> cells;
            cells.reserve(first->names().size());
            for (const auto& sample : first->names()) cells.emplace_back(block.find(sample).value_or(""));
            markers.emplace_back(names[i], std::move(cells));
        });
    } else {
        log_warning(
            "Several blocks of sequences in interleaved format detected, but character sets missing or "
            "wrongly specified. All sequences will be read in as a single gene.");
        if (first) {
            std::vector<std::string> joined(first->names().size());
            each_block(runs_, [&](std::size_t, const MatrixBlock& b) {
                const BlockIndex block(b);
                for (std::size_t s = 0; s < joined.size(); ++s)
                    if (auto sequence = block.find(first->names()[s])) joined[s].append(*sequence);
            });
            std::vector<Cell> cells;
            cells.reserve(joined.size());
            for (auto& sequence : joined) {
                cells.emplace_back(sequence);
                std::string().swap(sequence);
            }
            markers.emplace_back("sequence_gene", std::move(cells));
        }
    }
    if (markers.empty()) return GeneDataFrame();

    auto keys = std::make_shared<ColumnKeys>();
    keys->levels.emplace_back("seqid");
    for (const auto& sample : first->names()) keys->keys.push_back(make_key(std::string(sample)));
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
