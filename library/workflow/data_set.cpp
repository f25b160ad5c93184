/*
 * Partitions the run's distinct items into numbered cells, so that groups sharing items store cell
 * numbers instead of strings. A group's update looks each item up by hash, passes known items to
 * place_known, which splits a cell when only part of it is wanted, and sends new ones to a fresh
 * cell through place_new. A split also adds the new cell to the registered groups that held the
 * old one, so their contents stay the same. All groups of a set share its entries, table and
 * scratch buffers without a lock, so updates must not overlap.
 */
#include "library/workflow/data_set.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <unordered_set>

#include "core/error.hpp"

namespace seqloom::workflow {

// Cells are numbered from 1. A new one stays marked kFresh until items are placed in it, which is
// how an unused cell is told from a filled one.
DataSet::Index DataSet::index_next() {
    ++index_count_;
    index_lengths_.push_back(kFresh);
    return index_count_;
}

// Linear probing over a table of entry numbers, where 0 means an empty slot and n means entries_[n
// - 1]. The table size is a power of two, so the mask replaces a modulo. The loop ends because
// index_entry keeps at least half the slots empty.
const DataSet::Entry* DataSet::find(std::string_view item, std::uint64_t hash) const {
    if (table_.empty()) return nullptr;
    const std::size_t mask = table_.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t number = table_[slot];
        if (number == 0) return nullptr;
        const Entry& entry = entries_[number - 1];
        if (entry.hash == hash && entry.item == item) return &entry;
    }
}

void DataSet::index_entry(std::uint32_t entry) {
    // The new entry is already in entries_ and is counted here. The first entry creates 64 slots;
    // the 33rd gives 66 > 64 and grows the table to 256. The rebuild places the new entry too,
    // hence the return below.
    if (2 * entries_.size() > table_.size()) {
        // Grown fourfold: every entry placed again from its kept hash.
        std::vector<std::uint32_t> grown(std::max<std::size_t>(64, 4 * table_.size()), 0);
        const std::size_t mask = grown.size() - 1;
        for (std::uint32_t number = 1; number <= entries_.size(); ++number) {
            std::size_t slot = entries_[number - 1].hash & mask;
            while (grown[slot] != 0) slot = (slot + 1) & mask;
            grown[slot] = number;
        }
        table_ = std::move(grown);
        return;
    }
    const std::size_t mask = table_.size() - 1;
    std::size_t slot = entries_[entry].hash & mask;
    while (table_[slot] != 0) slot = (slot + 1) & mask;
    table_[slot] = entry + 1;
}

// Returns the cell that holds the items afterwards, which differs from `index` after a split. Both
// branches check every item before placing one, so a refused call moves nothing.
DataSet::Index DataSet::update(Index index, const std::vector<std::string_view>& items) {
    require(index >= 1 && index <= index_count_, "DataSet::update: no such cell");
    if (index_lengths_[index] == kFresh) {
        for (std::string_view item : items)
            require(find(item) == nullptr, "DataSet::update: a fresh cell takes only new items");
        return place_new(index, items);
    }
    std::vector<Entry*> known;
    known.reserve(items.size());
    for (std::string_view item : items) {
        Entry* entry = find(item);
        require(entry != nullptr && entry->cell == index,
                "DataSet::update: items must be in the cell");
        known.push_back(entry);
    }
    return place_known(index, known);
}

DataSet::Index DataSet::place_new(Index index, const std::vector<std::string_view>& items) {
    std::vector<std::uint64_t> hashes;
    hashes.reserve(items.size());
    for (std::string_view item : items) hashes.push_back(hash_of(item));
    return place_new(index, items, hashes);
}

DataSet::Index DataSet::place_new(Index index, std::span<const std::string_view> items,
                                  std::span<const std::uint64_t> hashes) {
    for (std::size_t k = 0; k < items.size(); ++k) {
        // Slots store the entry's position plus one in 32 bits, so the last position allowed,
        // UINT32_MAX - 1, is stored as UINT32_MAX.
        require(entries_.size() < UINT32_MAX, "DataSet: too many items");
        entries_.push_back(Entry{std::string(items[k]), index, hashes[k]});
        index_entry(static_cast<std::uint32_t>(entries_.size() - 1));
    }
    index_lengths_[index] = items.size();
    return index;
}

DataSet::Index DataSet::place_known(Index index, std::span<Entry* const> items) {
    // Comparing sizes is enough only if the items are distinct and all lie in this cell. With a, b
    // and c in cell 1, a request for a and b gives 2 against 3, so both move to a new cell 2 while
    // c stays in cell 1.
    if (items.size() == index_lengths_[index]) return index;
    // Part of the cell: split it off. The old cell's recorded size stays, so a
    // later group that takes its remaining items splits them off too.
    const Index fresh = index_next();
    for (Entry* entry : items) entry->cell = fresh;
    index_lengths_[fresh] = items.size();
    // Groups holding the old cell owned the moved items as well, so they must gain the new cell or
    // they would lose those items.
    for (DataGroup* group : groups_)
        if (group->holds(index))
            group->indices_.push_back(fresh);  // the largest cell: stays sorted
    return fresh;
}

// The set keeps the group's bare address, so the group has to be removed before it is destroyed;
// its destructor does this.
void DataSet::add_group(DataGroup& group) {
    groups_.push_back(&group);
    group.registered_ = true;
}

void DataSet::remove(const DataGroup& group) {
    auto it = std::find(groups_.begin(), groups_.end(), &group);
    if (it == groups_.end()) return;
    (*it)->registered_ = false;
    groups_.erase(it);
}

// One flag per cell number, with slot 0 unused. Without a group it covers the cells of all
// registered groups, so items left only in cells of removed groups do not count.
std::vector<char> DataSet::mask(const DataGroup* group) const {
    std::vector<char> in(index_count_ + 1, 0);
    if (group) {
        for (Index i : group->indices_) in[i] = 1;
    } else {
        for (const DataGroup* g : groups_)
            for (Index i : g->indices_) in[i] = 1;
    }
    return in;
}

// Items come out in the order they first entered the set, not in the order the group received
// them.
std::vector<std::string> DataSet::iterate(const DataGroup* group) const {
    const std::vector<char> in = mask(group);
    std::vector<std::string> out;
    for (const Entry& e : entries_)
        if (in[e.cell]) out.push_back(e.item);
    return out;
}

// Entries are counted one by one because recorded cell lengths go stale after a split: cells
// recorded as 3 and 2 may hold only three items together.
std::size_t DataSet::count(const DataGroup* group) const {
    const std::vector<char> in = mask(group);
    std::size_t n = 0;
    for (const Entry& e : entries_) n += in[e.cell] ? 1 : 0;
    return n;
}

std::optional<DataSet::Index> DataSet::cell_of(std::string_view item) const {
    const Entry* entry = find(item, hash_of(item));
    if (!entry) return std::nullopt;
    return entry->cell;
}

// Gives the size recorded when the cell was filled, which may exceed what it holds after a split.
std::optional<std::size_t> DataSet::index_length(Index index) const {
    if (index == 0 || index > index_count_ || index_lengths_[index] == kFresh) return std::nullopt;
    return index_lengths_[index];
}

DataGroup::DataGroup(std::shared_ptr<DataSet> dataset, const std::vector<std::string>& items)
    : DataGroup(std::move(dataset), std::vector<std::string_view>(items.begin(), items.end())) {}

DataGroup::DataGroup(std::shared_ptr<DataSet> dataset, std::span<const std::string_view> items)
    : DataGroup(std::move(dataset), items, {}) {}

DataGroup::DataGroup(std::shared_ptr<DataSet> dataset, std::span<const std::string_view> items,
                     std::span<const std::uint64_t> hashes)
    : dataset_(std::move(dataset)) {
    require(dataset_ != nullptr, "DataGroup: no DataSet");
    index_ = dataset_->index_next();
    // Runs before registration, so splits made here do not touch this group's own list, and a
    // throw leaves no pointer to an unfinished group in the set.
    update(items, hashes);
    dataset_->add_group(*this);
}

DataGroup::~DataGroup() {
    if (registered_) dataset_->remove(*this);
}

void DataGroup::update(const std::vector<std::string>& items) {
    update(std::vector<std::string_view>(items.begin(), items.end()));
}

void DataGroup::update(std::span<const std::string_view> items) { update(items, {}); }

void DataGroup::update(std::span<const std::string_view> items, std::span<const std::uint64_t> hashes) {
    require(hashes.empty() || hashes.size() == items.size(), "DataGroup::update: a hash for every item");
    std::vector<std::uint64_t> computed;
    if (hashes.empty() && !items.empty()) {
        computed.reserve(items.size());
        for (const std::string_view item : items) computed.push_back(DataSet::hash_of(item));
        // `hashes` now views `computed`, which is declared outside this block so that it lives to
        // the end of the call.
        hashes = computed;
    }
    DataSet& set = *dataset_;
    // Known items queued per cell, cells in order of first use; an item given
    // twice is recognised by the pass number it carries. The queue is one flat
    // list grouped by slot afterwards: a marker's items touch many cells, and a
    // container per cell would cost an allocation each.
    const std::uint64_t pass = ++set.generation_;
    if (set.slots_.size() < set.index_count_ + 1) set.slots_.resize(set.index_count_ + 1);
    DataSet::UpdateScratch& s = set.scratch_;
    s.used.clear();
    s.queued.clear();
    s.fresh.clear();
    s.fresh_hashes.clear();
    // Holds views into the caller's strings and catches repeats among new items, which have no
    // entry yet to carry the pass number.
    std::unordered_set<std::string_view> fresh_given;
    for (std::size_t k = 0; k < items.size(); ++k) {
        const std::string_view item = items[k];
        if (DataSet::Entry* entry = set.find(item, hashes[k])) {
            if (entry->seen == pass) continue;
            entry->seen = pass;
            // Counted before any cell is split or added: an item in a cell the group already holds
            // is one of its items, so giving it again does not raise the length.
            if (!holds(entry->cell)) ++length_;
            auto& [slot_pass, slot] = set.slots_[entry->cell];
            if (slot_pass != pass) {
                slot_pass = pass;
                slot = static_cast<std::uint32_t>(s.used.size());
                s.used.push_back(entry->cell);
            }
            s.queued.emplace_back(slot, entry);
        } else if (fresh_given.insert(item).second) {
            ++length_;
            s.fresh.push_back(item);
            s.fresh_hashes.push_back(hashes[k]);
        }
    }
    // Grouped by slot with a counting sort (slots are 0 to used.size() - 1);
    // within a cell the items keep the order they were given in.
    s.starts.assign(s.used.size() + 1, 0);
    // Counts are stored one place to the right so that the running sum yields start positions.
    // Slots 0, 1, 0 give counts 0, 2, 1 and then starts 0, 2, 3: slot 0 fills positions 0 and 1,
    // slot 1 position 2.
    for (const auto& q : s.queued) ++s.starts[q.first + 1];
    for (std::size_t k = 1; k < s.starts.size(); ++k) s.starts[k] += s.starts[k - 1];
    s.by_slot.resize(s.queued.size());
    s.next.assign(s.starts.begin(), s.starts.end() - 1);
    for (const auto& [slot, entry] : s.queued) s.by_slot[s.next[slot]++] = entry;
    s.cells.clear();
    // Known items are placed before new ones are appended, so the queued entry pointers are used
    // up before entries_ grows.
    for (std::size_t slot = 0; slot < s.used.size(); ++slot)
        s.cells.push_back(set.place_known(
            s.used[slot],
            std::span<DataSet::Entry* const>(s.by_slot).subspan(s.starts[slot], s.starts[slot + 1] - s.starts[slot])));
    if (!s.fresh.empty()) {
        // Items new to the set always go to a fresh cell: once the group's
        // cell holds items it may be shared with other groups (through a
        // split or a merge), which must not gain items never given to them.
        if (set.index_length(index_)) index_ = set.index_next();
        s.cells.push_back(set.place_new(index_, s.fresh, s.fresh_hashes));
    }
    add_indices(s.cells);
}

bool DataGroup::holds(Index cell) const {
    return std::binary_search(indices_.begin(), indices_.end(), cell);
}

void DataGroup::add_indices(std::vector<Index>& cells) {
    // Many cells among few numbers (a marker's samples once the set is split
    // fine): marked in a mask and read back in order instead of sorted.
    const std::size_t numbers = dataset_->index_count() + 1;
    // With 1024 numbers, 64 cells are enough for the mask (64 * 16 = 1024); with fewer cells, or
    // more numbers, the sort below is used.
    if (cells.size() >= 64 && cells.size() * 16 >= numbers) {
        std::vector<std::uint64_t> in((numbers + 63) / 64, 0);
        const auto mark = [&in](Index i) { in[i / 64] |= std::uint64_t{1} << (i % 64); };
        for (const Index i : indices_) mark(i);
        for (const Index i : cells) mark(i);
        indices_.clear();
        // countr_zero gives the lowest set bit and bits &= bits - 1 clears it, so cells come out
        // in ascending order. Bit 3 of word 2 is cell 131.
        for (std::size_t w = 0; w < in.size(); ++w)
            for (std::uint64_t bits = in[w]; bits; bits &= bits - 1)
                indices_.push_back(w * 64 + static_cast<Index>(std::countr_zero(bits)));
        return;
    }
    // set_union needs both inputs sorted; indices_ always is, and holds() relies on that for its
    // binary search.
    std::sort(cells.begin(), cells.end());
    std::vector<Index> merged;
    merged.reserve(indices_.size() + cells.size());
    std::set_union(indices_.begin(), indices_.end(), cells.begin(), cells.end(),
                   std::back_inserter(merged));
    indices_ = std::move(merged);
}

// Merging takes over cell numbers and splits nothing. The groups are all checked before this one
// changes.
void DataGroup::merge(const std::vector<const DataGroup*>& groups) {
    for (const DataGroup* g : groups)
        require(g != nullptr && g->dataset_ == dataset_,
                "DataGroup::merge: groups of another DataSet");
    // One mask of cells rather than a set union per group.
    std::vector<char> in(dataset_->index_count() + 1, 0);
    for (Index i : indices_) in[i] = 1;
    for (const DataGroup* g : groups)
        for (Index i : g->indices_) in[i] = 1;
    indices_.clear();
    for (Index i = 1; i < in.size(); ++i)
        if (in[i]) indices_.push_back(i);
    // Recounted instead of adding the groups' lengths, because groups that share a cell would have
    // its items counted twice.
    length_ = dataset_->count(this);
}

}  // namespace seqloom::workflow
