#pragma once
// Values made for a column's cells on one thread (the one that parsed them,
// say) and taken on another, found by the cells themselves.

#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/sequence_column.hpp"

namespace seqloom {

// Safe from several threads at once. A value is only given back for the very
// cells it was put for: its entry keeps a weak pointer to them, whose owner no
// cells made later at the same address can share.
template <typename T>
class ByCells {
public:
    void put(const SequenceColumn& column, T value) {
        const std::shared_ptr<const std::vector<Cell>>& cells = column.shared_cells();
        const std::lock_guard lock(mutex_);
        table_.insert_or_assign(cells.get(), Entry{cells, std::move(value)});
    }

    // The value put for these cells, taken out; none when there is none.
    std::optional<T> take(const SequenceColumn& column) {
        const std::shared_ptr<const std::vector<Cell>>& cells = column.shared_cells();
        typename Table::node_type node;
        {
            const std::lock_guard lock(mutex_);
            const auto it = table_.find(cells.get());
            if (it == table_.end()) return std::nullopt;
            node = table_.extract(it);
        }
        Entry& entry = node.mapped();
        if (entry.cells.owner_before(cells) || cells.owner_before(entry.cells)) return std::nullopt;
        return std::move(entry.value);
    }

private:
    struct Entry {
        std::weak_ptr<const std::vector<Cell>> cells;
        T value;
    };
    using Table = std::unordered_map<const void*, Entry>;

    std::mutex mutex_;
    Table table_;
};

}  // namespace seqloom
