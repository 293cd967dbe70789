/*
 * Returns the attention result shape by value, passing the rule that fills an output to
 * shape_result.
 */
#include "graph/op/attention_shape.hpp"

#include "graph/op/shape_result.hpp"

namespace graph::op {

Result<TensorShape> attention_shape(InputShapes inputs, const AttentionOptions& options) {
  return shape_result(attention_shape_into, inputs, options);
}

}  // namespace graph::op
