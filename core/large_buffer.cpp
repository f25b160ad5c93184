#include "core/large_buffer.hpp"

#include <sys/mman.h>

#include <mutex>
#include <new>
#include <vector>

namespace seqloom {

namespace {

#ifdef MADV_POPULATE_WRITE
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23;  // Linux 5.14 and later
#endif

std::shared_ptr<char[]> mapped(std::size_t size, bool populate) {
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    // Advice only: where huge pages are off, this is ordinary memory.
    ::madvise(p, size, MADV_HUGEPAGE);
    // Committed in one call rather than a fault at a time while it is filled;
    // kernels without the call fault it in as it is written.
    if (populate) ::madvise(p, size, kPopulateWrite);
    return std::shared_ptr<char[]>(static_cast<char*>(p), [size](char* q) { ::munmap(q, size); });
}

// Chunks that small buffers are cut from, in order. A chunk whose last
// buffer is gone is kept for the next one, up to `kept_limit` of them, and
// given back to the system beyond that: memory that was touched before costs
// no faults and no zeroing, so a stream reading one file after another runs
// in the same few chunks. Chunks are taken from the kept ones before any new
// one is mapped; what is kept stays with the process (at most 48 MiB for the
// two cutters below), and a chunk kept whole may count more resident memory
// than the partly filled one it replaces.
constexpr std::size_t kAlign = 64;

class ChunkCutter {
public:
    ChunkCutter(std::size_t chunk, std::size_t kept_limit) : chunk_size_(chunk), kept_limit_(kept_limit) {}

    std::shared_ptr<char[]> cut(std::size_t size) {
        const std::size_t taken = (size + kAlign - 1) / kAlign * kAlign;
        const std::lock_guard lock(mutex_);
        if (!chunk_ || chunk_size_ - used_ < taken) {
            // The old chunk may go back to the kept ones right here, when no
            // buffer cut from it is left; that takes only `kept_mutex_`.
            chunk_ = next_chunk();
            used_ = 0;
        }
        // A holder of its own per slice (keeping the chunk alive), so that
        // whoever holds a slice can tell whether anyone else does.
        std::shared_ptr<char[]> slice(chunk_.get() + used_, [chunk = chunk_](char*) {});
        used_ += taken;
        return slice;
    }

private:
    std::shared_ptr<char[]> next_chunk() {
        std::shared_ptr<char[]> mapping;
        {
            const std::lock_guard lock(kept_mutex_);
            if (!kept_.empty()) {
                mapping = std::move(kept_.back());
                kept_.pop_back();
            }
        }
        if (!mapping) mapping = mapped(chunk_size_, false);
        char* data = mapping.get();
        return std::shared_ptr<char[]>(data, [this, mapping = std::move(mapping)](char*) mutable {
            keep(std::move(mapping));
        });
    }

    // Called when the last buffer of a chunk goes, on whichever thread let it go.
    void keep(std::shared_ptr<char[]> mapping) {
        const std::lock_guard lock(kept_mutex_);
        if (kept_.size() < kept_limit_) kept_.push_back(std::move(mapping));
        // Otherwise the mapping is given back as this call returns.
    }

    const std::size_t chunk_size_;
    const std::size_t kept_limit_;
    std::mutex mutex_;
    std::shared_ptr<char[]> chunk_;
    std::size_t used_ = 0;
    std::mutex kept_mutex_;
    std::vector<std::shared_ptr<char[]>> kept_;
};

// Never destroyed: buffers may be released during static destruction.
// File texts come in 16 MiB chunks; blocks of cells in 4 MiB ones, so that
// the few blocks a stream has in use at a time do not hold much memory.
ChunkCutter& text_cutter() {
    static ChunkCutter* const instance = new ChunkCutter(std::size_t{16} << 20, 2);
    return *instance;
}

ChunkCutter& block_cutter() {
    static ChunkCutter* const instance = new ChunkCutter(std::size_t{4} << 20, 4);
    return *instance;
}

}  // namespace

std::shared_ptr<char[]> large_buffer(std::size_t size) {
    if (size < kLargeBufferFrom) return std::make_shared_for_overwrite<char[]>(size);
    return mapped(size, true);
}

namespace {

// Large buffers mapped on their own, small ones cut from `cutter`'s chunks.
std::shared_ptr<char[]> cut_or_mapped(ChunkCutter& cutter, std::size_t size) {
    if (size == 0) return std::make_shared_for_overwrite<char[]>(0);
    if (size >= kLargeBufferFrom) return mapped(size, true);
    return cutter.cut(size);
}

}  // namespace

std::shared_ptr<char[]> text_buffer(std::size_t size) { return cut_or_mapped(text_cutter(), size); }

std::shared_ptr<char[]> block_buffer(std::size_t size) { return cut_or_mapped(block_cutter(), size); }

}  // namespace seqloom
