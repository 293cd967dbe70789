#pragma once

#include "graph/graph_error.hpp"
#include "graph/op/arity.hpp"
#include "graph/options.hpp"
#include "graph/tensor_shape.hpp"

namespace graph::op {

// Batched GEMM of left [..., rows, inner] and right [..., inner, columns]
// (matrix axes swapped where `options` says so): the broadcast batch axes,
// then [rows, columns]. Checks, in order: exactly two inputs; both of rank at
// least two; equal inner extents, compared exactly; batch axes that
// broadcast, left operand first.
//
// Example: [2, 1, 3, 4] x [5, 4, 6] is [2, 5, 3, 6].
[[nodiscard]] Result<TensorShape> gemm_shape(InputShapes inputs, const GemmOptions& options);

}  // namespace graph::op
