#include "graph/op/clamp.hpp"

#include <cstddef>

#include "graph/op/shape_result.hpp"

namespace graph::op {

namespace {

// Whether `bound` broadcasts to exactly `input`: no more axes, and each of
// its extents, aligned from the last axis, the input's or 1.
bool broadcasts_to(const Dimensions& bound, const Dimensions& input) {
  if (bound.size() > input.size()) {
    return false;
  }
  const std::size_t offset = input.size() - bound.size();
  for (std::size_t i = 0; i < bound.size(); ++i) {
    if (bound[i] != 1 && bound[i] != input[offset + i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

Result<void> clamp_shape_into(InputShapes inputs, const Clamp& /*payload*/, TensorShape& output) {
  if (auto arity = exact_arity(inputs, 3); !arity) {
    return arity;
  }
  const Dimensions& input = inputs[0]->dimensions;
  if (!broadcasts_to(inputs[1]->dimensions, input)) {
    return shape_refusal("Clamp low must broadcast to the input");
  }
  if (!broadcasts_to(inputs[2]->dimensions, input)) {
    return shape_refusal("Clamp high must broadcast to the input");
  }
  output.dimensions.assign(input);
  return {};
}

Result<TensorShape> clamp_shape(InputShapes inputs, const Clamp& payload) {
  return shape_result(clamp_shape_into, inputs, payload);
}

void write_options(std::ostream& /*out*/, const Clamp& /*payload*/) {}

}  // namespace graph::op
