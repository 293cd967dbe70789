#include "graph/op/unary_shape.hpp"

#include "graph/op/shape_result.hpp"

namespace graph::op {

Result<TensorShape> unary_shape(InputShapes inputs) {
  return shape_result(unary_shape_into, inputs);
}

}  // namespace graph::op
