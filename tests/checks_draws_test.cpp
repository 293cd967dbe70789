/*
 * Tests the two random draws that batch shapes are built from, using fixed seeds so that each run
 * sees the same values. One test looks at single extents alone. The others take whole batch
 * triples, first by replaying their draws on a copied generator, then by testing how the three
 * axis lists relate, whatever the order of the draws.
 */
#include <doctest/doctest.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>

#include "graph/tests/broadcast_batch.hpp"
#include "graph/tests/dimension.hpp"
#include "graph/tests/random_source.hpp"

namespace {

using graph::tests::BatchTriple;
using graph::tests::RandomSource;

TEST_CASE("dimension draws 1 to 128 and reaches both ends") {
  auto random = RandomSource::from_seed(11);
  std::set<std::uint32_t> drawn;
  for (int draw = 0; draw < 5000; ++draw) {
    drawn.insert(graph::tests::dimension(random));
  }
  // The set is sorted, so its first and last elements are the smallest and largest draws. With
  // ends 1 and 128, a size of 128 means that every integer between them came up.
  CHECK(*drawn.begin() == 1);
  CHECK(*drawn.rbegin() == 128);
  CHECK(drawn.size() == 128);
}

// broadcast_batch's draws made one by one, in the documented order, on a
// copy of the generator.
BatchTriple replayed_batch(RandomSource& random) {
  BatchTriple batch;
  const std::uint64_t rank = random.uniform_count(0, 4);
  for (std::uint64_t axis = 0; axis < rank; ++axis) {
    const std::uint32_t extent = random.uniform_u32(1, 128);
    const std::uint8_t pairing = random.uniform_u8(0, 3);
    const std::pair<std::uint32_t, std::uint32_t> pairs[] = {
        {extent, extent}, {1, extent}, {extent, 1}};
    batch.left.push_back(pairs[pairing].first);
    batch.right.push_back(pairs[pairing].second);
    batch.output.push_back(extent);
  }
  return batch;
}

TEST_CASE("broadcast_batch draws the rank, then per axis an extent and a pairing") {
  auto random = RandomSource::from_seed(0x6A656D6D);
  std::set<std::size_t> ranks;
  for (int draw = 0; draw < 500; ++draw) {
    // The copy has to be taken before the call below advances the generator, so that both start
    // from the same state.
    RandomSource replay = random;
    const BatchTriple batch = graph::tests::broadcast_batch(random);
    CHECK(batch == replayed_batch(replay));
    // Same draws: the two generators carry on alike, so rank 0 took one
    // draw and rank 4 took nine.
    REQUIRE(random == replay);
    ranks.insert(batch.output.size());
  }
  CHECK(ranks == std::set<std::size_t>{0, 1, 2, 3, 4});
}

TEST_CASE("every batch axis pairs its extent as (e, e), (1, e) or (e, 1)") {
  auto random = RandomSource::from_seed(0x6174746E);
  std::set<std::pair<bool, bool>> pairings;  // which side was stretched from 1
  for (int draw = 0; draw < 500; ++draw) {
    const BatchTriple batch = graph::tests::broadcast_batch(random);
    // Both lengths are required before the loop, which indexes all three lists by the output's
    // rank.
    REQUIRE(batch.left.size() == batch.output.size());
    REQUIRE(batch.right.size() == batch.output.size());
    for (std::size_t axis = 0; axis < batch.output.size(); ++axis) {
      const std::uint32_t extent = batch.output[axis];
      const std::uint32_t left = batch.left[axis];
      const std::uint32_t right = batch.right[axis];
      CAPTURE(extent);
      CHECK((extent >= 1 && extent <= 128));
      CHECK(((left == extent && right == extent) || (left == 1 && right == extent) ||
             (left == extent && right == 1)));
      // With an extent of 1 the pairings all collapse to (1, 1), which would insert {true, true}
      // and break the comparison with the three expected kinds.
      if (extent > 1) {
        pairings.insert({left == 1, right == 1});
      }
    }
  }
  const std::set<std::pair<bool, bool>> all = {{false, false}, {true, false}, {false, true}};
  CHECK(pairings == all);
}

}  // namespace
