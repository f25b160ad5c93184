/*
 * Maps an export scheme and a compression to the writer that carries them out. One constant table
 * holds the names, container and format of each scheme; the accessors index it by enum value, and
 * the name lookup searches it. The container may be overridden by the compression before the pair
 * goes to get_writer.
 */
#include "library/writers/file_scheme.hpp"

#include <array>

#include "library/writers/writers.hpp"

namespace seqloom {

namespace {

struct SchemeInfo {
    FileScheme scheme;
    std::string_view name;
    std::string_view label;
    FileType container;
    FileFormat format;
};

// Rows must stand in the order of FileScheme, because info() uses the enum value as the index.
// PartitionFinder, for instance, has value 7 and so is the eighth row. A new scheme needs its row
// at the same position and a larger array size.
constexpr std::array<SchemeInfo, 10> kSchemes = {{
    {FileScheme::InterNexus, "InterNexus", "Interleaved Nexus", FileType::File, FileFormat::Nexus},
    {FileScheme::ConcatFasta, "ConcatFasta", "Concatenated Fasta", FileType::File, FileFormat::Fasta},
    {FileScheme::ConcatPhylip, "ConcatPhylip", "Concatenated Phylip", FileType::File, FileFormat::Phylip},
    {FileScheme::ConcatAli, "ConcatAli", "Concatenated Ali", FileType::File, FileFormat::Ali},
    {FileScheme::MultiFasta, "MultiFasta", "Multifile Fasta", FileType::Directory, FileFormat::Fasta},
    {FileScheme::MultiPhylip, "MultiPhylip", "Multifile Phylip", FileType::Directory, FileFormat::Phylip},
    {FileScheme::MultiAli, "MultiAli", "Multifile Ali", FileType::Directory, FileFormat::Ali},
    {FileScheme::PartitionFinder, "PartitionFinder", "PartitionFinder", FileType::Directory,
     FileFormat::PartitionFinder},
    {FileScheme::IQTree, "IQTree", "IQTree", FileType::Directory, FileFormat::IQTree},
    {FileScheme::ConcatTab, "ConcatTab", "Tabfile", FileType::File, FileFormat::Tab},
}};

// There is no bounds check: a value cast from outside the enum's range would read past the table.
const SchemeInfo& info(FileScheme scheme) { return kSchemes[static_cast<std::size_t>(scheme)]; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Folds ASCII letters only and ignores the locale; other bytes must match exactly.
        auto low = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (low(a[i]) != low(b[i])) return false;
    }
    return true;
}

}  // namespace

const std::vector<FileScheme>& file_schemes() {
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const std::vector<FileScheme> all = [] {
        std::vector<FileScheme> out;
        for (const auto& s : kSchemes) out.push_back(s.scheme);
        return out;
    }();
    return all;
}

std::string_view label(FileScheme scheme) { return info(scheme).label; }
std::string_view member_name(FileScheme scheme) { return info(scheme).name; }
FileType container(FileScheme scheme) { return info(scheme).container; }
FileFormat format(FileScheme scheme) { return info(scheme).format; }

std::optional<FileScheme> scheme_from_name(std::string_view name) {
    // Compares member names, not labels: "iqtree" finds IQTree, but "Tabfile" finds nothing
    // because that scheme's name is "ConcatTab".
    for (const auto& s : kSchemes)
        if (same_ignoring_case(s.name, name)) return s.scheme;
    return std::nullopt;
}

std::string_view label(FileCompression compression) {
    return compression == FileCompression::Uncompressed ? "None" : "Zip Archive";
}

FileType output_container(FileScheme scheme, FileCompression compression) {
    // The archive replaces the scheme's own container: MultiFasta gives Directory when
    // uncompressed and ZipArchive when compressed. The format is the same in both cases.
    return compression == FileCompression::ZipArchive ? FileType::ZipArchive : container(scheme);
}

std::unique_ptr<FileWriter> scheme_writer(FileScheme scheme, FileCompression compression) {
    return get_writer(output_container(scheme, compression), format(scheme));
}

}  // namespace seqloom
