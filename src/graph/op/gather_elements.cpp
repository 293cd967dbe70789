#include "graph/op/gather_elements.hpp"

#include <cstddef>
#include <ostream>
#include <string>

namespace graph::op {

Result<void> gather_elements_shape_into(InputShapes inputs, const GatherElements& payload,
                                        TensorShape& output) {
  if (auto arity = exact_arity(inputs, 2); !arity) {
    return arity;
  }
  const Dimensions& input = inputs[0]->dimensions;
  const Dimensions& indices = inputs[1]->dimensions;
  if (input.size() != indices.size()) {
    return shape_refusal("GatherElements inputs must have the same rank");
  }
  if (payload.axis >= input.size()) {
    return shape_refusal("GatherElements axis is out of range");
  }
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (i != payload.axis && indices[i] > input[i]) {
      return invalid_shape("GatherElements indices extent " + std::to_string(indices[i]) +
                           " exceeds input extent " + std::to_string(input[i]) + " at axis " +
                           std::to_string(i));
    }
  }
  output.dimensions = indices;
  return {};
}

void write_options(std::ostream& out, const GatherElements& payload) {
  out << " { axis: " << payload.axis << " }";
}

}  // namespace graph::op
