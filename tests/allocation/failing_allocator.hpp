#pragma once

// A replacement of the global operator new and delete, for the allocation
// failure tests only: it counts the allocations that are live, and can be
// told to throw std::bad_alloc at the Nth allocation from now. Linking
// failing_allocator.cpp into a test executable installs it there; nothing
// else in the project uses it.
//
// Example:
//
//   graph::testing::fail_allocation(3);   // the third allocation from now throws
//   try { g.host_input("x", {1, 2, 3, 4, 5, 6, 7}); } catch (const std::bad_alloc&) {}
//   bool hit = graph::testing::stop_failing();   // whether the third one came

#include <cstdint>
#include <new>

namespace graph::testing {

// Throws std::bad_alloc at the `number`th allocation from now (1: the next
// one), then allocates normally again. Allocations made while a
// PauseFailures is alive are not counted.
void fail_allocation(std::uint64_t number) noexcept;

// Stops a pending failure; returns whether the failure was thrown.
bool stop_failing() noexcept;

// Allocations not yet freed, and allocations ever made, by operator new.
[[nodiscard]] std::int64_t live_allocations() noexcept;
[[nodiscard]] std::uint64_t allocations_made() noexcept;

// Whether this replacement sees the program's allocations: not under a tool
// that puts an operator new of its own in its place (valgrind's memcheck),
// where a test that expects some allocations to be counted must not count.
// Inline, so that the probe calls operator new as the library does, from
// outside the file that defines the replacement (valgrind redirects those
// calls; a call inside that file may reach the replacement directly).
[[nodiscard]] inline bool allocations_counted() noexcept {
  const std::uint64_t before = allocations_made();
  void* volatile probe = ::operator new(1, std::nothrow);
  ::operator delete(probe);
  return allocations_made() != before;
}

// While alive, allocations neither count towards nor trigger a pending
// failure: for the test's own bookkeeping between the calls under test.
class PauseFailures {
 public:
  PauseFailures() noexcept;
  ~PauseFailures();
  PauseFailures(const PauseFailures&) = delete;
  PauseFailures& operator=(const PauseFailures&) = delete;
};

}  // namespace graph::testing
