#pragma once
// One marker's sequences: an ordered list of (sample key, sequence) entries with
// the marker name and the key level names. Entry order is the order of samples
// in every output.
//
// Columns are cheap values: keys and cells are immutable and shared between
// copies, and an operation that leaves a cell as it was keeps sharing it.

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/sample_key.hpp"

namespace seqloom {

// An immutable, shared sequence text. Empty cells allocate nothing.
class Cell {
public:
    Cell() = default;
    explicit Cell(std::string_view text);
    // Takes `size` bytes written by `fill` into fresh storage.
    template <typename Fill>
    static Cell build(std::size_t size, Fill&& fill) {
        Cell c;
        if (size == 0) return c;
        auto data = std::make_shared_for_overwrite<char[]>(size);
        fill(data.get());
        c.data_ = std::move(data);
        c.size_ = size;
        return c;
    }

    // `size` bytes at `data` inside storage that `owner` keeps alive: cells cut
    // from one shared buffer without a copy each.
    static Cell alias(std::shared_ptr<const char[]> owner, const char* data, std::size_t size) {
        Cell c;
        if (size == 0) return c;
        c.data_ = std::shared_ptr<const char[]>(std::move(owner), data);
        c.size_ = size;
        return c;
    }

    std::string_view view() const { return {data_.get(), size_}; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // True when both cells share one storage.
    bool shares(const Cell& other) const { return data_ == other.data_ && size_ == other.size_; }
    // True when both cells keep the same storage alive (possibly at different
    // places in it).
    bool same_owner(const Cell& other) const {
        return !data_.owner_before(other.data_) && !other.data_.owner_before(data_);
    }
    // How many cells (and other holders) keep this cell's storage alive.
    long owner_count() const { return data_.use_count(); }
    // The bytes for rewriting in place; only for the sole owner of the storage
    // (see SequenceColumn::owns_storage_alone), whose change nobody else sees.
    char* bytes_to_rewrite() const { return const_cast<char*>(data_.get()); }

private:
    std::shared_ptr<const char[]> data_;
    std::size_t size_ = 0;
};

// A byte-to-byte mapping applied through a 256-entry table.
class ByteMap {
public:
    ByteMap();  // identity
    void set(unsigned char from, unsigned char to) { table_[from] = to; }
    unsigned char operator()(unsigned char c) const { return table_[c]; }
    bool is_identity() const;
    static ByteMap upper();
    static ByteMap lower();

private:
    std::array<unsigned char, 256> table_;
};

// A set of bytes tested through a 256-entry table.
class ByteSet {
public:
    ByteSet() { members_.fill(false); }
    explicit ByteSet(std::string_view chars) : ByteSet() { add(chars); }
    void add(std::string_view chars) {
        for (unsigned char c : chars) members_[c] = true;
    }
    bool contains(unsigned char c) const { return members_[c]; }

private:
    std::array<bool, 256> members_;
};

struct ColumnKeys {
    KeyLevels levels;
    std::vector<SampleKey> keys;
};

class SequenceColumn {
public:
    SequenceColumn();
    SequenceColumn(std::string name, KeyLevels levels, std::vector<SampleKey> keys,
                   std::vector<Cell> cells);
    SequenceColumn(std::string name, std::shared_ptr<const ColumnKeys> keys,
                   std::shared_ptr<const std::vector<Cell>> cells);

    // One-level column keyed by `level` (default "seqid") from (key, sequence) pairs.
    static SequenceColumn from_pairs(std::string name,
                                     const std::vector<std::pair<std::string, std::string>>& pairs,
                                     std::string level = "seqid");

    const std::string& name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }

    std::size_t size() const { return cells_->size(); }
    bool empty() const { return cells_->empty(); }
    const KeyLevels& levels() const { return keys_->levels; }
    const std::vector<SampleKey>& keys() const { return keys_->keys; }
    const SampleKey& key(std::size_t i) const { return keys_->keys[i]; }
    const std::vector<Cell>& cells() const { return *cells_; }
    const Cell& cell(std::size_t i) const { return (*cells_)[i]; }
    std::string_view sequence(std::size_t i) const { return (*cells_)[i].view(); }
    // The first entry's sequence; empty for a column without entries.
    std::string_view first() const { return empty() ? std::string_view() : sequence(0); }

    const std::shared_ptr<const ColumnKeys>& shared_keys() const { return keys_; }
    const std::shared_ptr<const std::vector<Cell>>& shared_cells() const { return cells_; }

    std::vector<std::size_t> lengths() const;
    // 0 for a column without entries.
    std::size_t min_length() const;
    std::size_t max_length() const;
    // Per cell, the number of bytes that belong to `chars`.
    std::vector<std::size_t> count_matches(const ByteSet& chars) const;

    // Each of these returns a new column with the same name and keys; cells that
    // come out unchanged keep sharing their storage.
    SequenceColumn translate(const ByteMap& map) const;
    SequenceColumn upper() const;
    SequenceColumn lower() const;
    // Pad every cell with `fill` to `width` bytes: on the right (ljust) or on the left (rjust).
    SequenceColumn ljust(std::size_t width, char fill) const;
    SequenceColumn rjust(std::size_t width, char fill) const;
    SequenceColumn map(const std::function<std::string(std::string_view)>& func) const;
    // Keeps the entries at whose index `keep` is true, in order.
    SequenceColumn filter(const std::function<bool(std::size_t)>& keep) const;
    // New keys and level names, cells kept in order; the key count must match.
    SequenceColumn with_keys(KeyLevels levels, std::vector<SampleKey> keys) const;
    SequenceColumn with_cells(std::vector<Cell> cells) const;

    // True when nothing but this column can reach the bytes of its cells: the
    // cell list is not shared, every cell lies in one storage that no other
    // holder keeps, and no two cells overlap. Their bytes may then be
    // rewritten in place (by the owner of the only reference to this column).
    bool owns_storage_alone() const;

    bool has_duplicate_keys() const;
    // Entries of `a`, then of `b`; levels and name are `a`'s.
    static SequenceColumn stack(const SequenceColumn& a, const SequenceColumn& b);

private:
    std::string name_;
    std::shared_ptr<const ColumnKeys> keys_;
    std::shared_ptr<const std::vector<Cell>> cells_;
};

// Empty cells become runs of `filler`, and every cell is padded on the right
// with it to the longest cell's length.
SequenceColumn fill_empty(const SequenceColumn& column, char filler);
// Longest and shortest cells have the same length; false for no entries.
bool has_uniform_length(const SequenceColumn& column);

}  // namespace seqloom
