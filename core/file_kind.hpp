#pragma once
// Container kinds and sequence formats. They key the reader, loader and writer
// registries and name a stream's source.

#include <optional>
#include <string_view>

namespace seqloom {

enum class FileType { File, Directory, ZipArchive };
enum class FileFormat { Tab, Nexus, Ali, Fasta, Phylip, PartitionFinder, IQTree };

inline constexpr FileType kFileTypes[] = {FileType::File, FileType::Directory, FileType::ZipArchive};
inline constexpr FileFormat kFileFormats[] = {FileFormat::Tab,    FileFormat::Nexus,
                                              FileFormat::Ali,    FileFormat::Fasta,
                                              FileFormat::Phylip, FileFormat::PartitionFinder,
                                              FileFormat::IQTree};

// "Single File", "Directory", "Zip Archive": the text form used in messages.
std::string_view description(FileType t);
// "Tab-separated Table", "Interleaved NEXUS", "Ali", "Fasta", "Phylip", ...
std::string_view description(FileFormat f);
// Member names, as written in code and on the command line.
std::string_view member_name(FileType t);
std::string_view member_name(FileFormat f);
// The type's extension: none for File, "" for Directory, ".zip" for ZipArchive.
std::optional<std::string_view> extension(FileType t);
// ".tsv", ".nex", ".ali", ".fas", ".phy", ".cfg", ".nex".
std::string_view extension(FileFormat f);

}  // namespace seqloom
