/*
 * Joins columns into one table by giving each sample key a small id and holding the rows as a list
 * of ids. A join turns the column's keys into ids, by way of adapt_key when the levels differ,
 * then settles the row order, and last stores those ids beside the column's shared cell list.
 * Reading a column back places its cells by the row positions of their ids. The membership flags
 * and both caches depend on the row list, so a change of rows has to end in set_rows.
 */
#include "core/sequence_table.hpp"

#include <algorithm>
#include <limits>

#include "core/error.hpp"

namespace seqloom {

namespace {

// Fills the position list before the row positions are written over it.
constexpr std::uint32_t kNoRow = std::numeric_limits<std::uint32_t>::max();

// Index of the "seqid" level, or 0 when there is none.
std::size_t match_level(const KeyLevels& levels) {
    for (std::size_t i = 0; i < levels.size(); ++i)
        if (levels[i] && *levels[i] == "seqid") return i;
    return 0;
}

bool has_seqid(const KeyLevels& levels) {
    return std::any_of(levels.begin(), levels.end(), [](const auto& l) { return l && *l == "seqid"; });
}

}  // namespace

std::vector<std::string> SequenceTable::column_names() const {
    std::vector<std::string> out;
    out.reserve(columns_.size());
    for (const auto& c : columns_) out.push_back(c.name);
    return out;
}

// The first match wins: join does not refuse a name that the table already has.
std::ptrdiff_t SequenceTable::index_of(std::string_view name) const {
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].name == name) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

bool SequenceTable::contains(std::string_view name) const { return index_of(name) >= 0; }

// An id is the key's index in key_of_id_ and in_rows_, so both grow in step with the map: the
// third different key gets id 2. A new id starts with flag 0 and becomes a row only through
// set_rows.
std::uint32_t SequenceTable::intern(const SampleKey& key) {
    auto [it, inserted] = id_of_key_.try_emplace(key, static_cast<std::uint32_t>(key_of_id_.size()));
    if (inserted) {
        key_of_id_.push_back(key);
        in_rows_.push_back(0);
    }
    return it->second;
}

// Returns a key in the table's levels. With table levels (seqid, country) and a column keyed by
// seqid alone, "a" becomes the whole key of an existing row ("a", "x"), so that intern finds that
// row's id; an unmatched "b" becomes ("b", absent). An absent value matches no row.
SampleKey SequenceTable::adapt_key(const SequenceColumn& column, const SampleKey& key,
                                   std::size_t table_match, std::size_t column_match,
                                   std::unordered_map<std::string, std::uint32_t>& row_by_match) const {
    const KeyValue value = column_match < key.size() ? key[column_match] : KeyValue();
    if (value) {
        if (auto it = row_by_match.find(*value); it != row_by_match.end()) return key_of_id_[it->second];
    }
    SampleKey out(levels_.size());
    for (std::size_t j = 0; j < levels_.size(); ++j) {
        if (j == table_match) {
            out[j] = value;
            continue;
        }
        // An unnamed table level stays absent, since two levels without a name need not mean the
        // same thing.
        if (!levels_[j]) continue;
        for (std::size_t c = 0; c < column.levels().size() && c < key.size(); ++c)
            if (column.levels()[c] == levels_[j]) out[j] = key[c];
    }
    return out;
}

std::vector<std::uint32_t> SequenceTable::ids_for(const SequenceColumn& column) {
    std::vector<std::uint32_t> ids;
    ids.reserve(column.size());
    if (column.levels() == levels_) {
        for (const auto& key : column.keys()) ids.push_back(intern(key));
        return ids;
    }
    // "seqid" is used only when both sides have it; otherwise the first level of each side is
    // compared, even if one of them has a "seqid" elsewhere.
    const bool both_seqid = has_seqid(levels_) && has_seqid(column.levels());
    const std::size_t table_match = both_seqid ? match_level(levels_) : 0;
    const std::size_t column_match = both_seqid ? match_level(column.levels()) : 0;
    std::unordered_map<std::string, std::uint32_t> row_by_match;
    // Walking in row order with try_emplace keeps the first row when several rows share a value.
    for (std::uint32_t id : rows_) {
        const SampleKey& k = key_of_id_[id];
        if (table_match < k.size() && k[table_match]) row_by_match.try_emplace(*k[table_match], id);
    }
    std::vector<SampleKey> adapted;
    adapted.reserve(column.size());
    for (const auto& key : column.keys())
        adapted.push_back(adapt_key(column, key, table_match, column_match, row_by_match));
    {
        // Different column keys can become equal once adapted: (a, 1) and (a, 2) both turn into
        // (a) in a one-level table. One row holds one cell per column, so this is refused, and
        // before anything is interned, which leaves the table as it was.
        std::unordered_map<SampleKey, int, SampleKeyHash> seen;
        for (const auto& k : adapted)
            if (++seen[k] > 1) {
                const KeyValue& v = table_match < k.size() ? k[table_match] : KeyValue();
                throw ValueError("Cannot join marker '" + column.name() + "': several of its samples share '" +
                                 v.value_or("") + "'");
            }
    }
    for (const auto& key : adapted) ids.push_back(intern(key));
    return ids;
}

void SequenceTable::set_rows(std::vector<std::uint32_t> rows, bool sorted) {
    // The old rows' flags are cleared while rows_ still lists them; in_rows_ must already reach
    // every id in both lists.
    for (std::uint32_t id : rows_) in_rows_[id] = 0;
    rows_ = std::move(rows);
    for (std::uint32_t id : rows_) in_rows_[id] = 1;
    rows_sorted_ = sorted;
    row_keys_cache_.reset();
    position_valid_ = false;
}

void SequenceTable::join(const SequenceColumn& column) {
    require(!column.has_duplicate_keys(), "a column joined into a table may not repeat a sample key");
    auto by_key = [this](std::uint32_t a, std::uint32_t b) { return key_less(key_of_id_[a], key_of_id_[b]); };

    // Removing columns leaves rows and ids behind, so a table without columns starts afresh here.
    // rows_ is emptied along with in_rows_ because set_rows looks up each old row's flag.
    if (columns_.empty()) {
        levels_ = column.levels();
        key_of_id_.clear();
        id_of_key_.clear();
        in_rows_.clear();
        rows_.clear();
        std::vector<std::uint32_t> ids = ids_for(column);
        const bool sorted = std::is_sorted(ids.begin(), ids.end(), by_key);
        set_rows(ids, sorted);
        columns_.push_back({column.name(), std::move(ids), column.shared_cells()});
        return;
    }

    std::vector<std::uint32_t> ids = ids_for(column);
    if (ids == rows_ || ids.empty()) {
        // Same rows in the same order, or nothing to add: the order stays.
    } else if (rows_.empty()) {
        set_rows(ids, std::is_sorted(ids.begin(), ids.end(), by_key));
    } else {
        std::vector<std::uint32_t> added;
        for (std::uint32_t id : ids)
            if (!in_rows_[id]) added.push_back(id);
        // Sorted rows that gain nothing stay as they are, whatever the column's order. Unsorted
        // rows are sorted even without additions: rows b, a joined with a, b become a, b.
        if (!(rows_sorted_ && added.empty())) {
            std::vector<std::uint32_t> all = rows_;
            if (rows_sorted_) {
                // Only the new ids need a full sort: rows a, c, e with d, b added are merged with
                // b, d into a, b, c, d, e.
                std::sort(added.begin(), added.end(), by_key);
                const auto middle = static_cast<std::ptrdiff_t>(all.size());
                all.insert(all.end(), added.begin(), added.end());
                std::inplace_merge(all.begin(), all.begin() + middle, all.end(), by_key);
            } else {
                all.insert(all.end(), added.begin(), added.end());
                std::sort(all.begin(), all.end(), by_key);
            }
            set_rows(std::move(all), true);
        }
    }
    columns_.push_back({column.name(), std::move(ids), column.shared_cells()});
}

// A change of rows makes a new object instead of editing the old one, so columns read earlier keep
// the keys they were given.
std::shared_ptr<const ColumnKeys> SequenceTable::row_keys() const {
    if (!row_keys_cache_) {
        ColumnKeys keys;
        keys.levels = levels_;
        keys.keys.reserve(rows_.size());
        for (std::uint32_t id : rows_) keys.keys.push_back(key_of_id_[id]);
        row_keys_cache_ = std::make_shared<const ColumnKeys>(std::move(keys));
    }
    return row_keys_cache_;
}

// The inverse of rows_: for rows {2, 0, 1} the positions of ids 0, 1, 2 are 1, 2, 0.
const std::vector<std::uint32_t>& SequenceTable::position_of_id() const {
    if (!position_valid_) {
        position_cache_.assign(key_of_id_.size(), kNoRow);
        for (std::size_t i = 0; i < rows_.size(); ++i) position_cache_[rows_[i]] = static_cast<std::uint32_t>(i);
        position_valid_ = true;
    }
    return position_cache_;
}

SequenceColumn SequenceTable::column(std::string_view name) const {
    const auto index = index_of(name);
    require(index >= 0, "no such column in the table");
    const Column& col = columns_[static_cast<std::size_t>(index)];
    // With ids equal to the rows, the stored cell list is shared as it is.
    if (col.ids == rows_) return SequenceColumn(col.name, row_keys(), col.cells);
    const auto& position = position_of_id();
    std::vector<Cell> cells(rows_.size());
    // Rows the column does not mention keep their empty cell: ids {2, 0} on rows {0, 1, 2} fill
    // places 2 and 0 and leave 1 empty.
    for (std::size_t i = 0; i < col.ids.size(); ++i) cells[position[col.ids[i]]] = (*col.cells)[i];
    return SequenceColumn(col.name, row_keys(), std::make_shared<const std::vector<Cell>>(std::move(cells)));
}

// The rows stay, including those that only this column filled.
void SequenceTable::remove_column(std::string_view name) {
    const auto index = index_of(name);
    require(index >= 0, "no such column in the table");
    columns_.erase(columns_.begin() + index);
}

}  // namespace seqloom
