#include "graph/op/expand.hpp"

#include <ostream>

#include "graph/op/broadcast.hpp"
#include "graph/op/shape_result.hpp"

namespace graph::op {

Result<void> expand_shape_into(InputShapes inputs, const Expand& payload, TensorShape& output) {
  if (auto arity = exact_arity(inputs, 1); !arity) {
    return arity;
  }
  // The broadcast itself is the test, so that expand accepts exactly what
  // an element-wise operation would stretch to the shape.
  const Dimensions& target = payload.shape.dimensions;
  if (auto broadcast = broadcast_into(inputs[0]->dimensions, target, output.dimensions);
      !broadcast || output.dimensions != target) {
    return shape_refusal("Expand target is not a broadcast of the input");
  }
  return {};
}

Result<TensorShape> expand_shape(InputShapes inputs, const Expand& payload) {
  return shape_result(expand_shape_into, inputs, payload);
}

void write_options(std::ostream& out, const Expand& payload) {
  out << " { shape: " << payload.shape << " }";
}

}  // namespace graph::op
