#include "graph/op/softmax.hpp"

#include <ostream>

#include "graph/op/shape_result.hpp"

namespace graph::op {

Result<TensorShape> softmax_shape(InputShapes inputs, const Softmax& payload) {
  return shape_result(softmax_shape_into, inputs, payload);
}

void write_options(std::ostream& out, const Softmax& payload) {
  out << " { axis: " << payload.axis << " }";
}

}  // namespace graph::op
