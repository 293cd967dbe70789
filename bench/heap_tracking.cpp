#include "heap_tracking.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>

// Replacement of the global allocation functions for the benchmark binary.
// Each block carries a header that records its size, so that unsized
// deletes still lower the live byte count. The counters are plain: the
// benchmarks run on one thread.

namespace {

struct Counters {
  std::uint64_t allocations = 0;
  std::uint64_t live_bytes = 0;
  std::uint64_t peak_bytes = 0;
};

// The one piece of process-wide state, as the replaced operators require.
Counters& counters() noexcept {
  static Counters instance;
  return instance;
}

// The header in front of every block: large enough to keep the block
// aligned for any type that plain new serves, and for over-aligned types it
// is the alignment itself.
constexpr std::size_t plain_header = alignof(std::max_align_t);

void note_allocation(std::size_t size) noexcept {
  Counters& c = counters();
  ++c.allocations;
  c.live_bytes += size;
  c.peak_bytes = std::max(c.peak_bytes, c.live_bytes);
}

void* allocate(std::size_t size, std::size_t alignment) {
  const std::size_t header = std::max(alignment, plain_header);
  void* raw = alignment > plain_header ? std::aligned_alloc(alignment, header + size)
                                       : std::malloc(header + size);
  if (raw == nullptr) {
    throw std::bad_alloc();
  }
  auto* bytes = static_cast<std::byte*>(raw);
  *reinterpret_cast<std::size_t*>(bytes + header - sizeof(std::size_t)) = size;
  note_allocation(size);
  return bytes + header;
}

void release(void* block, std::size_t alignment) noexcept {
  if (block == nullptr) {
    return;
  }
  const std::size_t header = std::max(alignment, plain_header);
  auto* bytes = static_cast<std::byte*>(block);
  const std::size_t size = *reinterpret_cast<std::size_t*>(bytes - sizeof(std::size_t));
  counters().live_bytes -= size;
  std::free(bytes - header);
}

}  // namespace

namespace bench {

HeapMark heap_mark() noexcept {
  Counters& c = counters();
  c.peak_bytes = c.live_bytes;
  return HeapMark{c.allocations, c.live_bytes};
}

HeapUse heap_use_since(const HeapMark& mark) noexcept {
  const Counters& c = counters();
  return HeapUse{c.allocations - mark.allocations,
                 c.peak_bytes > mark.live_bytes ? c.peak_bytes - mark.live_bytes : 0};
}

}  // namespace bench

void* operator new(std::size_t size) { return allocate(size, plain_header); }
void* operator new[](std::size_t size) { return allocate(size, plain_header); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size, plain_header);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size, plain_header);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void operator delete(void* block) noexcept { release(block, plain_header); }
void operator delete[](void* block) noexcept { release(block, plain_header); }
void operator delete(void* block, std::size_t) noexcept { release(block, plain_header); }
void operator delete[](void* block, std::size_t) noexcept { release(block, plain_header); }
void operator delete(void* block, std::align_val_t alignment) noexcept {
  release(block, static_cast<std::size_t>(alignment));
}
void operator delete[](void* block, std::align_val_t alignment) noexcept {
  release(block, static_cast<std::size_t>(alignment));
}
void operator delete(void* block, std::size_t, std::align_val_t alignment) noexcept {
  release(block, static_cast<std::size_t>(alignment));
}
void operator delete[](void* block, std::size_t, std::align_val_t alignment) noexcept {
  release(block, static_cast<std::size_t>(alignment));
}
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block, plain_header); }
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  release(block, plain_header);
}
