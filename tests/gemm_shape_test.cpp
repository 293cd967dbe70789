/*
 * Runs the GEMM shape rule on bare shapes, without building a graph, and compares the outcome as
 * text. Each row gives the input shapes, the transpose options and either the resulting shape or
 * the refusal. The refusal rows also fix the order of the checks: arity, rank, inner dimensions,
 * then batch axes.
 */
#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "graph/graph.hpp"
#include "support/rule_outcome.hpp"

using graph::GemmOptions;
using graph::TensorShape;
using graph::op::OpKind;
using graph::testing::refused;
using graph::testing::rule_outcome;

TEST_CASE("batched GEMM keeps rows and columns and broadcasts the batch axes") {
  struct Case {
    std::vector<TensorShape> inputs;
    GemmOptions options;
    std::string expected;
  };
  const GemmOptions plain{};
  const GemmOptions left_t{.transpose_left = true};
  const GemmOptions right_t{.transpose_right = true};
  const GemmOptions both_t{.transpose_left = true, .transpose_right = true};
  // The last two axes are the matrix and the rest broadcast: [2, 1, 3, 4] by [5, 4, 6] gives batch
  // [2, 5] and matrix [3, 6]. A transpose swaps the last two before matching, so [4, 3] with
  // left_t reads as [3, 4]. Inner dimensions must be equal: a 1 there is not stretched.
  const std::vector<Case> cases = {
      {{{3, 4}, {4, 5}}, plain, "TensorShape([3, 5])"},
      {{{4, 3}, {4, 5}}, left_t, "TensorShape([3, 5])"},
      {{{3, 4}, {5, 4}}, right_t, "TensorShape([3, 5])"},
      {{{4, 3}, {5, 4}}, both_t, "TensorShape([3, 5])"},
      {{{2, 1, 3, 4}, {5, 4, 6}}, plain, "TensorShape([2, 5, 3, 6])"},
      {{{3, 4}, {7, 4, 5}}, plain, "TensorShape([7, 3, 5])"},
      {{{0, 4}, {4, 0}}, plain, "TensorShape([0, 0])"},
      {{{3, 0}, {0, 5}}, plain, "TensorShape([3, 5])"},
      // A batch extent of 0 against 1 stays 0.
      {{{0, 3, 4}, {4, 5}}, plain, "TensorShape([0, 3, 5])"},
      {{{0, 3, 4}, {1, 4, 5}}, plain, "TensorShape([0, 3, 5])"},
      // The same stored square shape reads the same either way.
      {{{2, 2}, {2, 2}}, both_t, "TensorShape([2, 2])"},
      // Refusals, in the order the checks run.
      {{{3, 4}}, plain, refused("wrong input arity")},
      {{{3, 4}, {4, 5}, {5, 6}}, plain, refused("wrong input arity")},
      {{{4}, {4, 5}}, plain, refused("GEMM inputs must have rank at least two")},
      {{{}, {4, 5}}, plain, refused("GEMM inputs must have rank at least two")},
      {{{3, 4}, {4}}, plain, refused("GEMM inputs must have rank at least two")},
      {{{3, 4}, {5, 6}}, plain, refused("GEMM inner dimensions do not match")},
      {{{3, 1}, {4, 5}}, plain, refused("GEMM inner dimensions do not match")},
      {{{3, 4}, {4, 5}}, left_t, refused("GEMM inner dimensions do not match")},
      {{{2, 3, 4}, {3, 4, 5}}, plain, refused("dimensions 2 and 3 cannot be broadcast")},
      // The inner check comes before the batch check.
      {{{2, 3, 4}, {3, 5, 6}}, plain, refused("GEMM inner dimensions do not match")},
  };
  for (const Case& c : cases) {
    CAPTURE(c.expected);
    // The flags are captured because the same shapes appear under different options.
    CAPTURE(c.options.transpose_left);
    CAPTURE(c.options.transpose_right);
    CHECK(rule_outcome(OpKind::gemm(c.options), c.inputs) == c.expected);
  }
}
