#include "library/formats/phylip.hpp"

#include <cstring>

#include "core/justification.hpp"
#include "library/formats/format_errors.hpp"
#include "library/formats/record_builder.hpp"

namespace seqloom::formats::phylip {

namespace {
constexpr std::size_t kNameWidth = 10;
}

GenePtr gene_from_lines(LineReader& lines, std::string name) {
    SequenceArena arena = SequenceArena::for_reader(lines);
    EntryCollector entries;
    lines.next();  // the counts are not needed
    while (const auto line = lines.next()) {
        const std::string_view text = rstrip(*line);
        if (text.empty()) continue;
        // Only the last space separates: names may hold spaces, tabs are no separators.
        const void* last = ::memrchr(text.data(), ' ', text.size());  // vectorised, unlike rfind
        if (!last)
            throw ParseError("no space between sample name and sequence", lines.name(), lines.line_number());
        const auto space = static_cast<std::size_t>(static_cast<const char*>(last) - text.data());
        // The name first: moving the sequence into place may overwrite it.
        SampleKey key = make_key(std::string(strip(text.substr(0, space))));
        arena.append(text.substr(space + 1));
        entries.add(std::move(key), arena.take());
    }
    return make_gene(std::move(entries).column(std::move(name), {std::string("seqid")}));
}

GenePtr gene_from_path(const PathLike& path) {
    const auto source = open_bytes(path);
    LineReader lines(read_all(*source), source->name());
    return gene_from_lines(lines, path_stem(path));
}

void gene_to_path(const GeneSeries& gene, const PathLike& path) {
    if (!gene.series || gene.series->empty()) throw WriteError("no sequences", path_string(path));
    rows_to_path(ColumnRows(*gene.series), path);
}

void rows_to_path(const SequenceRows& rows, const PathLike& path) {
    if (rows.empty()) throw WriteError("no sequences", path_string(path));
    if (!rows.uniform()) throw WriteError("sequences of different lengths", path_string(path));
    auto out = open_text_output(path);
    out->write(std::to_string(rows.size()) + " " + std::to_string(rows.length(0)) + "\n");
    const auto write = [&](std::string_view piece) { out->write_kept(piece); };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        out->write(apply(Justification::Left, sample_name(rows.key(i)), kNameWidth));
        out->write(" ");
        rows.for_each_piece(i, write);
        out->write("\n");
    }
    out->close();
}

}  // namespace seqloom::formats::phylip
