/*
 * Runs the shape rule of the view operation over a table of cases. Each row pairs input shapes and
 * a target shape with the exact text rule_outcome should give back, either a printed shape or the
 * refusal that refused() builds from a message. Because the whole message is compared, rows that
 * break two rules at once also fix which check comes first.
 */
#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "graph/graph.hpp"
#include "support/rule_outcome.hpp"

using graph::TensorShape;
using graph::ViewOptions;
using graph::op::OpKind;
using graph::testing::refused;
using graph::testing::rule_outcome;

TEST_CASE("a view keeps the element count and yields exactly its target") {
  struct Case {
    std::vector<TensorShape> inputs;
    TensorShape target;
    std::string expected;
  };
  // In the 65536 rows both counts are 2^32, as 65536 * 65536 = 65536 * 256 * 256. A 32-bit product
  // would wrap to 0 and wrongly match the target {0}. In the overflow rows, 4294967295 squared
  // still fits in 64 bits and the factor 2 exceeds them, even when a 0 follows.
  const std::vector<Case> cases = {
      {{{6}}, {2, 3}, "TensorShape([2, 3])"},
      {{{2, 3}}, {3, 2}, "TensorShape([3, 2])"},
      {{{2, 3, 4}}, {24}, "TensorShape([24])"},
      {{{1}}, {}, "TensorShape([])"},
      {{{}}, {1, 1, 1}, "TensorShape([1, 1, 1])"},
      // Counts compare as 64-bit numbers.
      {{{65536, 65536}}, {65536, 256, 256}, "TensorShape([65536, 256, 256])"},
      {{{65536, 65536}}, {0}, refused("view must preserve element count")},
      {{{6}}, {4}, refused("view must preserve element count")},
      // The count check runs before the nonzero check.
      {{{4}}, {4, 0}, refused("view must preserve element count")},
      {{{2, 0}}, {5}, refused("view must preserve element count")},
      {{{0}}, {0}, refused("view dimensions must be nonzero")},
      {{{0, 7}}, {0, 3}, refused("view dimensions must be nonzero")},
      // A zero anywhere in the target, not only in front.
      {{{0, 7}}, {7, 0}, refused("view dimensions must be nonzero")},
      {{{2, 0, 3}}, {3, 0, 2}, refused("view dimensions must be nonzero")},
      // Counts beyond 64 bits are refused, whichever side overflows.
      {{{4294967295, 4294967295, 2}}, {1}, refused("view element count exceeds 64 bits")},
      {{{1}}, {4294967295, 4294967295, 2}, refused("view element count exceeds 64 bits")},
      {{{4294967295, 4294967295, 2, 0}}, {0}, refused("view element count exceeds 64 bits")},
      {{}, {1}, refused("wrong input arity")},
      {{{1}, {1}}, {1}, refused("wrong input arity")},
  };
  for (const Case& c : cases) {
    CAPTURE(c.expected);
    CHECK(rule_outcome(OpKind::view(ViewOptions{c.target}), c.inputs) == c.expected);
  }
}
