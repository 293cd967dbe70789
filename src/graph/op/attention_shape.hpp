#pragma once

#include <cmath>
#include <optional>

#include "graph/broadcast.hpp"
#include "graph/graph_error.hpp"
#include "graph/op/arity.hpp"
#include "graph/op/batch_axes.hpp"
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

// attention_shape, writing the result over `output`, which must not be an
// input. On refusal `output` holds unspecified extents. Inline,
// since every append runs it.
[[nodiscard]] inline Result<void> attention_shape_into(InputShapes inputs,
                                                       const AttentionOptions& options,
                                                       TensorShape& output) {
  if (auto arity = exact_arity(inputs, 3); !arity) {
    return arity;
  }
  const TensorShape& query = *inputs[0];
  const TensorShape& key = *inputs[1];
  const TensorShape& value = *inputs[2];
  if (query.rank() < 2 || key.rank() < 2 || value.rank() < 2) {
    return invalid_shape("FlashAttention inputs must have rank at least two");
  }
  if (matrix_width(query) != matrix_width(key) || matrix_rows(key) != matrix_rows(value)) {
    return invalid_shape("FlashAttention head or sequence dimensions do not match");
  }
  if (const std::optional<float> scale = options.scale.as_value();
      scale && !(std::isfinite(*scale) && *scale > 0.0F)) {
    return invalid_shape("attention scale must be finite and positive");
  }
  Dimensions kv_batch;
  if (auto written = broadcast_into(batch_axes(key), batch_axes(value), kv_batch); !written) {
    return written;
  }
  if (auto written = broadcast_into(batch_axes(query), kv_batch, output.dimensions); !written) {
    return written;
  }
  output.dimensions.push_back(matrix_rows(query));
  output.dimensions.push_back(matrix_width(value));
  return {};
}

}  // namespace graph::op
