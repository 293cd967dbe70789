#pragma once

#include "graph/op/arity.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph::op {

// GELU and other element-wise functions of one input: exactly one input of
// any shape, rank 0 and zero extents included; the result is a copy of it.
[[nodiscard]] Result<TensorShape> unary_shape(InputShapes inputs);

// unary_shape, writing the result over `output`, which must not be the
// input. On refusal `output` is unchanged. Inline,
// since every append runs it.
[[nodiscard, gnu::always_inline]] inline Result<void> unary_shape_into(InputShapes inputs,
                                                                       TensorShape& output) {
  if (auto arity = exact_arity(inputs, 1); !arity) {
    return arity;
  }
  output.dimensions.assign(inputs[0]->dimensions);
  return {};
}

}  // namespace graph::op
