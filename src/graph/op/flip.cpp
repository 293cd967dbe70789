#include "graph/op/flip.hpp"

#include <ostream>

#include "graph/op/shape_result.hpp"

namespace graph::op {

Result<void> shape_rule_into(const Flip& payload, InputShapes inputs, TensorShape& output) {
  if (auto arity = exact_arity(inputs, 1); !arity) {
    return arity;
  }
  const Dimensions& input = inputs[0]->dimensions;
  if (payload.axes.empty() || !distinct_axes(payload.axes, input.size())) {
    return shape_refusal("Flip axes must be one or more distinct input axes");
  }
  output.dimensions.assign(input);
  return {};
}

void write_options(std::ostream& out, const Flip& payload) {
  out << " { axes: ";
  write_axes(out, payload.axes);
  out << " }";
}

}  // namespace graph::op
