/*
 * Routes the replaced global operator new and delete through one allocate and release pair that
 * share a single set of counters. A test arms a failure with fail_allocation, runs the code under
 * test, then calls stop_failing to disarm it and learn whether it was thrown. The live and made
 * counts run independently of that: arming, pausing and stopping leave them alone.
 */
#include "allocation/failing_allocator.hpp"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace graph::testing {

namespace {

struct Counters {
  std::uint64_t fail_at = 0;  // 0: no failure pending
  std::uint64_t seen = 0;     // allocations counted since fail_allocation
  // Stays set after the throw until the next fail_allocation clears it, so stop_failing can still
  // report it.
  bool hit = false;
  // A count rather than a flag, so with nested PauseFailures objects counting resumes once the
  // last is destroyed.
  int paused = 0;
  std::int64_t live = 0;
  std::uint64_t made = 0;
};

// The replaced operator new runs before main and after it, so this is
// constant-initialised rather than built on first use.
constinit Counters counters{};

void* allocate(std::size_t size, std::size_t alignment) {
  // seen advances only while a failure is pending and nothing is paused. After fail_allocation(3)
  // it goes 1, 2, 3 and the third call throws.
  if (counters.fail_at != 0 && counters.paused == 0 && ++counters.seen == counters.fail_at) {
    // Disarmed before the throw, so allocations made while the exception is handled can succeed.
    counters.fail_at = 0;
    counters.hit = true;
    throw std::bad_alloc();
  }
  // malloc(0) may return null, which would be taken for exhaustion below.
  const std::size_t bytes = size == 0 ? 1 : size;
  void* block = nullptr;
  if (alignment <= alignof(std::max_align_t)) {
    block = std::malloc(bytes);
  } else {
    // The size is rounded up to a multiple of the alignment: 40 bytes at alignment 32 become (40 +
    // 31) / 32 * 32 = 64.
    block = std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
  }
  if (block == nullptr) {
    throw std::bad_alloc();
  }
  ++counters.live;
  ++counters.made;
  return block;
}

void release(void* block) noexcept {
  if (block != nullptr) {
    --counters.live;
    // free takes blocks from both malloc and aligned_alloc, so the delete forms can ignore size
    // and alignment.
    std::free(block);
  }
}

}  // namespace

void fail_allocation(std::uint64_t number) noexcept {
  counters.fail_at = number;
  counters.seen = 0;
  counters.hit = false;
}

bool stop_failing() noexcept {
  counters.fail_at = 0;
  return counters.hit;
}

std::int64_t live_allocations() noexcept { return counters.live; }

std::uint64_t allocations_made() noexcept { return counters.made; }

PauseFailures::PauseFailures() noexcept { ++counters.paused; }

PauseFailures::~PauseFailures() { --counters.paused; }

}  // namespace graph::testing

// The replaceable allocation functions. The nothrow forms of the standard
// library call these and turn the exception into null.
void* operator new(std::size_t size) { return graph::testing::allocate(size, 0); }
void* operator new[](std::size_t size) { return graph::testing::allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return graph::testing::allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return graph::testing::allocate(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* block) noexcept { graph::testing::release(block); }
void operator delete[](void* block) noexcept { graph::testing::release(block); }
void operator delete(void* block, std::size_t /*size*/) noexcept { graph::testing::release(block); }
void operator delete[](void* block, std::size_t /*size*/) noexcept {
  graph::testing::release(block);
}
void operator delete(void* block, std::align_val_t /*alignment*/) noexcept {
  graph::testing::release(block);
}
void operator delete[](void* block, std::align_val_t /*alignment*/) noexcept {
  graph::testing::release(block);
}
void operator delete(void* block, std::size_t /*size*/, std::align_val_t /*alignment*/) noexcept {
  graph::testing::release(block);
}
void operator delete[](void* block, std::size_t /*size*/, std::align_val_t /*alignment*/) noexcept {
  graph::testing::release(block);
}
// The catch is needed because the function is noexcept: an escaping bad_alloc would end the
// program.
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  try {
    return graph::testing::allocate(size, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  try {
    return graph::testing::allocate(size, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* block, const std::nothrow_t& /*tag*/) noexcept {
  graph::testing::release(block);
}
void operator delete[](void* block, const std::nothrow_t& /*tag*/) noexcept {
  graph::testing::release(block);
}
