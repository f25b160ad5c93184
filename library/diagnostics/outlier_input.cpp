/*
 * Reads a single FASTA marker and wraps its sequences as the outlier analysis's input, refusing
 * any other format name before reading, whether the text comes from a path or an open stream.
 */
#include "library/diagnostics/outlier_input.hpp"

#include <cctype>
#include <istream>
#include <iterator>

#include "core/error.hpp"
#include "library/formats/fasta.hpp"
#include "library/formats/readers.hpp"
#include "library/operators/check_operators.hpp"

namespace seqloom {

namespace {

void require_fasta(std::string_view format) {
    std::string lower(format);
    // std::tolower is undefined for negative values other than EOF, so each char passes through
    // unsigned char first.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower != "fasta")
        throw ValueError("Unsupported input format '" + std::string(format) + "': only 'fasta' can be read");
}

InputSequence records_of(const GenePtr& gene, std::string name) {
    // A null marker, or one without a series, gives an input built from this empty column instead
    // of a null dereference.
    static const SequenceColumn none;
    return InputSequence::from_column(std::move(name), gene && gene->series ? *gene->series : none);
}

}  // namespace

InputSequence read_outlier_input(const std::filesystem::path& path, std::string_view format) {
    require_fasta(format);
    const auto reader = get_reader(FileType::File, FileFormat::Fasta);
    GeneStream stream = (*reader)(path);
    // Only the first marker of the stream is taken.
    return records_of(stream.next(), path.string());
}

InputSequence read_outlier_input(std::istream& in, const std::string& name, std::string_view format) {
    require_fasta(format);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) throw IOError("Cannot read \"" + name + "\"", name);
    formats::LineReader lines(std::move(text), name);
    return records_of(OpCheckValid()(formats::fasta::gene_from_lines(lines, name)), name);
}

}  // namespace seqloom
