/*
 * Checks a layer normalization's operands and options, then gives the result the shape of x.
 */
#include "graph/op/layer_norm.hpp"

#include <algorithm>
#include <cstdint>
#include <span>

#include "graph/op/shape_result.hpp"

namespace graph::op {

Result<void> layer_norm_shape_into(InputShapes inputs, const LayerNorm& payload,
                                   TensorShape& output) {
  if (auto arity = exact_arity(inputs, 3); !arity) {
    return arity;
  }
  const Dimensions& x = inputs[0]->dimensions;
  const NormOptions& options = payload.options;
  // This must come before normalized_extents, which takes the extents from this axis on. It also
  // refuses a rank-0 x, whatever the axis.
  if (options.axis >= x.size()) {
    return shape_refusal("LayerNorm axis is out of range");
  }
  const std::span<const std::uint32_t> normalized = normalized_extents(x, options.axis);
  // Lengths are compared as well as extents, and nothing is broadcast: for x [2, 8, 64] and axis
  // 2, a scale of [1] or [8, 64] is refused.
  if (!std::ranges::equal(inputs[1]->dimensions, normalized) ||
      !std::ranges::equal(inputs[2]->dimensions, normalized)) {
    return shape_refusal("LayerNorm scale and bias must have the normalized shape");
  }
  if (!valid_epsilon(options.epsilon)) {
    return shape_refusal("LayerNorm epsilon must be finite and positive");
  }
  output.dimensions.assign(x);
  return {};
}

Result<TensorShape> layer_norm_shape(InputShapes inputs, const LayerNorm& payload) {
  return shape_result(layer_norm_shape_into, inputs, payload);
}

void write_options(std::ostream& out, const LayerNorm& payload) {
  write_norm_options(out, payload.options);
}

}  // namespace graph::op
