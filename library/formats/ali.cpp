/*
 * Reads and writes alignments in which "?" marks missing data and "*" a gap, with "#" comment
 * lines and one sequence line per ">" header. Reading walks the lines once, collects each record
 * under a name and tag, and builds a marker that carries those two symbols. Writing checks the
 * rows first, counts the unknown positions in one pass for the comment block at the top, then
 * translates the sequences piece by piece in a second.
 */
#include "library/formats/ali.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "library/formats/format_errors.hpp"
#include "library/formats/record_builder.hpp"

namespace seqloom::formats::ali {

GenePtr gene_from_lines(LineReader& lines, std::string name) {
    SequenceArena arena = SequenceArena::for_reader(lines);
    EntryCollector entries;
    bool open = false;          // a record has begun
    bool has_sequence = false;  // ... and has its sequence line
    std::size_t header_line = 0;
    std::vector<std::size_t> header_lines;  // of each entry
    std::string seqid, tag;
    bool tagged = false;  // some record has a non-empty tag
    // Closes the record in progress: called when the next header appears and once more after the
    // last line. It must run before header_line moves on, since its errors cite the header of the
    // record being closed. header_lines grows only after a successful add, which keeps its indexes
    // equal to the entry rows.
    auto finish = [&] {
        if (!has_sequence)
            throw ParseError("sequence header without a sequence line", lines.name(), header_line);
        tagged = tagged || !tag.empty();
        SampleKey key{std::move(seqid), std::move(tag)};
        const auto [row, added] = entries.add_once(key, arena.take());
        if (!added) throw ParseError(named_twice(key, header_lines[row], header_line), lines.name(), header_line);
        header_lines.push_back(header_line);
        // Both strings were moved from, so they are cleared before the next header appends to the
        // tag.
        seqid.clear();
        tag.clear();
    };
    while (const auto line = lines.next()) {
        const std::string_view text = *line;
        if (!text.empty() && text.front() == '#') continue;
        if (!text.empty() && text.front() == '>') {
            if (open) finish();
            const std::string_view header = rstrip(text).substr(1);
            check_name_length(header, lines.name(), lines.line_number());
            // The first "@" ends the name and later ones are dropped from the tag: "Apis@COI@2"
            // gives the name "Apis" and the tag "COI2". Without "@" the whole header is the name.
            const std::size_t at = header.find('@');
            seqid.assign(header.substr(0, at));
            if (at != std::string_view::npos)
                for (char c : header.substr(at + 1))
                    if (c != '@') tag += c;
            open = true;
            has_sequence = false;
            header_line = lines.line_number();
            continue;
        }
        if (!open || has_sequence) continue;  // only the first sequence line counts
        const std::string_view sequence = rstrip(text);
        // A blank line does not count as the sequence line, so the sequence may follow after one.
        if (sequence.empty()) continue;
        arena.append(sequence);
        has_sequence = true;
    }
    if (!open) throw ParseError("no line starts with \">\"", lines.name());
    finish();
    KeyLevels levels{std::string("seqid"), std::string("ali_tag")};
    // With no tag anywhere, the empty second part leaves both the keys and the level names, which
    // must stay equal in number. The keys remain distinct, since they differed only by name.
    if (!tagged) {
        for (SampleKey& key : entries.keys()) key.pop_back();
        levels.pop_back();
    }
    auto gene = make_gene(std::move(entries).column(std::move(name), std::move(levels)));
    gene->missing = std::string(1, '?');
    gene->gap = std::string(1, '*');
    return gene;
}

GenePtr gene_from_path(const PathLike& path) {
    const auto source = open_bytes(path);
    LineReader lines(read_all(*source), source->name());
    return gene_from_lines(lines, path_stem(path));
}

std::string shortest_decimal(double value) {
    char buffer[64];
    const double magnitude = std::fabs(value);
    // Zero is tested apart because it lies below the fixed-notation range. So 0 gives "0.0", 100
    // gives "100.0" and 0.00005 gives "5e-05".
    if (value == 0 || (magnitude >= 1e-4 && magnitude < 1e16)) {
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
        std::string text(buffer, end);
        if (text.find('.') == std::string::npos) text += ".0";
        return text;
    }
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    return std::string(buffer, end);
}

void gene_to_path(const GeneSeries& gene, const PathLike& path) {
    if (!gene.series || gene.series->empty()) throw WriteError("no sequences", path_string(path));
    rows_to_path(ColumnRows(*gene.series), path);
}

void rows_to_path(const SequenceRows& rows, const PathLike& path) {
    if (rows.empty()) throw WriteError("no sequences", path_string(path));
    if (!rows.uniform()) throw WriteError("sequences of different lengths", path_string(path));
    // The rows are known to be present and uniform here, so the first one's length holds for all.
    const std::size_t length = rows.length(0);
    if (length == 0) throw WriteError("empty sequences", path_string(path));

    // Written with N as "?" and gaps as "*"; the percentage counts the "?" of
    // the written text.
    ByteMap map;
    map.set('N', '?');
    map.set('n', '?');
    map.set('-', '*');
    const ByteSet unknown_bytes("Nn?");
    std::uint64_t unknown = 0;
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows.for_each_piece(i, [&](std::string_view piece) {
            for (unsigned char c : piece) unknown += unknown_bytes.contains(c);
        });
    // Neither factor can be zero after the checks above, so the division is defined. For the rows
    // ACNN and A?-T, 3 unknown of 8 cells give 37.5; the gap is not counted.
    const std::uint64_t cells = static_cast<std::uint64_t>(length) * rows.size();
    const double percent = static_cast<double>(unknown) / static_cast<double>(cells) * 100;

    // Opened only after the checks, so rows refused above leave the target untouched.
    auto out = open_text_output(path);
    out->write("#Number of positions: " + std::to_string(length) + "\n");
    out->write("#Number of OTUs: " + std::to_string(rows.size()) + "\n");
    out->write("#Percent of ?: " + shortest_decimal(percent) + "\n");
    out->write("#\n");
    std::string translated;
    const auto write = [&](std::string_view piece) {
        translated.resize(piece.size());
        std::transform(piece.begin(), piece.end(), translated.begin(),
                       [&](char c) { return static_cast<char>(map(static_cast<unsigned char>(c))); });
        out->write(translated);
    };
    write_records(*out, rows, write);
    out->close();
}

}  // namespace seqloom::formats::ali
