#pragma once
// Storage for large byte buffers (a whole file, a concatenated row) taken
// straight from the system in huge pages where the kernel allows it.
//
// Fresh memory costs a page fault per 4 KiB page; on virtual machines that
// cost dominates reading a file into memory or copying a data set once.
// Huge pages take one fault per 2 MiB instead.

#include <cstddef>
#include <memory>

namespace seqloom {

// `size` writable bytes, committed up front (meant for buffers that are filled
// whole), released when the last owner goes. Small sizes come from the
// ordinary heap. Throws std::bad_alloc.
std::shared_ptr<char[]> large_buffer(std::size_t size);

// The size from which large_buffer maps memory of its own.
inline constexpr std::size_t kLargeBufferFrom = std::size_t{2} << 20;

}  // namespace seqloom
