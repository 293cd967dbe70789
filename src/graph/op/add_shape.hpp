#pragma once

#include "graph/graph_error.hpp"
#include "graph/op/arity.hpp"
#include "graph/options.hpp"
#include "graph/tensor_shape.hpp"

namespace graph::op {

// Element-wise add: the broadcast of input 0 (left) with input 1 (right).
// At least two inputs ("wrong input arity" otherwise); a third or later input
// is accepted and plays no part. The one broadcasting mode, Numpy, needs
// nothing from `options`.
[[nodiscard]] Result<TensorShape> add_shape(InputShapes inputs, const AddOptions& options);

}  // namespace graph::op
