#pragma once

// RepeatRequest: what a caller asks of a repeat loop (FrontDoors::repeat).
//
//   count      how many times the body runs; at least 1
//   carried    the values the first iteration gets, each later one the
//              previous iteration's yields; at least one. The repeat's
//              results are the carried values after the last iteration.
//   invariant  values every iteration sees unchanged
//   iterated   value sequences of the graph, of which iteration i sees
//              entry i; each needs at least `count` entries
//
// The body's arguments stand for, in this order, each carried value, each
// invariant value, and one entry of each iterated sequence.

#include <cstdint>
#include <vector>

#include "graph/vocabulary/ids.hpp"

namespace graph {

struct RepeatRequest {
  std::uint32_t count = 0;
  std::vector<ValueId> carried{};
  std::vector<ValueId> invariant{};
  std::vector<ValueSequenceId> iterated{};

  friend bool operator==(const RepeatRequest&, const RepeatRequest&) = default;
};

}  // namespace graph
