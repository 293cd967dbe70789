#pragma once

#include "graph/graph_error.hpp"
#include "graph/op/arity.hpp"
#include "graph/options.hpp"
#include "graph/tensor_shape.hpp"

namespace graph::op {

// Flash attention of query [..., rows, width], key [..., key_rows, width] and
// value [..., key_rows, value_width]: the broadcast batch axes, then
// [rows, value_width]. Checks, in order: exactly three inputs; every rank at
// least two; query width equals key width and key rows equal value rows; an
// explicit scale is finite and positive; key and value batch axes broadcast;
// the query's batch axes broadcast with theirs. The causal flag plays no part.
//
// Example: query [4, 1, 8, 64], key [3, 16, 64], value [1, 16, 32] give
// [4, 3, 8, 32].
[[nodiscard]] Result<TensorShape> attention_shape(InputShapes inputs,
                                                  const AttentionOptions& options);

}  // namespace graph::op
