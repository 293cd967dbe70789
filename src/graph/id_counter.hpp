#pragma once

// The guarded hand-out behind every identifier counter of a graph.
//
// A counter holds the number that the next identifier of its kind will
// carry. Handing one out returns that number and adds one; the addition never
// wraps, so the largest identifier ever issued is 4294967294 and none is
// issued twice.

#include <cstdint>

namespace graph {

// Returns `counter` and advances it by one; at 4294967295 it throws
// InvariantFailure("attempt to add with overflow") and leaves it unchanged.
std::uint32_t take_next(std::uint32_t& counter);

// Throws InvariantFailure("attempt to add with overflow") unless `counter`
// can hand out `count` more identifiers. Changes nothing.
void require_room(std::uint32_t counter, std::uint64_t count);

}  // namespace graph
