/*
 * Checks rows for equal length and presents a joined table's rows as pieces, using the column
 * widths and row lengths that the JoinedRows constructor works out once.
 */
#include "library/formats/sequence_rows.hpp"

#include <algorithm>

#include "core/error.hpp"

namespace seqloom::formats {

bool SequenceRows::uniform() const {
    if (empty()) return false;
    const std::size_t first = length(0);
    for (std::size_t r = 1; r < size(); ++r)
        if (length(r) != first) return false;
    return true;
}

JoinedRows::JoinedRows(const SequenceTable& table, std::string_view filler) : keys_(table.row_keys()) {
    require(filler.size() <= 1, "the filler of a concatenation must be one character or empty");
    const std::size_t rows = keys_->keys.size();
    lengths_.assign(rows, 0);
    std::size_t widest = 0;
    for (const auto& name : table.column_names()) {
        SequenceColumn column = table.column(name);
        const std::size_t width = column.max_length();
        // For cells of 3 and 5 characters in one column, a filler adds 5 to both rows, an empty
        // filler 3 and 5.
        for (std::size_t r = 0; r < rows; ++r) lengths_[r] += filler.empty() ? column.cell(r).size() : width;
        widest = std::max(widest, width);
        widths_.push_back(width);
        columns_.push_back(std::move(column));
    }
    // One run as long as the widest column covers any padding, so for_each_piece only cuts views
    // from it, which stay valid while this object lives.
    if (!filler.empty()) filler_.assign(widest, filler[0]);
}

void JoinedRows::for_each_piece(std::size_t row, const std::function<void(std::string_view)>& piece) const {
    for (std::size_t j = 0; j < columns_.size(); ++j) {
        const std::string_view s = columns_[j].sequence(row);
        if (!s.empty()) piece(s);
        if (!filler_.empty() && s.size() < widths_[j]) piece(std::string_view(filler_).substr(0, widths_[j] - s.size()));
    }
}

}  // namespace seqloom::formats
