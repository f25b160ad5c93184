/*
 * Builds columns of keyed sequence cells and derives new columns from them. Keys and cells sit
 * behind shared pointers to const data, so a derived column shares what did not change: with_cells
 * passes the keys on, with_keys the cells, and translation or padding hands back untouched cells
 * as they are. The constructors that take keys and cells check that there is one key per cell, and
 * the row-wise methods rely on that. Joining keys and finding repeated ones are done here too.
 */
#include "core/sequence_column.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <unordered_set>

#include "core/error.hpp"

namespace seqloom {

std::string join_key(const SampleKey& key, std::string_view glue, AbsentParts absent) {
    std::size_t size = 0;
    // An upper bound, counting one glue per part although the last needs none, so the appends
    // below never reallocate.
    for (const KeyValue& part : key) size += (part ? part->size() : 0) + glue.size();
    std::string out;
    out.reserve(size);
    bool first = true;
    for (const KeyValue& part : key) {
        if (!part && absent == AbsentParts::Skipped) continue;
        if (!first) out += glue;
        if (part) out += *part;
        // Reached only for a part that was not skipped, so a skipped leading part leaves no glue:
        // {absent, "x"} gives "x" when Skipped and "_x" when Kept.
        first = false;
    }
    return out;
}

Cell::Cell(std::string_view text) {
    *this = build(text.size(), [&](char* p) { std::memcpy(p, text.data(), text.size()); });
}

// Starts as the identity, so upper and lower need to set only their 26 letters; all other bytes,
// those of multi-byte UTF-8 included, map to themselves.
ByteMap::ByteMap() {
    for (int i = 0; i < 256; ++i) table_[i] = static_cast<unsigned char>(i);
}

bool ByteMap::is_identity() const {
    for (int i = 0; i < 256; ++i)
        if (table_[i] != i) return false;
    return true;
}

ByteMap ByteMap::upper() {
    ByteMap m;
    for (int c = 'a'; c <= 'z'; ++c) m.set(static_cast<unsigned char>(c), static_cast<unsigned char>(c - 32));
    return m;
}

ByteMap ByteMap::lower() {
    ByteMap m;
    for (int c = 'A'; c <= 'Z'; ++c) m.set(static_cast<unsigned char>(c), static_cast<unsigned char>(c + 32));
    return m;
}

namespace {

// memcpy with a possibly empty (and then possibly null) source.
void copy_bytes(char* out, const char* in, std::size_t n) {
    if (n) std::memcpy(out, in, n);
}

// One key object, with the level "seqid" and no rows, serves all default-constructed columns.
const std::shared_ptr<const ColumnKeys>& empty_keys() {
    static const auto keys = std::make_shared<const ColumnKeys>(ColumnKeys{{std::string("seqid")}, {}});
    return keys;
}

const std::shared_ptr<const std::vector<Cell>>& empty_cells() {
    static const auto cells = std::make_shared<const std::vector<Cell>>();
    return cells;
}

// Translates one cell, sharing it when no byte changes.
Cell translate_cell(const Cell& cell, const ByteMap& map) {
    const std::string_view s = cell.view();
    // Finds the first byte that changes. For "ACgt" under the upper-case map that is index 2: "AC"
    // is copied as it is and only "gt" goes through the map again.
    std::size_t first = 0;
    while (first < s.size() && map(static_cast<unsigned char>(s[first])) == static_cast<unsigned char>(s[first]))
        ++first;
    if (first == s.size()) return cell;
    return Cell::build(s.size(), [&](char* out) {
        copy_bytes(out, s.data(), first);
        for (std::size_t i = first; i < s.size(); ++i)
            out[i] = static_cast<char>(map(static_cast<unsigned char>(s[i])));
    });
}

// Pads on the left or right up to width; a cell already that wide is returned itself, never cut.
// "ACG" at width 5 with '-' becomes "--ACG" or "ACG--".
Cell pad_cell(const Cell& cell, std::size_t width, char fill, bool left) {
    const std::string_view s = cell.view();
    if (s.size() >= width) return cell;
    const std::size_t pad = width - s.size();
    return Cell::build(width, [&](char* out) {
        if (left) {
            std::memset(out, fill, pad);
            copy_bytes(out + pad, s.data(), s.size());
        } else {
            copy_bytes(out, s.data(), s.size());
            std::memset(out + s.size(), fill, pad);
        }
    });
}

}  // namespace

SequenceColumn::SequenceColumn() : keys_(empty_keys()), cells_(empty_cells()) {}

SequenceColumn::SequenceColumn(std::string name, KeyLevels levels, std::vector<SampleKey> keys,
                               std::vector<Cell> cells)
    : name_(std::move(name)) {
    require(keys.size() == cells.size(), "a column needs one key per cell");
    keys_ = std::make_shared<const ColumnKeys>(ColumnKeys{std::move(levels), std::move(keys)});
    cells_ = std::make_shared<const std::vector<Cell>>(std::move(cells));
}

SequenceColumn::SequenceColumn(std::string name, std::shared_ptr<const ColumnKeys> keys,
                               std::shared_ptr<const std::vector<Cell>> cells)
    : name_(std::move(name)), keys_(std::move(keys)), cells_(std::move(cells)) {
    // Tests the members, since the parameters have been moved from by now; the null checks come
    // first because the size comparison dereferences both pointers.
    require(keys_ && cells_ && keys_->keys.size() == cells_->size(), "a column needs one key per cell");
}

SequenceColumn SequenceColumn::from_pairs(std::string name,
                                          const std::vector<std::pair<std::string, std::string>>& pairs,
                                          std::string level) {
    std::vector<SampleKey> keys;
    std::vector<Cell> cells;
    keys.reserve(pairs.size());
    cells.reserve(pairs.size());
    for (const auto& [k, s] : pairs) {
        keys.push_back(make_key(k));
        cells.emplace_back(s);
    }
    return SequenceColumn(std::move(name), KeyLevels{std::move(level)}, std::move(keys), std::move(cells));
}

std::vector<std::size_t> SequenceColumn::lengths() const {
    std::vector<std::size_t> out;
    out.reserve(size());
    for (const auto& c : *cells_) out.push_back(c.size());
    return out;
}

// Tells whether the cells' bytes could be rewritten in place unseen by others. That takes a cell
// vector held by this column alone, non-empty cells that lie in one buffer in row order without
// overlap, and no further holder of that buffer. A column with no non-empty cell gives false.
bool SequenceColumn::owns_storage_alone() const {
    // A second column sharing the vector would not show in the owner count below, because the
    // cells themselves exist only once.
    if (cells_.use_count() != 1) return false;
    const Cell* first = nullptr;
    const char* end = nullptr;
    long holders = 0;
    for (const Cell& cell : *cells_) {
        if (cell.empty()) continue;
        const char* begin = cell.view().data();
        // A cell starting before the previous one's end overlaps it or is out of order; the same
        // cell in two rows fails here as well.
        if (!first)
            first = &cell;
        else if (!first->same_owner(cell) || begin < end)
            return false;
        end = begin + cell.size();
        ++holders;
    }
    // Three cells cut from one buffer must account for all its owners: a copy of one held
    // elsewhere makes the count 4 against 3 holders.
    if (!first || first->owner_count() != holders) return false;
    // Pairs with the release of the last other holder: its reads of the bytes
    // happen before any rewrite.
    std::atomic_thread_fence(std::memory_order_acquire);
    return true;
}

std::size_t SequenceColumn::min_length() const {
    // Without this a column with no rows would report SIZE_MAX.
    if (empty()) return 0;
    std::size_t m = SIZE_MAX;
    for (const auto& c : *cells_) m = std::min(m, c.size());
    return m;
}

std::size_t SequenceColumn::max_length() const {
    std::size_t m = 0;
    for (const auto& c : *cells_) m = std::max(m, c.size());
    return m;
}

std::vector<std::size_t> SequenceColumn::count_matches(const ByteSet& chars) const {
    std::vector<std::size_t> out;
    out.reserve(size());
    for (const auto& c : *cells_) {
        std::size_t n = 0;
        for (unsigned char b : c.view()) n += chars.contains(b);
        out.push_back(n);
    }
    return out;
}

SequenceColumn SequenceColumn::with_cells(std::vector<Cell> cells) const {
    require(cells.size() == size(), "a column needs one key per cell");
    return SequenceColumn(name_, keys_, std::make_shared<const std::vector<Cell>>(std::move(cells)));
}

SequenceColumn SequenceColumn::translate(const ByteMap& map) const {
    std::vector<Cell> out;
    out.reserve(size());
    bool changed = false;
    for (const auto& c : *cells_) {
        out.push_back(translate_cell(c, map));
        // translate_cell hands back the same cell when no byte changes, so shared storage answers
        // the question without comparing texts.
        changed = changed || !out.back().shares(c);
    }
    if (!changed) return *this;
    return with_cells(std::move(out));
}

SequenceColumn SequenceColumn::upper() const {
    static const ByteMap map = ByteMap::upper();
    return translate(map);
}

SequenceColumn SequenceColumn::lower() const {
    static const ByteMap map = ByteMap::lower();
    return translate(map);
}

SequenceColumn SequenceColumn::ljust(std::size_t width, char fill) const {
    // When the shortest cell is wide enough, none needs padding. Otherwise longer cells keep their
    // length: lengths 3 and 7 at width 5 become 5 and 7.
    if (min_length() >= width) return *this;
    std::vector<Cell> out;
    out.reserve(size());
    for (const auto& c : *cells_) out.push_back(pad_cell(c, width, fill, false));
    return with_cells(std::move(out));
}

SequenceColumn SequenceColumn::rjust(std::size_t width, char fill) const {
    if (min_length() >= width) return *this;
    std::vector<Cell> out;
    out.reserve(size());
    for (const auto& c : *cells_) out.push_back(pad_cell(c, width, fill, true));
    return with_cells(std::move(out));
}

SequenceColumn SequenceColumn::map(const std::function<std::string(std::string_view)>& func) const {
    std::vector<Cell> out;
    out.reserve(size());
    for (const auto& c : *cells_) {
        std::string s = func(c.view());
        // An equal result keeps the old cell and its storage; the text is copied into a new cell
        // only when it differs.
        out.push_back(s == c.view() ? c : Cell(s));
    }
    return with_cells(std::move(out));
}

// Calls keep once per row, in row order, with the row's index. If every row stays, the column
// itself is returned and its keys and cells remain shared.
SequenceColumn SequenceColumn::filter(const std::function<bool(std::size_t)>& keep) const {
    std::vector<SampleKey> keys;
    std::vector<Cell> cells;
    for (std::size_t i = 0; i < size(); ++i) {
        if (!keep(i)) continue;
        keys.push_back(key(i));
        cells.push_back(cell(i));
    }
    if (cells.size() == size()) return *this;
    return SequenceColumn(name_, levels(), std::move(keys), std::move(cells));
}

// The new column holds the same cell vector, so owns_storage_alone is false for both while both
// exist.
SequenceColumn SequenceColumn::with_keys(KeyLevels levels, std::vector<SampleKey> keys) const {
    require(keys.size() == size(), "a column needs one key per cell");
    return SequenceColumn(name_, std::make_shared<const ColumnKeys>(ColumnKeys{std::move(levels), std::move(keys)}),
                          cells_);
}

bool repeats_a_key(const std::vector<SampleKey>& keys, std::vector<std::uint32_t>& slots) {
    // Slots hold a row index plus one in 32 bits; key lists this long use an ordinary set instead,
    // which copies the keys.
    if (keys.size() >= (std::size_t{1} << 30)) {
        std::unordered_set<SampleKey, SampleKeyHash> seen;
        for (const auto& k : keys)
            if (!seen.insert(k).second) return true;
        return false;
    }
    // A power of two lets the mask stand in for a modulo, and at least twice the key count keeps
    // the table half empty at worst, so probing always meets a free slot. 100 keys give 256 slots.
    std::size_t size = 16;
    while (size < 2 * keys.size()) size *= 2;
    // Clears what an earlier call left in the scratch space, since zero marks a free slot.
    slots.assign(size, 0);
    const std::size_t mask = size - 1;
    const SampleKeyHash hash;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        std::size_t slot = hash(keys[i]) & mask;
        // Walks on from the hashed slot, wrapping at the end, and compares whole keys, so two
        // different keys with one hash are not taken for a repeat.
        for (; slots[slot] != 0; slot = (slot + 1) & mask)
            if (keys[slots[slot] - 1] == keys[i]) return true;
        slots[slot] = static_cast<std::uint32_t>(i + 1);
    }
    return false;
}

bool SequenceColumn::has_duplicate_keys() const {
    // One scratch vector per thread, so calls need no lock and reuse the memory already allocated.
    thread_local std::vector<std::uint32_t> slots;
    return repeats_a_key(keys(), slots);
}

// Rows of a, then rows of b, under a's name and levels; keys found in both are kept twice.
SequenceColumn SequenceColumn::stack(const SequenceColumn& a, const SequenceColumn& b) {
    std::vector<SampleKey> keys = a.keys();
    keys.insert(keys.end(), b.keys().begin(), b.keys().end());
    std::vector<Cell> cells = a.cells();
    cells.insert(cells.end(), b.cells().begin(), b.cells().end());
    return SequenceColumn(a.name(), a.levels(), std::move(keys), std::move(cells));
}

// Brings all cells to the longest length: with '-', "ACGT", "" and "AC" become "ACGT", "----" and
// "AC--". A column already uniform, or without rows, comes back as it is.
SequenceColumn fill_empty(const SequenceColumn& column, char filler) {
    const std::size_t width = column.max_length();
    if (column.min_length() >= width) return column;
    // Every missing sample gets the same run of filler: one cell shared by all.
    const Cell run = Cell::build(width, [&](char* out) { std::memset(out, filler, width); });
    std::vector<Cell> out;
    out.reserve(column.size());
    for (const auto& c : column.cells()) out.push_back(c.empty() ? run : pad_cell(c, width, filler, false));
    return column.with_cells(std::move(out));
}

bool has_uniform_length(const SequenceColumn& column) {
    // No rows counts as not uniform, while rows that are all empty count as uniform with length 0.
    return !column.empty() && column.min_length() == column.max_length();
}

}  // namespace seqloom
