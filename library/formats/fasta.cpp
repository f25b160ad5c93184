#include "library/formats/fasta.hpp"

#include "library/formats/format_errors.hpp"
#include "library/formats/record_builder.hpp"

namespace seqloom::formats::fasta {

GenePtr gene_from_lines(LineReader& lines, std::string name) {
    SequenceArena arena = SequenceArena::for_reader(lines);
    EntryCollector entries;
    std::string sample;
    bool open = false;  // a record has begun
    while (const auto line = lines.next()) {
        const std::string_view text = *line;
        if (!text.empty() && text.front() == '>') {
            if (open) entries.add(make_key(std::move(sample)), arena.take());
            sample.assign(rstrip(text).substr(1));
            open = true;
        } else if (open) {
            arena.append(rstrip(text));  // a blank line adds nothing
        }
    }
    if (!open) throw ParseError("no line starts with \">\"", lines.name());
    entries.add(make_key(std::move(sample)), arena.take());
    return make_gene(std::move(entries).column(std::move(name), {std::string("seqid")}));
}

GenePtr gene_from_path(const PathLike& path) {
    const auto source = open_bytes(path);
    LineReader lines(read_all(*source), source->name());
    return gene_from_lines(lines, path_stem(path));
}

void gene_to_path(const GeneSeries& gene, const PathLike& path) {
    const SequenceColumn none;
    rows_to_path(ColumnRows(gene.series ? *gene.series : none), path);
}

void rows_to_path(const SequenceRows& rows, const PathLike& path) {
    auto out = open_text_output(path);
    write_records(*out, rows, [&](std::string_view piece) { out->write_kept(piece); });
    out->close();
}

}  // namespace seqloom::formats::fasta
