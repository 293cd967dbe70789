#include "graph/op/cumulative.hpp"

#include <ostream>

#include "graph/op/shape_result.hpp"

namespace graph::op {

Result<void> cumulative_shape_into(InputShapes inputs, const Cumulative& payload,
                                   TensorShape& output) {
  if (auto arity = exact_arity(inputs, 1); !arity) {
    return arity;
  }
  const Dimensions& input = inputs[0]->dimensions;
  if (payload.options.axis >= input.size()) {
    return shape_refusal("Cumulative axis is out of range");
  }
  output.dimensions.assign(input);
  return {};
}

Result<TensorShape> cumulative_shape(InputShapes inputs, const Cumulative& payload) {
  return shape_result(cumulative_shape_into, inputs, payload);
}

void write_options(std::ostream& out, const Cumulative& payload) {
  const CumulativeOptions& options = payload.options;
  out << " { axis: " << options.axis << ", exclusive: " << (options.exclusive ? "true" : "false")
      << ", reverse: " << (options.reverse ? "true" : "false") << " }";
}

}  // namespace graph::op
