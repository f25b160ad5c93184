#include "core/large_buffer.hpp"

#include <sys/mman.h>

#include <new>

namespace seqloom {

namespace {
#ifdef MADV_POPULATE_WRITE
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23;  // Linux 5.14 and later
#endif
}  // namespace

std::shared_ptr<char[]> large_buffer(std::size_t size) {
    if (size < kLargeBufferFrom) return std::make_shared_for_overwrite<char[]>(size);
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    // Advice only: where huge pages are off, the buffer is ordinary memory.
    ::madvise(p, size, MADV_HUGEPAGE);
    // Committed in one call rather than a fault at a time while it is filled;
    // kernels without the call fault it in as it is written.
    ::madvise(p, size, kPopulateWrite);
    return std::shared_ptr<char[]>(static_cast<char*>(p), [size](char* q) { ::munmap(q, size); });
}

}  // namespace seqloom
