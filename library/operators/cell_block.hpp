#pragma once
// New cells cut from one allocation: an operator that rewrites most cells of
// a column allocates once per column instead of once per cell. The block lives
// as long as any of its cells.
//
// Large blocks are recycled: a stream frees one column's block while the next
// column asks for a block of about the same size, and handing the memory back
// to the system in between would cost a page fault per 4 KiB on every column.

#include <cstddef>
#include <memory>

#include "core/error.hpp"
#include "core/sequence_column.hpp"

namespace seqloom {

// Storage for `size` bytes; large requests may be served from released blocks.
std::shared_ptr<char[]> acquire_cell_storage(std::size_t size);

class CellBlock {
public:
    explicit CellBlock(std::size_t capacity) : storage_(acquire_cell_storage(capacity)), capacity_(capacity) {}

    // The next `size` bytes of the block, written by `fill(char*)`, as a cell.
    template <typename Fill>
    Cell add(std::size_t size, Fill&& fill) {
        if (size == 0) return Cell();
        require(size <= capacity_ - used_, "a cell block was sized too small for its cells");
        char* data = storage_.get() + used_;
        fill(data);
        used_ += size;
        return Cell::alias(storage_, data, size);
    }

private:
    std::shared_ptr<char[]> storage_;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
};

}  // namespace seqloom
