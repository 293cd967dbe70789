#include "graph/op/layer_norm.hpp"

#include "graph/op/shape_result.hpp"

namespace graph::op {

Result<TensorShape> layer_norm_shape(InputShapes inputs, const LayerNorm& payload) {
  return shape_result(layer_norm_shape_into, inputs, payload);
}

void write_options(std::ostream& out, const LayerNorm& payload) {
  write_norm_options(out, payload.options);
}

}  // namespace graph::op
