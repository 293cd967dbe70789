#pragma once

// The two randomized checks of ComputeGraph::view.
//
// randomized_views_preserve_element_count regroups a host input
// "projection" of shape [batch, rows, heads * head_width] as
// [batch * heads, rows, head_width], the split of attention heads out of a
// projection, and expects the view to be accepted with exactly that shape
// and the input's element count. Draws per case, each by uniform_u32:
// batch 1..8, rows 1..256, heads 1..32, head_width 1..128.
//
// randomized_views_reject_element_count_changes views a one-axis host input
// "input" of 2..4096 elements as one axis of 1..16 more elements, and
// expects a GraphError. It draws the element count before adding the input
// and the surplus after.
//
// Each check owns one RandomSource from its fixed seed, runs 256 cases on a
// fresh graph each, and stops at its first failure (see check_failure.hpp).
//
// Example:
//
//   graph::tests::randomized_views_preserve_element_count();  // returns: passed

#include "graph/tests/check.hpp"

namespace graph::tests {

void randomized_views_preserve_element_count();
void randomized_views_reject_element_count_changes();

extern const Check randomized_views_preserve_element_count_entry;
extern const Check randomized_views_reject_element_count_changes_entry;

}  // namespace graph::tests
