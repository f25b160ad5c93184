#include "library/operators/cell_block.hpp"

#include <mutex>
#include <vector>

#include "core/large_buffer.hpp"

namespace seqloom {

namespace {

// Blocks below this size come straight from the allocator, which serves them well.
constexpr std::size_t kPooledFrom = 64 * 1024;
constexpr std::size_t kPageSize = 4096;
// Released blocks kept for reuse, at most this many and this many bytes.
constexpr std::size_t kMaxKept = 8;
constexpr std::size_t kMaxKeptBytes = 64u << 20;

class BlockPool {
public:
    std::shared_ptr<char[]> acquire(std::size_t size) {
        const std::size_t capacity = (size + kPageSize - 1) / kPageSize * kPageSize;
        std::shared_ptr<char[]> storage = take(capacity);
        // New blocks come in huge pages: a joined export keeps every block,
        // and a fault per 4 KiB of them cost more than writing the cells.
        if (!storage) storage = block_buffer(capacity);
        char* data = storage.get();
        return std::shared_ptr<char[]>(data, Release{this, std::move(storage), capacity});
    }

private:
    struct Kept {
        std::shared_ptr<char[]> storage;
        std::size_t capacity;
    };
    struct Release {
        BlockPool* pool;
        std::shared_ptr<char[]> storage;
        std::size_t capacity;
        void operator()(char*) { pool->give_back(std::move(storage), capacity); }
    };

    // The smallest kept block that fits without wasting more than a quarter.
    std::shared_ptr<char[]> take(std::size_t capacity) {
        std::lock_guard lock(mutex_);
        std::size_t best = kept_.size();
        for (std::size_t i = 0; i < kept_.size(); ++i) {
            const std::size_t c = kept_[i].capacity;
            if (c >= capacity && c <= capacity + capacity / 4 && (best == kept_.size() || c < kept_[best].capacity))
                best = i;
        }
        if (best == kept_.size()) return nullptr;
        std::shared_ptr<char[]> storage = std::move(kept_[best].storage);
        kept_bytes_ -= kept_[best].capacity;
        kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(best));
        return storage;
    }

    void give_back(std::shared_ptr<char[]> storage, std::size_t capacity) {
        std::lock_guard lock(mutex_);
        if (kept_.size() < kMaxKept && kept_bytes_ + capacity <= kMaxKeptBytes) {
            kept_.push_back({std::move(storage), capacity});
            kept_bytes_ += capacity;
        }
        // Otherwise the storage goes with this call.
    }

    std::mutex mutex_;
    std::vector<Kept> kept_;
    std::size_t kept_bytes_ = 0;
};

// Never destroyed: cells may be released during static destruction.
BlockPool& pool() {
    static BlockPool* const instance = new BlockPool;
    return *instance;
}

}  // namespace

std::shared_ptr<char[]> acquire_cell_storage(std::size_t size) {
    if (size == 0) return nullptr;
    if (size < kPooledFrom) return std::make_shared_for_overwrite<char[]>(size);
    return pool().acquire(size);
}

}  // namespace seqloom
