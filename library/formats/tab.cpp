#include "library/formats/tab.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "core/text_utils.hpp"
#include "core/value.hpp"
#include "library/formats/text_io.hpp"

namespace seqloom::formats::tab {

namespace {

[[noreturn]] void fail(const std::string& reason, std::string_view name, std::size_t line = 0) {
    throw TabFormatError(reason, std::string(name), line);
}

// Splits the text into records of fields. Line ends (LF, CR LF, lone CR) end a
// record outside quotes and read as "\n" inside them.
class Parser {
public:
    Parser(std::string_view text, std::string_view name) : text_(text), name_(name) {}

    // The next non-empty record; false at the end of the text.
    bool next(std::vector<std::string>& fields, std::size_t& first_line) {
        fields.clear();
        while (pos_ < text_.size() && is_line_end(text_[pos_])) skip_line_end();
        if (pos_ >= text_.size()) return false;
        first_line = line_;
        for (;;) {
            fields.emplace_back();
            read_field(fields.back());
            if (pos_ >= text_.size()) return true;
            if (text_[pos_] == '\t') {
                ++pos_;
                continue;
            }
            skip_line_end();
            return true;
        }
    }

private:
    static bool is_line_end(char c) { return c == '\n' || c == '\r'; }

    void skip_line_end() {
        if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
        ++pos_;
        ++line_;
    }

    // The first place at or after pos_ of one of `bytes` (bytes of
    // kSpecials), or the end of the text. Each special byte's next place is
    // found by one memchr and kept until the parser has passed it (pos_ only
    // moves on), so the text is scanned once per special byte however many
    // fields it holds.
    std::size_t next_of(std::string_view bytes) {
        std::size_t first = text_.size();
        for (const char byte : bytes) {
            std::size_t& at = next_[kSpecials.find(byte)];
            if (at == kUnsearched || at < pos_) {
                const std::size_t found = text_.find(byte, pos_);
                at = found == std::string_view::npos ? text_.size() : found;
            }
            first = std::min(first, at);
        }
        return first;
    }

    // Reads up to the next tab, line end or the end of the text.
    void read_plain(std::string& field) {
        const std::size_t stop = next_of("\t\n\r");
        field.append(text_.substr(pos_, stop - pos_));
        pos_ = stop;
    }

    void read_field(std::string& field) {
        if (pos_ >= text_.size() || text_[pos_] != '"') {
            read_plain(field);
            return;
        }
        const std::size_t opened = line_;
        ++pos_;
        for (;;) {
            const std::size_t special = next_of("\"\n\r");
            if (special == text_.size()) fail("Unclosed quoted field", name_, opened);
            field.append(text_.substr(pos_, special - pos_));
            pos_ = special;
            if (is_line_end(text_[pos_])) {
                skip_line_end();
                field += '\n';
                continue;
            }
            ++pos_;  // the quote
            if (pos_ < text_.size() && text_[pos_] == '"') {
                field += '"';
                ++pos_;
                continue;
            }
            break;
        }
        // Text after the closing quote belongs to the same field, as in CSV readers.
        read_plain(field);
    }

    static constexpr std::string_view kSpecials = "\t\"\n\r";
    static constexpr std::size_t kUnsearched = SIZE_MAX;

    std::string_view text_;
    std::string_view name_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    // By byte of kSpecials: its first place at or after where it was last
    // searched from, the end of the text when there is none.
    std::array<std::size_t, 4> next_{kUnsearched, kUnsearched, kUnsearched, kUnsearched};
};

// X, X, X gives X, X.1, X.2; a made name that is already taken is extended
// again, so every name ends up unique.
void make_unique(std::vector<std::string>& names) {
    std::unordered_map<std::string, std::size_t> counts;
    for (auto& name : names) {
        std::string candidate = name;
        std::size_t count = counts[candidate];
        while (count > 0) {
            counts[candidate] = count + 1;
            candidate += '.';
            candidate += std::to_string(count);
            count = counts[candidate];
        }
        counts[candidate] = count + 1;
        name = std::move(candidate);
    }
}

struct Layout {
    std::vector<std::size_t> key_columns;
    std::vector<std::size_t> marker_columns;
};

Layout split_columns(const Table& table, std::string_view prefix, std::string_view name) {
    Layout layout;
    for (std::size_t i = 0; i < table.header.size(); ++i) {
        if (table.header[i].starts_with(prefix))
            layout.marker_columns.push_back(i);
        else
            layout.key_columns.push_back(i);
    }
    if (layout.key_columns.empty())
        fail("No key column: every column name starts with " + Value(prefix).quoted(), name, 1);
    return layout;
}

std::shared_ptr<const ColumnKeys> row_keys(const Table& table, const Layout& layout) {
    auto keys = std::make_shared<ColumnKeys>();
    for (std::size_t c : layout.key_columns) keys->levels.emplace_back(table.header[c]);
    keys->keys.reserve(table.rows.size());
    for (const auto& row : table.rows) {
        SampleKey key;
        key.reserve(layout.key_columns.size());
        for (std::size_t c : layout.key_columns) key.emplace_back(row[c]);
        keys->keys.push_back(std::move(key));
    }
    return keys;
}

std::vector<GenePtr> genes_of(const Table& table, const Layout& layout, std::string_view prefix,
                              const std::shared_ptr<const ColumnKeys>& keys) {
    std::vector<GenePtr> genes;
    genes.reserve(layout.marker_columns.size());
    for (std::size_t c : layout.marker_columns) {
        auto cells = std::make_shared<std::vector<Cell>>();
        cells->reserve(table.rows.size());
        for (const auto& row : table.rows) cells->emplace_back(row[c]);
        std::string marker(removeprefix(table.header[c], prefix));
        genes.push_back(make_gene(SequenceColumn(std::move(marker), keys, std::move(cells))));
    }
    return genes;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// One scan of the field for each special byte (a vectorised memchr each):
// find_first_of would look every byte up in the set with a call of its own,
// which made writing a table of whole sequences take seconds.
bool needs_quotes(std::string_view field) {
    return std::ranges::any_of(std::string_view("\t\"\n\r"),
                               [field](char special) { return field.find(special) != std::string_view::npos; });
}

template <typename Out>
void write_field(Out& out, std::string_view field, bool file_start = false) {
    // A byte-order mark at the very start would be dropped on reading.
    if (!needs_quotes(field) && !(file_start && field.starts_with(kByteOrderMark))) {
        out(field);
        return;
    }
    std::string quoted = "\"";
    quoted.reserve(field.size() + 2);
    for (char c : field) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    out(quoted);
}

// Joins the stream first so that nothing is written when the join fails.
template <typename Out>
void write_table(GeneStream& stream, std::string_view prefix, Out&& out) {
    const GeneDataFrame frame = GeneDataFrame::from_stream(stream);
    const SequenceTable& table = frame.dataframe();
    const auto names = table.column_names();
    std::vector<SequenceColumn> columns;
    columns.reserve(names.size());
    for (const auto& name : names) columns.push_back(table.column(name));

    bool first = true;
    auto separate = [&] {
        if (!first) out("\t");
        first = false;
    };
    for (const auto& level : table.levels()) {
        const bool file_start = first;
        separate();
        write_field(out, level ? std::string_view(*level) : std::string_view(), file_start);
    }
    for (const auto& name : names) {
        const bool file_start = first;
        separate();
        write_field(out, std::string(prefix) + name, file_start);
    }
    out("\n");

    const auto keys = table.row_keys();
    const std::size_t levels = table.levels().size();
    for (std::size_t r = 0; r < keys->keys.size(); ++r) {
        first = true;
        const SampleKey& key = keys->keys[r];
        for (std::size_t l = 0; l < levels; ++l) {
            separate();
            if (l < key.size() && key[l]) write_field(out, *key[l]);
        }
        for (const auto& column : columns) {
            separate();
            write_field(out, column.sequence(r));
        }
        out("\n");
    }
}

}  // namespace

Table parse_table(std::string_view text, std::string_view name) {
    // A byte-order mark would otherwise become part of the first column name.
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    Parser parser(text, name);
    Table table;
    std::size_t line = 0;
    if (!parser.next(table.header, line)) fail("The tab file has no header line", name);
    make_unique(table.header);
    std::vector<std::string> fields;
    while (parser.next(fields, line)) {
        if (fields.size() > table.header.size())
            fail("The row has " + std::to_string(fields.size()) + " fields, the header only " +
                     std::to_string(table.header.size()),
                 name, line);
        fields.resize(table.header.size());
        table.rows.push_back(std::move(fields));
        table.row_lines.push_back(line);
        fields = {};
    }
    return table;
}

GeneStream stream_from_text(std::string_view text, std::string_view name, std::string_view sequence_prefix) {
    const Table table = parse_table(text, name);
    const Layout layout = split_columns(table, sequence_prefix, name);
    return GeneStream::from_genes(genes_of(table, layout, sequence_prefix, row_keys(table, layout)));
}

GeneDataFrame dataframe_from_text(std::string_view text, std::string_view name, std::string_view sequence_prefix) {
    const Table table = parse_table(text, name);
    const Layout layout = split_columns(table, sequence_prefix, name);
    const auto keys = row_keys(table, layout);
    const auto genes = genes_of(table, layout, sequence_prefix, keys);
    if (!genes.empty()) {
        // A table holds each sample once; the stream reader leaves this check
        // to the validity filter, which names the marker.
        std::unordered_set<SampleKey, SampleKeyHash> seen;
        for (std::size_t r = 0; r < keys->keys.size(); ++r)
            if (!seen.insert(keys->keys[r]).second)
                fail("Duplicate sample " + Value(join_key(keys->keys[r], "\t")).quoted(), name, table.row_lines[r]);
    }
    SequenceTable joined;
    for (const auto& gene : genes) joined.join(*gene->series);
    return GeneDataFrame(std::move(joined), GeneSeries());
}

GeneStream stream_from_path(const std::filesystem::path& path, std::string_view sequence_prefix) {
    return stream_from_text(read_text(path), path.string(), sequence_prefix);
}

GeneDataFrame dataframe_from_path(const std::filesystem::path& path, std::string_view sequence_prefix) {
    return dataframe_from_text(read_text(path), path.string(), sequence_prefix);
}

std::string stream_to_text(GeneStream stream, std::string_view sequence_prefix) {
    std::string text;
    write_table(stream, sequence_prefix, [&](std::string_view s) { text.append(s); });
    return text;
}

void stream_to_path(GeneStream stream, const std::filesystem::path& path, std::string_view sequence_prefix) {
    std::unique_ptr<TextFileWriter> writer;
    write_table(stream, sequence_prefix, [&](std::string_view s) {
        if (!writer) writer = std::make_unique<TextFileWriter>(path);
        writer->write(s);
    });
    writer->close();
}

}  // namespace seqloom::formats::tab
