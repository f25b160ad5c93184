/*
 * Answers what a file type or format is called and which extension it has, from two constant
 * tables. A lookup uses the enum value as the index into its table, so the order of the rows
 * matters, and a compile-time check ties that order to the enums. The public functions each read
 * one column through row().
 */
#include "core/file_kind.hpp"

#include <cstddef>
#include <iterator>

namespace seqloom {

namespace {

// One row per kind: every name and extension of a kind is read from here.
struct TypeRow {
    FileType type;
    std::string_view member;
    std::string_view description;
    // Optional because a type can have no extension to report, as in the File row; every format
    // has one.
    std::optional<std::string_view> extension;
};

constexpr TypeRow kTypeRows[] = {
    {FileType::File, "File", "Single File", std::nullopt},
    {FileType::Directory, "Directory", "Directory", ""},
    {FileType::ZipArchive, "ZipArchive", "Zip Archive", ".zip"},
};

struct FormatRow {
    FileFormat format;
    std::string_view member;
    std::string_view description;
    std::string_view extension;
};

// An extension does not identify a format: Nexus and IQTree share ".nex".
constexpr FormatRow kFormatRows[] = {
    {FileFormat::Tab, "Tab", "Tab-separated Table", ".tsv"},
    {FileFormat::Nexus, "Nexus", "Interleaved NEXUS", ".nex"},
    {FileFormat::Ali, "Ali", "Ali", ".ali"},
    {FileFormat::Fasta, "Fasta", "Fasta", ".fas"},
    {FileFormat::Phylip, "Phylip", "Phylip", ".phy"},
    {FileFormat::PartitionFinder, "PartitionFinder", "PartitionFinder", ".cfg"},
    {FileFormat::IQTree, "IQTree", "IQTree", ".nex"},
};

// Every kind has its row, at the kind's own value.
constexpr bool rows_in_order() {
    // A kind listed in kFileTypes or kFileFormats without a row here makes the sizes differ and
    // stops the build.
    if (std::size(kTypeRows) != std::size(kFileTypes) || std::size(kFormatRows) != std::size(kFileFormats))
        return false;
    for (std::size_t i = 0; i < std::size(kTypeRows); ++i)
        if (static_cast<std::size_t>(kTypeRows[i].type) != i) return false;
    // Swapping the Nexus and Ali rows would put Ali, whose value is 2, at index 1, and the check
    // would fail.
    for (std::size_t i = 0; i < std::size(kFormatRows); ++i)
        if (static_cast<std::size_t>(kFormatRows[i].format) != i) return false;
    return true;
}
static_assert(rows_in_order());

// There is no range check, so the argument must be one of the declared enumerators; a number cast
// from elsewhere could index past the table.
const TypeRow& row(FileType t) { return kTypeRows[static_cast<std::size_t>(t)]; }
const FormatRow& row(FileFormat f) { return kFormatRows[static_cast<std::size_t>(f)]; }

}  // namespace

std::string_view description(FileType t) { return row(t).description; }
std::string_view member_name(FileType t) { return row(t).member; }
std::optional<std::string_view> extension(FileType t) { return row(t).extension; }

std::string_view description(FileFormat f) { return row(f).description; }
std::string_view member_name(FileFormat f) { return row(f).member; }
std::string_view extension(FileFormat f) { return row(f).extension; }

}  // namespace seqloom
