#pragma once
// Storage for large byte buffers (whole files, concatenated rows) taken
// straight from the system in huge pages where the kernel allows it.
//
// Fresh memory costs a page fault per 4 KiB page, and on virtual machines a
// fault is expensive: reading a data set into memory can cost more in faults
// than in copying. Huge pages take one fault per 2 MiB instead.

#include <cstddef>
#include <memory>

namespace seqloom {

// `size` writable bytes, committed up front (meant for buffers that are filled
// whole), released when the last owner goes. Sizes below kLargeBufferFrom come
// from the ordinary heap. Throws std::bad_alloc.
std::shared_ptr<char[]> large_buffer(std::size_t size);

// `size` writable bytes for a buffer that is filled whole and then kept as
// long as its data is in use (the text of a file being read). Small buffers
// are cut one after another from shared huge-page chunks, so that many small
// files cost few faults. When the last buffer cut from a chunk is gone, the
// chunk is kept for reuse (a couple of them at most) or returned to the
// system. Thread-safe. Throws std::bad_alloc.
std::shared_ptr<char[]> text_buffer(std::size_t size);

// The same for blocks of sequence cells, cut from smaller chunks.
std::shared_ptr<char[]> block_buffer(std::size_t size);

inline constexpr std::size_t kLargeBufferFrom = std::size_t{2} << 20;

}  // namespace seqloom
