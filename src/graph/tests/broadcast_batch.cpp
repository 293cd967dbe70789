/*
 * Draws a rank, then extends all three shapes together axis by axis, so their lengths stay equal.
 */
#include "graph/tests/broadcast_batch.hpp"

#include <cstddef>

#include "graph/tests/dimension.hpp"

namespace graph::tests {

BatchTriple broadcast_batch(RandomSource& random) {
  const auto rank = static_cast<std::size_t>(random.uniform_count(0, 4));
  BatchTriple batch;
  batch.left.reserve(rank);
  batch.right.reserve(rank);
  batch.output.reserve(rank);
  for (std::size_t axis = 0; axis < rank; ++axis) {
    const std::uint32_t extent = dimension(random);
    const std::uint8_t pairing = random.uniform_u8(0, 3);
    // With extent 5, pairing 1 gives (1, 5) and 2 gives (5, 1); 0 and 3 both give (5, 5).
    batch.left.push_back(pairing == 1 ? 1 : extent);
    batch.right.push_back(pairing == 2 ? 1 : extent);
    batch.output.push_back(extent);
  }
  return batch;
}

}  // namespace graph::tests
