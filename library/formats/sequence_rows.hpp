#pragma once
// What the single-marker writers (FASTA, PHYLIP, ALI) print: samples, each
// with a sequence given as a run of pieces. A marker has one piece per
// sample; a concatenation of markers has a piece per marker and runs of
// filler, so that it is written without being copied into one buffer first.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/sequence_column.hpp"
#include "core/sequence_table.hpp"

namespace seqloom::formats {

class SequenceRows {
public:
    virtual ~SequenceRows() = default;
    virtual std::size_t size() const = 0;
    virtual const SampleKey& key(std::size_t row) const = 0;
    virtual std::size_t length(std::size_t row) const = 0;
    // Calls `piece` with the parts of the row's sequence in order.
    virtual void for_each_piece(std::size_t row, const std::function<void(std::string_view)>& piece) const = 0;

    bool empty() const { return size() == 0; }
    // Every row of the same length; false without rows.
    bool uniform() const;
};

// The samples of one marker.
class ColumnRows : public SequenceRows {
public:
    explicit ColumnRows(const SequenceColumn& column) : column_(column) {}
    std::size_t size() const override { return column_.size(); }
    const SampleKey& key(std::size_t row) const override { return column_.key(row); }
    std::size_t length(std::size_t row) const override { return column_.cell(row).size(); }
    void for_each_piece(std::size_t row, const std::function<void(std::string_view)>& piece) const override {
        piece(column_.sequence(row));
    }

private:
    const SequenceColumn& column_;
};

// The rows of a joined table, each the concatenation of its cells in column
// order. With a filler, every cell is padded with it to its column's widest
// cell (a missing sample is all filler); without one, cells are taken as
// they are. PreconditionError for a filler of more than one character.
class JoinedRows : public SequenceRows {
public:
    JoinedRows(const SequenceTable& table, std::string_view filler);
    std::size_t size() const override { return keys_->keys.size(); }
    const SampleKey& key(std::size_t row) const override { return keys_->keys[row]; }
    std::size_t length(std::size_t row) const override { return lengths_[row]; }
    void for_each_piece(std::size_t row, const std::function<void(std::string_view)>& piece) const override;

private:
    std::shared_ptr<const ColumnKeys> keys_;
    std::vector<SequenceColumn> columns_;
    std::vector<std::size_t> widths_;
    std::vector<std::size_t> lengths_;
    std::string filler_;  // as long as the widest column, or empty
};

}  // namespace seqloom::formats
