#include "graph/tests/random_source.hpp"

#include <doctest/doctest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "graph/vocabulary/invariant_failure.hpp"

namespace {

using graph::tests::RandomSource;

constexpr std::uint64_t known_seed = 42;

// Reference values for seed 42, computed outside this code base from a
// separate implementation of the engine (checked against the standard's
// 10000th output of std::mt19937_64, 9981545732273789042) and of the
// mappings described in random_source.hpp. The draws run in this order on
// one generator.
TEST_CASE("RandomSource gives the reference draws for a known seed") {
  auto random = RandomSource::from_seed(known_seed);
  std::vector<std::uint32_t> extents;
  for (int draw = 0; draw < 5; ++draw) {
    extents.push_back(random.uniform_u32(1, 128));
  }
  CHECK(extents == std::vector<std::uint32_t>{87, 41, 11, 79, 86});

  std::vector<std::uint64_t> counts;
  for (int draw = 0; draw < 5; ++draw) {
    counts.push_back(random.uniform_count(0, 4));
  }
  CHECK(counts == std::vector<std::uint64_t>{3, 1, 4, 0, 2});

  std::vector<int> choices;
  for (int draw = 0; draw < 5; ++draw) {
    choices.push_back(random.uniform_u8(0, 3));
  }
  CHECK(choices == std::vector<int>{1, 0, 0, 1, 0});

  std::vector<bool> coins;
  for (int draw = 0; draw < 5; ++draw) {
    coins.push_back(random.coin());
  }
  CHECK(coins == std::vector<bool>{true, true, false, false, false});

  // k / 2^24 exactly.
  CHECK(random.unit_float() == 12542690 * 0x1.0p-24F);
  CHECK(random.unit_float() == 2505148 * 0x1.0p-24F);
  CHECK(random.unit_float() == 7134593 * 0x1.0p-24F);

  // A span of 2^63 + 1 rejects almost half of the engine's outputs; these
  // three draws rejected 3, 1 and 1 outputs before accepting one.
  constexpr std::uint64_t half = std::uint64_t{1} << 63U;
  CHECK(random.uniform_count(0, half) == 556377665460072744U);
  CHECK(random.uniform_count(0, half) == 5036308376337980821U);
  CHECK(random.uniform_count(0, half) == 4522505383492051750U);

  // Full ranges pass the engine's bits through.
  CHECK(random.uniform_u32(0, std::numeric_limits<std::uint32_t>::max()) == 1368664151U);
  CHECK(random.uniform_u32(0, std::numeric_limits<std::uint32_t>::max()) == 359679498U);
  CHECK(random.uniform_count(0, std::numeric_limits<std::uint64_t>::max()) ==
        14837314206658177788U);
  CHECK(random.uniform_count(0, std::numeric_limits<std::uint64_t>::max()) == 802755865932238316U);
}

// One mixed sequence of every kind of draw, rendered as text.
std::string mixed_draws(RandomSource& random) {
  std::string text;
  for (int round = 0; round < 200; ++round) {
    text += std::to_string(random.uniform_u32(1, 128)) + ' ';
    text += std::to_string(random.uniform_count(0, 4)) + ' ';
    text += std::to_string(random.uniform_u8(0, 3)) + ' ';
    text += random.coin() ? "T " : "F ";
    text += std::to_string(random.unit_float()) + '\n';
  }
  return text;
}

TEST_CASE("one seed gives one sequence and another seed another") {
  auto first = RandomSource::from_seed(0x6174746E);
  auto second = RandomSource::from_seed(0x6174746E);
  auto other = RandomSource::from_seed(0x6174746F);
  const std::string drawn = mixed_draws(first);
  CHECK(mixed_draws(second) == drawn);
  CHECK(first == second);
  CHECK(mixed_draws(other) != drawn);

  // A copy carries on exactly as the original does.
  RandomSource copy = first;
  CHECK(mixed_draws(copy) == mixed_draws(first));
}

TEST_CASE("draws stay within their bounds and reach both ends") {
  auto random = RandomSource::from_seed(7);
  std::set<std::uint32_t> extents;
  std::set<int> choices;
  std::set<std::uint64_t> counts;
  float largest = 0;
  for (int draw = 0; draw < 20000; ++draw) {
    extents.insert(random.uniform_u32(1, 128));
    choices.insert(random.uniform_u8(0, 3));
    counts.insert(random.uniform_count(0, 4));
    const float unit = random.unit_float();
    REQUIRE(unit >= 0.0F);
    REQUIRE(unit < 1.0F);
    largest = unit > largest ? unit : largest;
  }
  // Every value of each range occurs, and nothing outside it.
  CHECK(extents.size() == 128);
  CHECK(*extents.begin() == 1);
  CHECK(*extents.rbegin() == 128);
  CHECK(choices == std::set<int>{0, 1, 2});
  CHECK(counts == std::set<std::uint64_t>{0, 1, 2, 3, 4});
  CHECK(largest > 0.999F);
}

TEST_CASE("a range of one value returns it and still advances the generator") {
  auto random = RandomSource::from_seed(3);
  auto reference = RandomSource::from_seed(3);
  CHECK(random.uniform_u32(9, 9) == 9);
  CHECK(random.uniform_count(5, 5) == 5);
  CHECK(random.uniform_u8(2, 3) == 2);
  reference.coin();
  reference.coin();
  reference.coin();
  CHECK(random == reference);
}

TEST_CASE("an empty range is an invariant failure") {
  auto random = RandomSource::from_seed(1);
  CHECK_THROWS_WITH_AS(random.uniform_u32(5, 4),
                       "uniform_u32 asked for an empty range: low 5, high 4",
                       graph::InvariantFailure);
  CHECK_THROWS_WITH_AS(random.uniform_count(1, 0),
                       "uniform_count asked for an empty range: low 1, high 0",
                       graph::InvariantFailure);
  CHECK_THROWS_WITH_AS(random.uniform_u8(3, 3), "uniform_u8 asked for an empty range: low 3, end 3",
                       graph::InvariantFailure);
  CHECK_THROWS_WITH_AS(random.uniform_u8(4, 3), "uniform_u8 asked for an empty range: low 4, end 3",
                       graph::InvariantFailure);
  // A refused draw consumes nothing.
  CHECK(random == RandomSource::from_seed(1));
}

}  // namespace
