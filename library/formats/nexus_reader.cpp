#include "library/formats/nexus_reader.hpp"

#include <algorithm>
#include <charconv>
#include <unordered_map>
#include <utility>
#include <variant>

#include "core/text_utils.hpp"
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
        const std::string where = "Nexus: " + upper(command.name) + " keyword " + Value(args[i].text).quoted();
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

std::string arguments_text(const std::vector<Token>& args) {
    std::string out = "(";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0) out += ", ";
        out += Value(args[i].text).quoted();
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

void MatrixText::begin_pair(std::string_view name) {
    text.append(name);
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
    // A CHARACTERS block holds a matrix as a DATA block does (its NTAX then
    // comes from the TAXA block before it).
    if (block == "data" || block == "characters") state = NexusState::Data;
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
        command, args, name_,
        // The flags of FORMAT stand alone; any other keyword without "=" is
        // skipped with the token after it.
        [](const std::string& keyword) {
            return keyword == "interleave" || keyword == "transpose" || keyword == "respectcase" ||
                   keyword == "labels" || keyword == "nolabels" || keyword == "tokens" || keyword == "notokens";
        },
        [&](const std::string& keyword, const std::string& value) {
            if (keyword == "datatype") {
                datatype_ = value;
            } else if (keyword == "missing") {
                add_symbols(missing_, value);
            } else if (keyword == "gap") {
                add_symbols(gap_, value);
            } else if (keyword == "interleave") {
                const std::string flag = lower(value);
                interleave_ = flag != "no" && flag != "false";
            } else if (keyword == "transpose") {
                const std::string flag = lower(value);
                transpose_ = flag != "no" && flag != "false";
            } else if (keyword == "matchchar" && value.size() == 1) {
                matchchar_ = value[0];
            }
        });
    // INTERLEAVE and TRANSPOSE alone, without a value, are flags that are on.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (!args[i].is_word() || is_equals(args, i + 1) || (i > 0 && is_equals(args, i - 1))) continue;
        const std::string flag = lower(args[i].text);
        if (flag == "interleave") interleave_ = true;
        if (flag == "transpose") transpose_ = true;
    }
    format_seen_ = true;
}

void NexusReader::dimensions(const Command& command, const std::vector<Token>& args) {
    scan_keywords(
        command, args, name_, [](const std::string&) { return false; },
        [&](const std::string& keyword, const std::string& value) {
            if (keyword != "ntax" && keyword != "nchar") return;
            std::size_t n = 0;
            const char* end = value.data() + value.size();
            auto [ptr, ec] = std::from_chars(value.data(), end, n);
            // A count that does not fit is no use either: no matrix holds that many rows.
            if (ec != std::errc() || ptr != end) return;
            // NTAX=0 is what an empty matrix declares; NCHAR=0 tells nothing.
            if (keyword == "ntax") ntax_ = n;
            if (keyword == "nchar" && n > 0) nchar_ = n;
        });
}

namespace {

bool is_nucleotide(const std::string& datatype) {
    const std::string type = lower(datatype);
    // mixed(standard:1-166,dna:167-3246) names DNA but is not all nucleotides.
    if (type.starts_with("mixed")) return false;
    return type.find("dna") != std::string::npos || type.find("rna") != std::string::npos ||
           type.find("nucleotide") != std::string::npos;
}

std::string plural(std::size_t n, const std::string& word) { return counted(n, word); }

// A layout that does not fit the matrix: why, and on which line.
struct Misfit {
    std::string reason;
    std::size_t line = 0;
};

// Replaces MATCHCHAR in the rows of a block by the character at that place of
// the first sample's row (the sample the matrix lists first, wherever a later
// block puts it).
void expand_matches(MatrixText& text, std::size_t first, std::size_t count, char matchchar) {
    std::size_t reference = first;
    for (std::size_t p = first; p < first + count; ++p)
        if (text.name(p) == text.name(0)) {
            reference = p;
            break;
        }
    const std::string kept(text.sequence(reference));
    for (std::size_t p = first; p < first + count; ++p) {
        if (p == reference) continue;
        char* sequence = text.sequence_data(p);
        const std::size_t n = std::min(text.sequence(p).size(), kept.size());
        for (std::size_t j = 0; j < n; ++j)
            if (sequence[j] == matchchar) sequence[j] = kept[j];
    }
}

// Sequential: each sample's row runs on over as many lines as it takes to
// reach NCHAR characters.
std::variant<std::shared_ptr<MatrixText>, Misfit> sequential(const std::shared_ptr<MatrixText>& rows,
                                                               const std::vector<std::size_t>& lines,
                                                               std::size_t ntax, std::size_t nchar) {
    const std::string promise = "Nexus: the matrix should hold " + plural(ntax, "sample") + " of " +
                                plural(nchar, "character");
    // The common case, one line per sample, is already laid out.
    if (rows->pairs() == ntax) {
        bool whole = true;
        for (std::size_t p = 0; p < ntax && whole; ++p) whole = rows->sequence(p).size() == nchar;
        if (whole) return rows;
    }
    auto samples = std::make_shared<MatrixText>();
    std::size_t p = 0;
    for (std::size_t s = 0; s < ntax; ++s) {
        if (p >= rows->pairs())
            return Misfit{promise + ", but it ends after " + plural(s, "sample"), lines.empty() ? 0 : lines.back()};
        const std::string_view name = rows->name(p);
        std::size_t length = rows->sequence(p).size();
        samples->begin_pair(name);
        samples->append(rows->sequence(p++));
        // A line that goes on with a sequence starts with what looks like a name.
        while (length < nchar && p < rows->pairs()) {
            samples->append(rows->name(p));
            samples->append(rows->sequence(p));
            length += rows->name(p).size() + rows->sequence(p).size();
            ++p;
        }
        samples->end_pair();
        if (length != nchar)
            return Misfit{promise + ", but sample " + Value(std::string(name)).quoted() + " has " +
                              plural(length, "character"),
                          lines[p - 1]};
    }
    if (p < rows->pairs()) return Misfit{promise + ", but more rows follow", lines[p]};
    return samples;
}

// Interleaved: blocks of one line per sample, each sample named again in
// every block; a sample's sequence is its rows of all blocks together.
std::variant<std::size_t, Misfit> interleaved(const MatrixText& rows, const std::vector<std::size_t>& lines,
                                              std::size_t ntax, std::size_t nchar) {
    const std::string promise = "Nexus: the matrix should hold " + plural(ntax, "sample") + " of " +
                                plural(nchar, "character");
    if (rows.pairs() == 0 || rows.pairs() % ntax != 0)
        return Misfit{promise + ", but its " + plural(rows.pairs(), "row") + " do not make whole blocks of " +
                          plural(ntax, "row"),
                      lines.empty() ? 0 : lines.back()};
    const std::size_t blocks = rows.pairs() / ntax;
    std::unordered_map<std::string_view, std::size_t> lengths;
    std::vector<std::string_view> order;
    for (std::size_t b = 0; b < blocks; ++b) {
        // Within a block a sample named twice keeps its last row.
        std::unordered_map<std::string_view, std::size_t> block;
        for (std::size_t p = b * ntax; p < (b + 1) * ntax; ++p) {
            const std::string_view name = rows.name(p);
            if (b == 0 && !lengths.contains(name)) {
                lengths.emplace(name, 0);
                order.push_back(name);
            } else if (!lengths.contains(name)) {
                return Misfit{promise + ", but sample " + Value(std::string(name)).quoted() +
                                  " is not in its first block",
                              lines[p]};
            }
            block[name] = rows.sequence(p).size();
        }
        for (const auto& [name, length] : block) lengths[name] += length;
    }
    for (std::size_t s = 0; s < order.size(); ++s)
        if (lengths[order[s]] != nchar)
            return Misfit{promise + ", but sample " + Value(std::string(order[s])).quoted() + " has " +
                              plural(lengths[order[s]], "character"),
                          lines[s]};
    return blocks;
}

}  // namespace

std::vector<BlockRun> NexusReader::lay_out(std::shared_ptr<MatrixText> rows, const std::vector<std::size_t>& lines,
                                           std::size_t ntax, std::size_t nchar) const {
    std::optional<Misfit> declared;
    // The layout FORMAT declares first; files that say nothing of it, or say
    // it wrong, still read when the other one fits.
    for (const bool as_interleaved : {interleave_, !interleave_}) {
        std::shared_ptr<MatrixText> text;
        std::size_t blocks = 1;
        if (as_interleaved) {
            auto fit = interleaved(*rows, lines, ntax, nchar);
            if (auto* misfit = std::get_if<Misfit>(&fit)) {
                if (!declared) declared = std::move(*misfit);
                continue;
            }
            text = rows;
            blocks = std::get<std::size_t>(fit);
        } else {
            auto fit = sequential(rows, lines, ntax, nchar);
            if (auto* misfit = std::get_if<Misfit>(&fit)) {
                if (!declared) declared = std::move(*misfit);
                continue;
            }
            text = std::get<std::shared_ptr<MatrixText>>(std::move(fit));
        }
        if (matchchar_)
            for (std::size_t b = 0; b < blocks; ++b) expand_matches(*text, b * ntax, ntax, *matchchar_);
        return {BlockRun{std::move(text), ntax, 0, blocks}};
    }
    throw NexusError(declared->reason, name_, declared->line);
}

void NexusReader::matrix(NexusCommands& args) {
    const auto forget = [&] {
        format_seen_ = false;
        datatype_.reset();
        interleave_ = false;
        transpose_ = false;
        matchchar_.reset();
        ntax_.reset();
        nchar_.reset();
    };
    // Outside a DATA or CHARACTERS block, or a further matrix of one that
    // gave no FORMAT of its own: not read.
    if (current_ != NexusState::Data || (!format_seen_ && block_count_ > 0)) {
        forget();
        return;
    }
    if (!datatype_ || !is_nucleotide(*datatype_)) {
        // NEXUS takes a matrix without DATATYPE for standard (morphological) characters.
        throw NexusError("Nexus: only DNA and RNA matrices can be read; this file holds a " +
                             lower(datatype_.value_or("standard")) + " matrix",
                         name_, args.line());
    }
    if (transpose_) throw NexusError("Nexus: a transposed matrix cannot be read", name_, args.line());
    if (!ntax_)
        throw NexusError("Nexus: the matrix has no number of samples (NTAX) before it", name_, args.line());
    const std::size_t pairs = *ntax_;
    if (pairs == 0) {
        // An empty matrix, as written for no markers at all.
        if (auto extra = args.argument())
            throw NexusError("Nexus: the matrix should hold no samples, but it has rows", name_, extra->line);
        forget();
        return;
    }
    auto text = std::make_shared<MatrixText>();
    std::vector<BlockRun> runs;
    std::size_t count = 0;
    if (nchar_) {
        // One row per line: a name, then the rest of its line, blanks and all.
        std::vector<std::size_t> lines;
        std::optional<Token> pending;
        const auto next = [&]() -> std::optional<Token> {
            if (pending) return std::exchange(pending, std::nullopt);
            return args.argument();
        };
        while (auto name = next()) {
            text->begin_pair(name->text);
            std::size_t line = name->last_line;
            while (auto piece = next()) {
                if (piece->line != line) {
                    pending = std::move(piece);
                    break;
                }
                text->append(piece->text);
                line = piece->last_line;
            }
            text->end_pair();
            lines.push_back(name->line);
        }
        runs = lay_out(std::move(text), lines, pairs, *nchar_);
        count = runs.front().blocks;
    } else {
        // Without NCHAR nothing tells where a row ends: names and sequences
        // are taken as alternate words, in blocks of NTAX pairs.
        std::size_t complete = 0;  // pairs in complete groups
        while (auto sample = args.argument()) {
            auto sequence = args.argument();
            if (!sequence) break;
            text->add(sample->text, sequence->text);
            if (text->pairs() % pairs == 0) complete = text->pairs();
        }
        text->truncate(complete);  // an incomplete last group is dropped
        count = complete / pairs;
        if (count > 0) runs.push_back(BlockRun{std::move(text), pairs, 0, count});
    }
    if (count > 0) {
        // A second matrix overwrites the blocks of the first from the start.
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
    forget();
}

void NexusReader::charset(const Command& command, const std::vector<Token>& args) {
    if (current_ != NexusState::Sets) return;
    if (args.size() != 3 || !is_equals(args, 1))
        throw NexusError("Invalid arguments for 'charset': " + arguments_text(args), name_, command.line);
    const std::string& position = args[2].text;
    if (position.find('\\') != std::string::npos) return;  // a codon-position set
    std::size_t digits = 0;
    while (digits < position.size() && position[digits] >= '0' && position[digits] <= '9') ++digits;
    if (digits == 0 || digits == position.size() || position[digits] != '-')
        throw NexusError("Invalid charset position: " + Value(position).quoted(), name_, args[2].line);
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
    // NEXUS's own defaults where FORMAT declares no symbols.
    settings.missing = missing_.empty() ? "?" : missing_;
    settings.gap = gap_.empty() ? "-" : gap_;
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
        // One block is simply one gene: only blocks that could have been
        // genes of their own are worth a word.
        if (block_count_ > 1)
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
            throw NexusError("Nexus: two charsets name the marker " + Value(marker).quoted(), name_);
        table.join(SequenceColumn(marker, shared_keys,
                                  std::make_shared<const std::vector<Cell>>(std::move(cells))));
    }
    return GeneDataFrame(std::move(table), settings);
}

}  // namespace seqloom::formats::nexus
