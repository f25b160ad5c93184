#pragma once
// Sample sets that overlap heavily, counted cheaply. A DataSet stores every
// item (sample name) once with the number of the cell it currently lives in; a
// DataGroup is a set of cell numbers. Cells are split only when a group takes
// part of one, so the markers of a study that share samples share cells, and
// counting the union of many groups is a union of small integer sets followed
// by one pass over the items.
//
// Invariant: iterating a group yields exactly the items added to it (directly
// or through merge), each once, in the DataSet's order, and length() is that
// count. The set keeps every living group up to date when it splits a cell;
// a group leaves the set when it is destroyed (or removed).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace seqloom::workflow {

class DataGroup;

class DataSet {
  public:
    using Index = std::size_t;

    DataSet() = default;
    DataSet(const DataSet&) = delete;
    DataSet& operator=(const DataSet&) = delete;

    // The hash that items are looked up by; it may be computed ahead, on
    // another thread, and given to DataGroup with the items.
    static std::uint64_t hash_of(std::string_view item) { return std::hash<std::string_view>{}(item); }

    // The next cell number; the first is 1.
    Index index_next();
    // Places items in a cell and returns the cell that holds them:
    // - a fresh cell (no recorded size) takes them all; the items must be new
    //   to the set;
    // - when they are all of the cell's items (as many as its recorded size),
    //   the cell is returned as it is;
    // - else they move to a new cell, which every group that holds the old
    //   cell is given too, and the new cell is returned.
    // In the last two cases every item must currently be in `index`.
    // PreconditionError when these do not hold.
    Index update(Index index, const std::vector<std::string_view>& items);
    // Takes a group out of the groups kept up to date (its cells are no longer
    // maintained); nothing when it is not registered.
    void remove(const DataGroup& group);

    // The items whose cell is among the group's cells, in first-seen order;
    // with no group, among the cells of every registered group.
    std::vector<std::string> iterate(const DataGroup* group = nullptr) const;
    // The number of items iterate() would yield, without copying them.
    std::size_t count(const DataGroup* group = nullptr) const;
    // The length of the set: count() over all registered groups.
    std::size_t length() const { return count(nullptr); }

    // Every item ever placed, registered groups or not.
    std::size_t items() const { return entries_.size(); }
    // The cell of an item; absent for an item the set has never seen.
    std::optional<Index> cell_of(std::string_view item) const;
    // The number of items a cell held when it was made; absent for a fresh cell.
    std::optional<std::size_t> index_length(Index index) const;
    // The last cell number handed out (0 before the first).
    Index index_count() const { return index_count_; }
    // The registered groups, in order of registration.
    std::vector<const DataGroup*> groups() const { return {groups_.begin(), groups_.end()}; }

  private:
    friend class DataGroup;
    static constexpr std::size_t kFresh = static_cast<std::size_t>(-1);

    struct Entry {
        std::string item;
        Index cell;
        std::uint64_t hash;
        std::uint64_t seen = 0;  // the last DataGroup::update that met it
    };
    void add_group(DataGroup& group);
    // update() without its checks: new items into a fresh cell, or items
    // known to be in `index` into it or a new cell.
    Index place_new(Index index, const std::vector<std::string_view>& items);
    Index place_new(Index index, std::span<const std::string_view> items, std::span<const std::uint64_t> hashes);
    Index place_known(Index index, std::span<Entry* const> items);
    // The per-cell membership mask of a group's cells, or of all groups'.
    std::vector<char> mask(const DataGroup* group) const;
    const Entry* find(std::string_view item, std::uint64_t hash) const;
    Entry* find(std::string_view item, std::uint64_t hash) {
        return const_cast<Entry*>(std::as_const(*this).find(item, hash));
    }
    Entry* find(std::string_view item) { return find(item, hash_of(item)); }
    void index_entry(std::uint32_t entry);

    // Entries never move (deque): an update holds pointers to them while it
    // places new ones.
    std::deque<Entry> entries_;
    // The lookup: an open-addressed table of entry numbers + 1 (0 is an empty
    // slot), probed linearly from an item's hash; at most half full. A few
    // hundred names fit in the first-level cache, where the scan's other
    // threads keep pushing them out of a node-based table.
    std::vector<std::uint32_t> table_;
    std::vector<DataGroup*> groups_;
    std::vector<std::size_t> index_lengths_{kFresh};  // by cell number; slot 0 unused
    Index index_count_ = 0;
    std::uint64_t generation_ = 0;
    // Scratch of DataGroup::update, by cell: the pass that last met the cell
    // and the cell's place in that pass's queue.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> slots_;
    // The rest of DataGroup::update's scratch, kept between calls: a scan
    // updates thousands of groups one after another, and fresh lists each
    // time cost more in the allocator than the update itself.
    struct UpdateScratch {
        std::vector<Index> used;                                  // cells in order of first use
        std::vector<std::pair<std::uint32_t, Entry*>> queued;     // (slot, entry)
        std::vector<std::uint32_t> starts, next;                  // of each slot's run in by_slot
        std::vector<Entry*> by_slot;
        std::vector<std::string_view> fresh;
        std::vector<std::uint64_t> fresh_hashes;
        std::vector<Index> cells;
    };
    UpdateScratch scratch_;
};

class DataGroup {
  public:
    using Index = DataSet::Index;

    // Takes its own cell from the set, adds the items, then registers itself.
    explicit DataGroup(std::shared_ptr<DataSet> dataset,
                       const std::vector<std::string>& items = {});
    DataGroup(std::shared_ptr<DataSet> dataset, std::span<const std::string_view> items);
    // The same with each item's DataSet::hash_of, as many as the items (or
    // none: then they are computed here).
    DataGroup(std::shared_ptr<DataSet> dataset, std::span<const std::string_view> items,
              std::span<const std::uint64_t> hashes);
    ~DataGroup();
    DataGroup(const DataGroup&) = delete;
    DataGroup& operator=(const DataGroup&) = delete;

    // Adds items; an item given twice, or already in the group, counts once.
    void update(const std::vector<std::string>& items);
    void update(std::span<const std::string_view> items);
    void update(std::span<const std::string_view> items, std::span<const std::uint64_t> hashes);
    // Becomes the union of itself and the groups, which must be defined on the
    // same set (PreconditionError otherwise).
    void merge(const std::vector<const DataGroup*>& groups);
    std::vector<std::string> iterate() const { return dataset_->iterate(this); }

    std::size_t length() const { return length_; }
    explicit operator bool() const { return length_ > 0; }
    // The group's cells, ascending.
    const std::vector<Index>& indices() const { return indices_; }
    bool holds(Index cell) const;
    // The group's own cell, where items new to the set are put; a group that
    // is given new items again takes another cell for them, as its first one
    // may by then be shared with other groups.
    Index index() const { return index_; }
    const std::shared_ptr<DataSet>& dataset() const { return dataset_; }

  private:
    friend class DataSet;
    std::shared_ptr<DataSet> dataset_;
    // Adds cells, given in any order (`cells` may be reordered).
    void add_indices(std::vector<Index>& cells);

    std::vector<Index> indices_;  // sorted: a split's new cell is always the largest
    std::size_t length_ = 0;
    Index index_ = 0;
    bool registered_ = false;
};

using DataGroupPtr = std::shared_ptr<DataGroup>;

}  // namespace seqloom::workflow
