#pragma once

// The guarded hand-out behind every identifier counter of a graph.
//
// A counter holds the number that the next identifier of its kind will
// carry. Handing one out returns that number and adds one; the addition never
// wraps, so the largest identifier ever issued is 4294967294 and none is
// issued twice.
//
// Both checks run on every append, so they are inline; only the throw is
// out of line.

#include <cstdint>
#include <limits>

namespace graph {

// Throws InvariantFailure("attempt to add with overflow").
[[noreturn]] void counter_overflow();

// Throws InvariantFailure("attempt to add with overflow") unless `counter`
// can hand out `count` more identifiers. Changes nothing.
inline void require_room(std::uint32_t counter, std::uint64_t count) {
  if (count > std::uint64_t{std::numeric_limits<std::uint32_t>::max()} - counter) {
    counter_overflow();
  }
}

// Returns `counter` and advances it by one; at 4294967295 it throws
// InvariantFailure("attempt to add with overflow") and leaves it unchanged.
inline std::uint32_t take_next(std::uint32_t& counter) {
  require_room(counter, 1);
  return counter++;
}

}  // namespace graph
