// Writing an interleaved NEXUS matrix with its SETS block.

#include <algorithm>
#include <functional>
#include <set>

#include "core/charset.hpp"
#include "core/value.hpp"
#include "library/formats/nexus.hpp"
#include "library/formats/nexus_tokenizer.hpp"
#include "library/formats/text_io.hpp"

namespace seqloom::formats::nexus {

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// What the header and the SETS block need, gathered before any output.
struct Layout {
    std::vector<Charset> charsets;
    long total = 0;
    std::size_t samples = 0;
    // Written in descending character order.
    std::set<unsigned char, std::greater<>> missing;
    std::set<unsigned char, std::greater<>> gap;
};

// Refusals that keep the file readable: the reader pairs names with sequences
// by the sample count and finds markers by their start.
void check_gene(const GeneSeries& gene, const GeneSeries* first) {
    const std::string quoted_name = Value(gene.name()).quoted();
    const SequenceColumn& column = *gene.series;
    if (column.empty()) throw NexusError("Nexus: marker " + quoted_name + " has no sequences", "");
    if (!has_uniform_length(column))
        throw NexusError("Nexus: the sequences of marker " + quoted_name + " differ in length", "");
    if (column.sequence(0).empty()) throw NexusError("Nexus: the sequences of marker " + quoted_name + " are empty", "");
    if (first && first->series->size() != column.size())
        throw NexusError("Nexus: marker " + quoted_name + " has " + std::to_string(column.size()) +
                             " samples, marker " + Value(first->name()).quoted() + " has " +
                             std::to_string(first->series->size()),
                         "");
}

void add_to_layout(Layout& m, const GeneSeries& gene) {
    const long length = static_cast<long>(gene.series->sequence(0).size());
    m.charsets.push_back(Charset{gene.name(), m.total + 1, length, to_int(gene.reading_frame), gene.codon_names});
    m.total += length;
    m.samples = gene.series->size();
    for (char c : gene.missing) m.missing.insert(static_cast<unsigned char>(upper(c)));
    for (char c : gene.gap) m.gap.insert(static_cast<unsigned char>(upper(c)));
}

// A word as it stands in the file: quoted only when it has to be. Text that
// needs no quotes is sent as it is and must stay until the block is released.
void write_word(TextOutput& out, std::string_view text) {
    if (needs_quotes(text))
        out.write(quote_word(text));
    else
        out.write_kept(text);
}

void write_block(TextOutput& out, const GeneSeries& gene, Justification justification, std::string_view separator) {
    const SequenceColumn& column = *gene.series;
    std::vector<std::string> names;
    names.reserve(column.size());
    std::size_t width = 0;
    for (const auto& key : column.keys()) {
        names.push_back(quote_word(key.size() == 1 && key[0] ? *key[0] : join_key(key)));
        width = std::max(width, utf8_length(names.back()));
    }
    for (std::size_t i = 0; i < column.size(); ++i) {
        out.write(apply(justification, names[i], width));
        out.write(separator);
        write_word(out, column.sequence(i));
        out.write("\n");
    }
    out.write("\n");
}

std::string charset_line(std::string_view name, long start, long end, bool codons) {
    return "charset " + quote_word(name) + " = " + std::to_string(start) + "-" + std::to_string(end) +
           (codons ? "\\3;\n" : ";\n");
}

// Each marker is let go once its block is written, so that the memory it
// held is free for the rest of the output while the file grows.
void write_matrix(TextOutput& out, std::vector<GenePtr> genes, Justification justification,
                  std::string_view separator) {
    Layout m;
    for (const auto& gene : genes) add_to_layout(m, *gene);
    std::string head = "#NEXUS\n\nBEGIN DATA;\n\n";
    head += "Dimensions Nchar=" + std::to_string(m.total) + " Ntax=" + std::to_string(m.samples) + ";\n";
    head += "Format Datatype=DNA";
    for (unsigned char c : m.missing) head += " Missing=" + quote_word(std::string(1, static_cast<char>(c)));
    for (unsigned char c : m.gap) head += " Gap=" + quote_word(std::string(1, static_cast<char>(c)));
    // INTERLEAVE is a bare keyword in NEXUS: IQ-TREE stops at "Interleave=yes".
    head += " Interleave;\nMatrix\n\n";
    out.write(head);
    for (GenePtr& gene : genes) {
        write_block(out, *gene, justification, separator);
        out.release_kept();
        gene.reset();
    }
    std::string tail = ";\nEND;\n\n\nBEGIN SETS;\n\n";
    for (const auto& cs : m.charsets) tail += charset_line(cs.name, cs.position, cs.position_end(), false);
    tail += '\n';
    for (const auto& cs : m.charsets) {
        if (cs.frame == 0) continue;
        for (const auto& set : cs.codon_sets()) tail += charset_line(set.name, set.position, set.position_end, true);
        tail += '\n';
    }
    tail += "END;\n";
    out.write(tail);
}

// Every gene of the stream, each checked; the matrix needs all of them before
// its header can be written. The stream, and whatever it still holds (a
// joined table), goes with the call.
std::vector<GenePtr> checked_genes(GeneStream stream) {
    std::vector<GenePtr> genes;
    while (GenePtr gene = stream.next()) {
        check_gene(*gene, genes.empty() ? nullptr : genes.front().get());
        genes.push_back(std::move(gene));
    }
    return genes;
}

class StringOutput : public TextOutput {
public:
    void write(std::string_view text) override { text_ += text; }
    void close() override {}
    std::string take() { return std::move(text_); }

private:
    std::string text_;
};

}  // namespace

std::string stream_to_text(GeneStream stream, Justification justification, std::string_view separator) {
    std::vector<GenePtr> genes = checked_genes(std::move(stream));
    StringOutput out;
    write_matrix(out, std::move(genes), justification, separator);
    return out.take();
}

void stream_to_path(GeneStream stream, const std::filesystem::path& path, Justification justification,
                    std::string_view separator) {
    std::vector<GenePtr> genes;
    try {
        genes = checked_genes(std::move(stream));
    } catch (const NexusError& e) {
        throw NexusError(e.reason(), path.string());
    }
    TextFileWriter out(path);
    write_matrix(out, std::move(genes), justification, separator);
    out.close();
}

}  // namespace seqloom::formats::nexus
