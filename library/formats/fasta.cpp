/*
 * Turns FASTA text into a one-column marker and writes rows back out. Reading loads the whole file
 * into a LineReader, then the parser gathers sequence text in an arena and closes a record when
 * the next header or the end of input arrives. An active RecordCounting selects a second
 * instantiation of the same parser that also tallies bytes per record.
 */
#include "library/formats/fasta.hpp"

#include "library/formats/format_errors.hpp"
#include "library/formats/record_builder.hpp"

namespace seqloom::formats::fasta {

namespace {

// With `counting`, the members of its set in each record's sequence are
// counted as the lines are split.
template <bool Counting>
GenePtr parse(LineReader& lines, std::string name, RecordCounting* counting) {
    SequenceArena arena = SequenceArena::for_reader(lines);
    EntryCollector entries;
    std::vector<std::size_t> counts;
    std::vector<std::size_t> header_lines;  // of each entry
    std::size_t in_record = 0, in_line = 0, header_line = 0;
    const auto end_record = [&](std::string sample) {
        SampleKey key = make_key(std::move(sample));
        const auto [row, added] = entries.add_once(key, arena.take());
        // A repeated sample name stops the parse. header_lines gains one element per added entry,
        // so `row` finds the header line of the earlier one.
        if (!added) throw ParseError(named_twice(key, header_lines[row], header_line), lines.name(), header_line);
        header_lines.push_back(header_line);
        if constexpr (Counting) {
            counts.push_back(in_record);
            in_record = 0;
        }
    };
    std::string sample;
    bool open = false;  // a record has begun
    while (const auto line = Counting ? lines.next_counting(counting->bytes(), in_line) : lines.next()) {
        const std::string_view text = *line;
        if (!text.empty() && text.front() == '>') {
            if (open) end_record(std::move(sample));
            // Stripping first keeps the ">", so substr(1) stays in range even for a bare ">",
            // which yields an empty name.
            const std::string_view name = rstrip(text).substr(1);
            check_name_length(name, lines.name(), lines.line_number());
            sample.assign(name);
            header_line = lines.line_number();
            open = true;
        } else if (open) {
            // A blank line adds nothing; the set holds no white space, so the
            // stripped end held none of its bytes.
            arena.append(rstrip(text));
            if constexpr (Counting) in_record += in_line;
        }
    }
    if (!open) throw ParseError("no line starts with \">\"", lines.name());
    // No later header closes the last record.
    end_record(std::move(sample));
    GenePtr gene = make_gene(std::move(entries).column(std::move(name), {std::string("seqid")}));
    if constexpr (Counting) counting->keep(*gene->series, std::move(counts));
    return gene;
}

}  // namespace

GenePtr gene_from_lines(LineReader& lines, std::string name) {
    if (RecordCounting* counting = RecordCounting::active()) return parse<true>(lines, std::move(name), counting);
    return parse<false>(lines, std::move(name), nullptr);
}

GenePtr gene_from_path(const PathLike& path) {
    const auto source = open_bytes(path);
    LineReader lines(read_all(*source), source->name());
    return gene_from_lines(lines, path_stem(path));
}

void gene_to_path(const GeneSeries& gene, const PathLike& path) {
    // Stands in for the series of a gene that has none.
    const SequenceColumn none;
    rows_to_path(ColumnRows(gene.series ? *gene.series : none), path);
}

void rows_to_path(const SequenceRows& rows, const PathLike& path) {
    auto out = open_text_output(path);
    write_records(*out, rows, [&](std::string_view piece) { out->write_kept(piece); });
    out->close();
}

}  // namespace seqloom::formats::fasta
