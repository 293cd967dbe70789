#include "graph/op/expand.hpp"

#include <ostream>

#include "graph/op/shape_result.hpp"

namespace graph::op {

Result<TensorShape> expand_shape(InputShapes inputs, const Expand& payload) {
  return shape_result(expand_shape_into, inputs, payload);
}

void write_options(std::ostream& out, const Expand& payload) {
  out << " { shape: " << payload.shape << " }";
}

}  // namespace graph::op
