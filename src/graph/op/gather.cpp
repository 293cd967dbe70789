#include "graph/op/gather.hpp"

#include <ostream>

#include "graph/op/shape_result.hpp"

namespace graph::op {

Result<TensorShape> gather_shape(InputShapes inputs, const Gather& payload) {
  return shape_result(gather_shape_into, inputs, payload);
}

void write_options(std::ostream& out, const Gather& payload) {
  out << " { axis: " << payload.axis << " }";
}

}  // namespace graph::op
