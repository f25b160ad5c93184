#pragma once
// The export schemes that users choose from, and how a scheme and a
// compression choose the writer.

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/file_kind.hpp"
#include "library/writers/file_writer.hpp"

namespace seqloom {

enum class FileScheme {
    InterNexus,
    ConcatFasta,
    ConcatPhylip,
    ConcatAli,
    MultiFasta,
    MultiPhylip,
    MultiAli,
    PartitionFinder,
    IQTree,
    ConcatTab
};

enum class FileCompression { Uncompressed, ZipArchive };

// Every scheme in list order.
const std::vector<FileScheme>& file_schemes();
// "Interleaved Nexus", "Concatenated Fasta", ..., "Tabfile".
std::string_view label(FileScheme scheme);
std::string_view member_name(FileScheme scheme);
FileType container(FileScheme scheme);
FileFormat format(FileScheme scheme);
// By member name, case-insensitive.
std::optional<FileScheme> scheme_from_name(std::string_view name);

// "None" and "Zip Archive".
std::string_view label(FileCompression compression);

// The scheme's container, unless compressed into an archive.
FileType output_container(FileScheme scheme, FileCompression compression);
// A new writer for the scheme and compression, with its initial values.
std::unique_ptr<FileWriter> scheme_writer(FileScheme scheme, FileCompression compression);

}  // namespace seqloom
