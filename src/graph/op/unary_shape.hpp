#pragma once

#include "graph/graph_error.hpp"
#include "graph/op/arity.hpp"
#include "graph/tensor_shape.hpp"

namespace graph::op {

// GELU and other element-wise functions of one input: exactly one input of
// any shape, rank 0 and zero extents included; the result is a copy of it.
[[nodiscard]] Result<TensorShape> unary_shape(InputShapes inputs);

}  // namespace graph::op
