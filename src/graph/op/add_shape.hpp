#pragma once

#include "graph/op/arity.hpp"
#include "graph/op/broadcast.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/options.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph::op {

// Element-wise add: the broadcast of input 0 (left) with input 1 (right).
// At least two inputs ("wrong input arity" otherwise); a third or later input
// is accepted and plays no part. The one broadcasting mode, Numpy, needs
// nothing from `options`.
[[nodiscard]] Result<TensorShape> add_shape(InputShapes inputs, const AddOptions& options);

// add_shape, writing the result over `output`, which must not be an input.
// On refusal `output` holds unspecified extents. Inline,
// since every append runs it.
[[nodiscard, gnu::always_inline]] inline Result<void> add_shape_into(InputShapes inputs,
                                                                     const AddOptions& /*options*/,
                                                                     TensorShape& output) {
  const auto left = input(inputs, 0);
  if (!left) {
    return std::unexpected(left.error());
  }
  const auto right = input(inputs, 1);
  if (!right) {
    return std::unexpected(right.error());
  }
  return broadcast_into((*left)->dimensions, (*right)->dimensions, output.dimensions);
}

}  // namespace graph::op
