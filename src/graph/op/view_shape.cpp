/*
 * Gives the inline view rule its by-value form by way of shape_result.
 */
#include "graph/op/view_shape.hpp"

#include "graph/op/shape_result.hpp"

namespace graph::op {

Result<TensorShape> view_shape(InputShapes inputs, const ViewOptions& options) {
  return shape_result(view_shape_into, inputs, options);
}

}  // namespace graph::op
