/*
 * Gives a single input's shape, whatever its rank, as the result; the by-value form runs the same
 * rule through shape_result.
 */
#include "graph/op/unary_shape.hpp"

#include "graph/op/shape_result.hpp"

namespace graph::op {

Result<void> unary_shape_into(InputShapes inputs, TensorShape& output) {
  if (auto arity = exact_arity(inputs, 1); !arity) {
    return arity;
  }
  output.dimensions.assign(inputs[0]->dimensions);
  return {};
}

Result<TensorShape> unary_shape(InputShapes inputs) {
  return shape_result(unary_shape_into, inputs);
}

}  // namespace graph::op
