/*
 * Checks how two lists of extents combine under broadcasting, through both the call that returns a
 * new list and the one that writes into a list supplied by the caller. The first is tested from a
 * table of printed results and refusals, the second by reusing one output for results of different
 * lengths.
 */
#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "graph/graph.hpp"
#include "support/rule_outcome.hpp"

namespace {

using graph::testing::refused;

std::string broadcast_outcome(const std::vector<std::uint32_t>& left,
                              const std::vector<std::uint32_t>& right) {
  const auto result = graph::broadcast(left, right);
  if (!result) {
    return graph::to_string(result.error());
  }
  return graph::to_string(graph::TensorShape(*result));
}

}  // namespace

TEST_CASE("broadcast aligns right, stretches 1s and refuses any other mismatch") {
  struct Case {
    std::vector<std::uint32_t> left, right;
    std::string expected;
  };
  // Extents are paired from the right. For {2, 1, 4} and {3, 1}, 4 meets 1 and gives 4, 1 meets 3
  // and gives 3, and 2 has no partner and stays. A refusal names the left extent first, so {2}
  // with {3} and {3} with {2} read differently.
  const std::vector<Case> cases = {
      {{}, {}, "TensorShape([])"},
      {{5}, {}, "TensorShape([5])"},
      {{2, 1, 4}, {3, 1}, "TensorShape([2, 3, 4])"},
      {{3, 1}, {2, 1, 4}, "TensorShape([2, 3, 4])"},
      {{7, 7}, {7, 7}, "TensorShape([7, 7])"},
      // 0 against 1 gives 0, explicit or implied: no elements from nowhere.
      {{0}, {1}, "TensorShape([0])"},
      {{1}, {0}, "TensorShape([0])"},
      {{0}, {}, "TensorShape([0])"},
      {{0}, {0}, "TensorShape([0])"},
      {{0}, {2}, refused("dimensions 0 and 2 cannot be broadcast")},
      {{2}, {3}, refused("dimensions 2 and 3 cannot be broadcast")},
      {{3}, {2}, refused("dimensions 3 and 2 cannot be broadcast")},
      // The first failing axis from the outermost decides the message.
      {{4, 2}, {3, 3}, refused("dimensions 4 and 3 cannot be broadcast")},
      // Leading axes of the longer list never fail; the aligned ones may.
      {{2, 3}, {5, 2, 4}, refused("dimensions 3 and 4 cannot be broadcast")},
      {{5, 2, 3}, {2, 4}, refused("dimensions 3 and 4 cannot be broadcast")},
      {{4294967295}, {1}, "TensorShape([4294967295])"},
      {{1, 1, 1, 1, 1, 1, 1, 9}, {3, 1}, "TensorShape([1, 1, 1, 1, 1, 1, 3, 9])"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.expected);
    CHECK(broadcast_outcome(c.left, c.right) == c.expected);
  }
}

TEST_CASE("broadcast_into writes over whatever the output held") {
  // Starts longer than the first result, so leftover 9s would show if the output were not
  // shortened to two axes.
  graph::Dimensions output{9, 9, 9, 9, 9, 9, 9, 9};  // on the heap
  const std::vector<std::uint32_t> left = {2, 1};
  const std::vector<std::uint32_t> right = {4};
  REQUIRE(graph::broadcast_into(left, right, output));
  CHECK(output == graph::Dimensions{2, 4});
  // Eight axes again, so the same output must now grow from two.
  const std::vector<std::uint32_t> long_left = {1, 1, 1, 1, 1, 1, 1, 3};
  REQUIRE(graph::broadcast_into(long_left, std::vector<std::uint32_t>{3}, output));
  CHECK(output == graph::Dimensions{1, 1, 1, 1, 1, 1, 1, 3});
  const auto refusal = graph::broadcast_into(long_left, std::vector<std::uint32_t>{2}, output);
  // REQUIRE_FALSE ends the test if the call succeeded, as there would then be no error to read
  // below. What the output holds after a refusal is not checked.
  REQUIRE_FALSE(refusal);
  CHECK(graph::to_string(refusal.error()) == refused("dimensions 3 and 2 cannot be broadcast"));
}
