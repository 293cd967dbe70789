#pragma once

// The two randomized checks of ComputeGraph::view.
//
// randomized_views_preserve_element_count regroups a host input
// "projection" of shape [batch, rows, heads * head_width] as
// [batch * heads, rows, head_width], the split of attention heads out of a
// projection, and expects the view to be accepted with exactly that shape
// and the input's element count. Draws per case, in this order, each by
// uniform_u32: batch 1..8, rows 1..256, heads 1..32, head_width 1..128.
//
// randomized_views_reject_element_count_changes views a one-axis host input
// "input" of 2..4096 elements as one axis of 1..16 more elements, and
// expects a GraphError. Draws per case: the element count, then the surplus.
//
// Each check owns one RandomSource from its fixed seed and runs 256 cases on
// a fresh graph each, stopping at its first failure (see check_failure.hpp).
// A case is drawn whole before it runs; the graph calls draw nothing, so this
// is the same sequence as drawing the surplus after adding the input.
//
// Example:
//
//   graph::tests::randomized_views_preserve_element_count();  // returns: passed
//
//   auto random = graph::tests::RandomSource::from_seed(graph::tests::split_hd_seed);
//   auto drawn = graph::tests::draw_head_split_case(random);
//   graph::tests::run_head_split_case(drawn);   // one case of the first check

#include <cstdint>

#include "graph/tests/check.hpp"
#include "graph/tests/random_source.hpp"

namespace graph::tests {

// The seeds: the ASCII letters of "split_hd" and "view", the first letter
// in the most significant byte.
inline constexpr std::uint64_t split_hd_seed = 0x73706C69745F6864;
inline constexpr std::uint64_t view_seed = 0x76696577;

// One case of randomized_views_preserve_element_count.
struct HeadSplitCase {
  std::uint32_t batch = 1;
  std::uint32_t rows = 1;
  std::uint32_t heads = 1;
  std::uint32_t head_width = 1;
};

// One case of randomized_views_reject_element_count_changes: an input of
// `elements` viewed as elements + surplus.
struct GrowingViewCase {
  std::uint32_t elements = 2;
  std::uint32_t surplus = 1;
};

HeadSplitCase draw_head_split_case(RandomSource& random);
GrowingViewCase draw_growing_view_case(RandomSource& random);

// Build the case's graph and check it; throw CheckFailure when it fails.
void run_head_split_case(const HeadSplitCase& drawn);
void run_growing_view_case(const GrowingViewCase& drawn);

void randomized_views_preserve_element_count();
void randomized_views_reject_element_count_changes();

extern const Check randomized_views_preserve_element_count_entry;
extern const Check randomized_views_reject_element_count_changes_entry;

}  // namespace graph::tests
