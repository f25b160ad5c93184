#include "core/file_kind.hpp"

namespace seqloom {

std::string_view description(FileType t) {
    switch (t) {
        case FileType::File: return "Single File";
        case FileType::Directory: return "Directory";
        case FileType::ZipArchive: return "Zip Archive";
    }
    return "";
}

std::string_view member_name(FileType t) {
    switch (t) {
        case FileType::File: return "File";
        case FileType::Directory: return "Directory";
        case FileType::ZipArchive: return "ZipArchive";
    }
    return "";
}

std::optional<std::string_view> extension(FileType t) {
    switch (t) {
        case FileType::File: return std::nullopt;
        case FileType::Directory: return "";
        case FileType::ZipArchive: return ".zip";
    }
    return std::nullopt;
}

std::string_view description(FileFormat f) {
    switch (f) {
        case FileFormat::Tab: return "Tab-separated Table";
        case FileFormat::Nexus: return "Interleaved NEXUS";
        case FileFormat::Ali: return "Ali";
        case FileFormat::Fasta: return "Fasta";
        case FileFormat::Phylip: return "Phylip";
        case FileFormat::PartitionFinder: return "PartitionFinder";
        case FileFormat::IQTree: return "IQTree";
    }
    return "";
}

std::string_view member_name(FileFormat f) {
    switch (f) {
        case FileFormat::Tab: return "Tab";
        case FileFormat::Nexus: return "Nexus";
        case FileFormat::Ali: return "Ali";
        case FileFormat::Fasta: return "Fasta";
        case FileFormat::Phylip: return "Phylip";
        case FileFormat::PartitionFinder: return "PartitionFinder";
        case FileFormat::IQTree: return "IQTree";
    }
    return "";
}

std::string_view extension(FileFormat f) {
    switch (f) {
        case FileFormat::Tab: return ".tsv";
        case FileFormat::Nexus: return ".nex";
        case FileFormat::Ali: return ".ali";
        case FileFormat::Fasta: return ".fas";
        case FileFormat::Phylip: return ".phy";
        case FileFormat::PartitionFinder: return ".cfg";
        case FileFormat::IQTree: return ".nex";
    }
    return "";
}

}  // namespace seqloom
