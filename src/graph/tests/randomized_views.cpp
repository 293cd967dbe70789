/*
 * Tests views from both sides: a regrouping that keeps the element count must be accepted, and a
 * larger count must be refused. Each check pairs a draw function with a run function and passes
 * them to run_cases with its own seed, so the draws of one check do not affect the other. The run
 * functions take no case index, so run_cases calls them with the drawn case alone.
 */
#include "graph/tests/randomized_views.hpp"

#include <source_location>

#include "graph/building/compute_graph.hpp"
#include "graph/tests/check_failure.hpp"
#include "graph/tests/run_cases.hpp"

namespace graph::tests {

// One statement per draw fixes the order; as arguments of a single function call the draws could
// run in any order.
HeadSplitCase draw_head_split_case(RandomSource& random) {
  HeadSplitCase drawn;
  drawn.batch = random.uniform_u32(1, 8);
  drawn.rows = random.uniform_u32(1, 256);
  drawn.heads = random.uniform_u32(1, 32);
  drawn.head_width = random.uniform_u32(1, 128);
  return drawn;
}

GrowingViewCase draw_growing_view_case(RandomSource& random) {
  GrowingViewCase drawn;
  drawn.elements = random.uniform_u32(2, 4096);
  // A surplus of at least 1 makes the two counts differ in every case, and their sum stays at or
  // below 4112.
  drawn.surplus = random.uniform_u32(1, 16);
  return drawn;
}

void run_head_split_case(const HeadSplitCase& drawn) {
  // At most 32 * 128 and 8 * 32: neither product leaves 32 bits.
  const std::uint32_t width = drawn.heads * drawn.head_width;
  const std::uint32_t split_batch = drawn.batch * drawn.heads;

  ComputeGraph graph;
  // With batch 2, rows 3, heads 4 and head_width 5, the input [2, 3, 20] becomes [8, 3, 5], and
  // both hold 120 elements.
  const ValueId input = require(graph.host_input("projection", {drawn.batch, drawn.rows, width}));
  const ValueId output = require(graph.view(input, {split_batch, drawn.rows, drawn.head_width}));
  const TensorShape& output_shape = require_present(graph.value_shape(output));
  assert_equal(output_shape, TensorShape{split_batch, drawn.rows, drawn.head_width});
  const TensorShape& input_shape = require_present(graph.value_shape(input));
  assert_equal(output_shape.elements(), input_shape.elements());
}

void run_growing_view_case(const GrowingViewCase& drawn) {
  ComputeGraph graph;
  const ValueId input = require(graph.host_input("input", {drawn.elements}));
  // The result is kept instead of going through require, since an error is the outcome that
  // passes.
  const Result<ValueId> result = graph.view(input, {drawn.elements + drawn.surplus});
  assert_that(!result.has_value(), "result.is_err()");
}

constinit const Check randomized_views_preserve_element_count_entry{
    "graph::tests::randomized_views_preserve_element_count",
    &randomized_views_preserve_element_count, std::source_location::current()};
void randomized_views_preserve_element_count() {
  run_cases(split_hd_seed, draw_head_split_case, run_head_split_case);
}

constinit const Check randomized_views_reject_element_count_changes_entry{
    "graph::tests::randomized_views_reject_element_count_changes",
    &randomized_views_reject_element_count_changes, std::source_location::current()};
void randomized_views_reject_element_count_changes() {
  run_cases(view_seed, draw_growing_view_case, run_growing_view_case);
}

}  // namespace graph::tests
