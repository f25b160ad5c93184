#pragma once
// The tab-separated table: one row per sample, key columns that identify the
// sample and one column per marker whose header starts with a prefix
// ("sequence_" by default). Fields follow the usual CSV quoting with tab as
// separator and the double quote as quote character.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/gene_data_frame.hpp"
#include "core/gene_stream.hpp"
#include "library/formats/format_errors.hpp"

namespace seqloom::formats::tab {

inline constexpr std::string_view kDefaultSequencePrefix = "sequence_";

// A tab file that cannot be read, at its file and, where the parser knows it,
// its line.
class TabFormatError : public PositionedError {
public:
    using PositionedError::PositionedError;
    const char* type_name() const noexcept override { return "TabFormatError"; }
};

// The parsed text: unique header names and every row padded to the header.
struct Table {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::size_t> row_lines;  // 1-based line on which each row starts
};

// Parses tab text (any line ends); `name` names the source in errors.
Table parse_table(std::string_view text, std::string_view name);

// One gene per marker column, in header order, each with every row of the file.
GeneStream stream_from_path(const std::filesystem::path& path,
                            std::string_view sequence_prefix = kDefaultSequencePrefix);
// The same markers joined into one table keyed by the key columns.
GeneDataFrame dataframe_from_path(const std::filesystem::path& path,
                                  std::string_view sequence_prefix = kDefaultSequencePrefix);
// The same from text in memory.
GeneStream stream_from_text(std::string_view text, std::string_view name,
                            std::string_view sequence_prefix = kDefaultSequencePrefix);
GeneDataFrame dataframe_from_text(std::string_view text, std::string_view name,
                                  std::string_view sequence_prefix = kDefaultSequencePrefix);

// Joins the stream into one table (no filler) and writes it.
void stream_to_path(GeneStream stream, const std::filesystem::path& path,
                    std::string_view sequence_prefix = kDefaultSequencePrefix);
// The text that stream_to_path writes.
std::string stream_to_text(GeneStream stream, std::string_view sequence_prefix = kDefaultSequencePrefix);

}  // namespace seqloom::formats::tab
