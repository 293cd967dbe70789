#include "graph/op/rms_norm.hpp"

#include "graph/op/shape_result.hpp"

namespace graph::op {

Result<TensorShape> rms_norm_shape(InputShapes inputs, const RmsNorm& payload) {
  return shape_result(rms_norm_shape_into, inputs, payload);
}

void write_options(std::ostream& out, const RmsNorm& payload) {
  write_norm_options(out, payload.options);
}

}  // namespace graph::op
