#pragma once
// Markers laid side by side: an ordered list of row keys and an ordered list of
// named columns; an empty cell means that the sample has no sequence there.
//
// Row keys are interned once and referred to by id, and every column keeps its
// cells in its own order together with their row ids. Joining a column therefore
// never touches the other columns, and reading a column back places its cells
// on the current rows; both are linear in the rows, apart from sorting when the
// row order changes.
//
// Joining a column whose key levels differ from the table's (in number or name)
// matches its samples on the shared "seqid" level (on the first level when
// either side has no "seqid" level): a sample joins the first row whose value
// there is equal; a sample without such a row becomes a new row that carries its
// value in that level, values of levels of the same name, and absent elsewhere.
// The table keeps its own level names.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/sequence_column.hpp"

namespace seqloom {

class SequenceTable {
public:
    const KeyLevels& levels() const { return levels_; }
    std::size_t row_count() const { return rows_.size(); }
    std::size_t column_count() const { return columns_.size(); }
    bool has_columns() const { return !columns_.empty(); }
    std::vector<std::string> column_names() const;
    bool contains(std::string_view name) const;
    // Row keys in row order (shared between calls while the rows stay the same).
    std::shared_ptr<const ColumnKeys> row_keys() const;

    // Outer join: appends the column and takes the union of the row keys. The
    // row order stays when the column's keys are the rows in the same order, is
    // the other side's when either side has no rows, and is otherwise sorted.
    // PreconditionError when the column repeats a key.
    void join(const SequenceColumn& column);
    // The column named `name` on the table's rows (missing cells empty);
    // PreconditionError when absent.
    SequenceColumn column(std::string_view name) const;
    void remove_column(std::string_view name);

private:
    struct Column {
        std::string name;
        std::vector<std::uint32_t> ids;                   // row id of each cell
        std::shared_ptr<const std::vector<Cell>> cells;  // in the column's own order
    };

    std::uint32_t intern(const SampleKey& key);
    std::vector<std::uint32_t> ids_for(const SequenceColumn& column);
    SampleKey adapt_key(const SequenceColumn& column, const SampleKey& key, std::size_t table_match,
                        std::size_t column_match,
                        std::unordered_map<std::string, std::uint32_t>& row_by_match) const;
    void set_rows(std::vector<std::uint32_t> rows, bool sorted);
    const std::vector<std::uint32_t>& position_of_id() const;
    std::ptrdiff_t index_of(std::string_view name) const;

    KeyLevels levels_;
    std::vector<SampleKey> key_of_id_;
    std::unordered_map<SampleKey, std::uint32_t, SampleKeyHash> id_of_key_;
    std::vector<std::uint32_t> rows_;
    std::vector<char> in_rows_;  // by id
    bool rows_sorted_ = false;
    std::vector<Column> columns_;

    mutable std::shared_ptr<const ColumnKeys> row_keys_cache_;
    mutable std::vector<std::uint32_t> position_cache_;
    mutable bool position_valid_ = false;
};

}  // namespace seqloom
