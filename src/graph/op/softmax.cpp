/*
 * Accepts one input whose rank exceeds the softmax axis and gives its shape back unchanged; the
 * by-value form runs the same rule through shape_result.
 */
#include "graph/op/softmax.hpp"

#include <ostream>

#include "graph/op/shape_result.hpp"

namespace graph::op {

Result<void> softmax_shape_into(InputShapes inputs, const Softmax& payload, TensorShape& output) {
  if (auto arity = exact_arity(inputs, 1); !arity) {
    return arity;
  }
  const Dimensions& input = inputs[0]->dimensions;
  if (payload.axis >= input.size()) {
    return shape_refusal("Softmax axis is out of range");
  }
  // Written only after both checks, which is why a refusal leaves output as it was.
  output.dimensions.assign(input);
  return {};
}

Result<TensorShape> softmax_shape(InputShapes inputs, const Softmax& payload) {
  return shape_result(softmax_shape_into, inputs, payload);
}

void write_options(std::ostream& out, const Softmax& payload) {
  out << " { axis: " << payload.axis << " }";
}

}  // namespace graph::op
