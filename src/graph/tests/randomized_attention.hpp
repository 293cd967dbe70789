#pragma once

// The randomized check of ComputeGraph::flash_attention_with_options.
//
// Each case draws a batch triple (tests::broadcast_batch) and four extents
// (tests::dimension): query_rows, key_rows, key_columns, value_columns. It
// adds the host inputs
//
//   "q"  query batch axes, then [query_rows, key_columns]
//   "k"  key batch axes,   then [key_rows, key_columns]
//   "v"  key batch axes,   then [key_rows, value_columns]
//
// then draws the options: causal by a coin, then the scale's form by a coin
// (true: 1/sqrt(query width)), and only for the value form a unit_float u,
// giving the scale u + 0.01 in float arithmetic. It expects the attention
// to be accepted with the broadcast batch axes followed by
// [query_rows, value_columns]: the query's rows and the value's width.
//
// One RandomSource from the fixed seed "attn" runs on across 256 cases; the
// first failing case stops the check, its message naming the case.
//
// Example:
//
//   graph::tests::randomized_attention_preserves_query_and_value_axes();

#include "graph/tests/check.hpp"

namespace graph::tests {

void randomized_attention_preserves_query_and_value_axes();

extern const Check randomized_attention_preserves_query_and_value_axes_entry;

}  // namespace graph::tests
