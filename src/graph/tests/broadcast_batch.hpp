#pragma once

// tests::broadcast_batch: draws the batch axes of two operands that
// broadcast together, and the batch axes of their broadcast result.
//
// Each axis starts from one extent e drawn by tests::dimension and gives the
// operands one of three pairings: (e, e), (1, e) or (e, 1). The result axis
// is e in every pairing. The caller thus knows the broadcast result without
// computing a broadcast, which keeps the expectation of a check independent
// of the broadcasting rule under test.
//
// Draws, in this order: uniform_count(0, 4) for the number of axes, then per
// axis from the outermost a dimension draw and uniform_u8(0, 3) for the
// pairing. The order is part of what fixes the cases that a seed produces.
//
// Example:
//
//   auto random = graph::tests::RandomSource::from_seed(7);
//   graph::tests::BatchTriple batch = graph::tests::broadcast_batch(random);
//   // e.g. left [1, 5], right [3, 5], output [3, 5]

#include <cstdint>
#include <vector>

#include "graph/tests/random_source.hpp"

namespace graph::tests {

// Three lists of the same length: the batch axes of the first operand, of
// the second operand, and of the result of broadcasting the two.
struct BatchTriple {
  std::vector<std::uint32_t> left;
  std::vector<std::uint32_t> right;
  std::vector<std::uint32_t> output;

  friend bool operator==(const BatchTriple&, const BatchTriple&) = default;
};

// Draws 0 to 4 batch axes; see the top of this file.
BatchTriple broadcast_batch(RandomSource& random);

}  // namespace graph::tests
