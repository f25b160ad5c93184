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

struct Matrix {
    std::string text;  // every marker's sample lines, each block followed by an empty line
    std::vector<Charset> charsets;
    long total = 0;
    std::size_t samples = 0;
    // Written in descending character order.
    std::set<unsigned char, std::greater<>> missing;
    std::set<unsigned char, std::greater<>> gap;
};

void add_gene(Matrix& m, const GeneSeries& gene, Justification justification, std::string_view separator,
              const std::optional<std::size_t>& first_count, const std::string& first_name) {
    const std::string& name = gene.name();
    const SequenceColumn& column = *gene.series;
    const std::string quoted_name = Value(name).repr();
    // Refusals that keep the file readable: the reader pairs names with
    // sequences by the sample count and finds markers by their start.
    if (column.empty()) throw NexusError("Nexus: marker " + quoted_name + " has no sequences", "");
    const std::size_t length = column.sequence(0).size();
    if (!has_uniform_length(column))
        throw NexusError("Nexus: the sequences of marker " + quoted_name + " differ in length", "");
    if (length == 0) throw NexusError("Nexus: the sequences of marker " + quoted_name + " are empty", "");
    if (first_count && *first_count != column.size())
        throw NexusError("Nexus: marker " + quoted_name + " has " + std::to_string(column.size()) +
                             " samples, marker " + Value(first_name).repr() + " has " +
                             std::to_string(*first_count),
                         "");

    m.charsets.push_back(Charset{name, m.total + 1, static_cast<long>(length), to_int(gene.reading_frame),
                                 gene.codon_names});
    m.total += static_cast<long>(length);

    std::vector<std::string> names;
    names.reserve(column.size());
    std::size_t width = 0;
    for (const auto& key : column.keys()) {
        names.push_back(quote_word(key.size() == 1 && key[0] ? *key[0] : join_key(key)));
        width = std::max(width, utf8_length(names.back()));
    }
    for (std::size_t i = 0; i < column.size(); ++i) {
        m.text += apply(justification, names[i], width);
        m.text += separator;
        m.text += quote_word(column.sequence(i));
        m.text += '\n';
    }
    m.text += '\n';
    m.samples = column.size();
    for (char c : gene.missing) m.missing.insert(static_cast<unsigned char>(upper(c)));
    for (char c : gene.gap) m.gap.insert(static_cast<unsigned char>(upper(c)));
}

std::string charset_line(std::string_view name, long start, long end, bool codons) {
    return "charset " + quote_word(name) + " = " + std::to_string(start) + "-" + std::to_string(end) +
           (codons ? "\\3;\n" : ";\n");
}

std::string compose(const Matrix& m) {
    std::string out = "#NEXUS\n\nBEGIN DATA;\n\n";
    out += "Dimensions Nchar=" + std::to_string(m.total) + " Ntax=" + std::to_string(m.samples) + ";\n";
    out += "Format Datatype=DNA";
    for (unsigned char c : m.missing) out += " Missing=" + quote_word(std::string(1, static_cast<char>(c)));
    for (unsigned char c : m.gap) out += " Gap=" + quote_word(std::string(1, static_cast<char>(c)));
    out += " Interleave=yes;\nMatrix\n\n";
    out += m.text;
    out += ";\nEND;\n\n\nBEGIN SETS;\n\n";
    for (const auto& cs : m.charsets) out += charset_line(cs.name, cs.position, cs.position_end(), false);
    out += '\n';
    for (const auto& cs : m.charsets) {
        if (cs.frame == 0) continue;
        for (const auto& set : cs.codon_sets()) out += charset_line(set.name, set.position, set.position_end, true);
        out += '\n';
    }
    out += "END;\n";
    return out;
}

}  // namespace

std::string stream_to_text(GeneStream stream, Justification justification, std::string_view separator) {
    Matrix m;
    std::optional<std::size_t> first_count;
    std::string first_name;
    while (GenePtr gene = stream.next()) {
        add_gene(m, *gene, justification, separator, first_count, first_name);
        if (!first_count) {
            first_count = gene->series->size();
            first_name = gene->name();
        }
    }
    return compose(m);
}

void stream_to_path(GeneStream stream, const std::filesystem::path& path, Justification justification,
                    std::string_view separator) {
    std::string text;
    try {
        text = stream_to_text(std::move(stream), justification, separator);
    } catch (const NexusError& e) {
        throw NexusError(e.reason(), path.string());
    }
    TextFileWriter out(path);
    out.write(text);
    out.close();
}

}  // namespace seqloom::formats::nexus
