#pragma once

// Heap accounting for the benchmarks: how many allocations a piece of code
// makes and how far it raises the peak of live heap bytes.
//
// The benchmark executable replaces the global operator new and delete (in
// heap_tracking.cpp) so that every allocation of the library, of the floor
// and of the standard library passes through these counters. The library
// itself never does this; only the benchmark binary links the replacement.
//
// Example:
//
//   const bench::HeapMark mark = bench::heap_mark();
//   build_something();
//   const bench::HeapUse use = bench::heap_use_since(mark);
//   use.allocations;   // operator new calls since the mark
//   use.peak_bytes;    // highest live bytes above the mark's level

#include <cstdint>

namespace bench {

// Where the counters stood at some moment.
struct HeapMark {
  std::uint64_t allocations = 0;
  std::uint64_t live_bytes = 0;
};

// What happened since a mark.
struct HeapUse {
  std::uint64_t allocations = 0;
  // The highest number of live bytes reached since the mark, less the live
  // bytes at the mark: what the measured code needed at its worst moment.
  std::uint64_t peak_bytes = 0;
};

// Takes a mark and restarts peak tracking from the current level.
[[nodiscard]] HeapMark heap_mark() noexcept;

// The allocations and the peak growth since `mark`.
[[nodiscard]] HeapUse heap_use_since(const HeapMark& mark) noexcept;

}  // namespace bench
