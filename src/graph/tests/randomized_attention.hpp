#pragma once

// The randomized check of ComputeGraph::flash_attention_with_options.
//
// Each case draws, in this order: a batch triple (tests::broadcast_batch);
// query_rows, key_rows, key_columns and value_columns (tests::dimension);
// causal (a coin); the scale's form (a coin, true for 1/sqrt(query width));
// and only for the value form a unit_float u, giving the scale u + 0.01 in
// float arithmetic, so always finite and above 0. It adds the host inputs
//
//   "q"  the batch's left axes,  then [query_rows, key_columns]
//   "k"  the batch's right axes, then [key_rows, key_columns]
//   "v"  the batch's right axes, then [key_rows, value_columns]
//
// and expects the attention to be accepted with the broadcast batch axes
// followed by [query_rows, value_columns]: the query's rows and the value's
// width. The expectation comes from the batch triple, not from the
// broadcasting rule under test.
//
// One RandomSource from the fixed seed runs on across 256 cases; the first
// failing case stops the check, its message naming the case. A case is drawn
// whole before it runs; the graph calls draw nothing, so this is the same
// sequence as drawing the options after adding the inputs.
//
// Example:
//
//   graph::tests::randomized_attention_preserves_query_and_value_axes();

#include <cstdint>
#include <vector>

#include "graph/tests/check.hpp"
#include "graph/tests/random_source.hpp"
#include "graph/vocabulary/options.hpp"

namespace graph::tests {

// The seed: the ASCII letters of "attn", the first in the most significant
// byte.
inline constexpr std::uint64_t attention_seed = 0x6174746E;

// One case: the three input shapes, the options, and the result shape that
// the check expects.
struct AttentionCase {
  std::vector<std::uint32_t> query;
  std::vector<std::uint32_t> key;
  std::vector<std::uint32_t> value;
  AttentionOptions options;
  std::vector<std::uint32_t> expected;
};

AttentionCase draw_attention_case(RandomSource& random);

// Builds the case's graph and checks it; throws CheckFailure when it fails,
// naming "random case `case_index`".
void run_attention_case(const AttentionCase& drawn, std::uint64_t case_index);

void randomized_attention_preserves_query_and_value_axes();

extern const Check randomized_attention_preserves_query_and_value_axes_entry;

}  // namespace graph::tests
