#include "graph/op/add_shape.hpp"

#include "graph/op/shape_result.hpp"

namespace graph::op {

Result<TensorShape> add_shape(InputShapes inputs, const AddOptions& options) {
  return shape_result(add_shape_into, inputs, options);
}

}  // namespace graph::op
