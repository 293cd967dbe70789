/*
 * The shape rule and option text of RmsNorm: the scale must match the input's trailing extents,
 * and the result takes the input's whole shape.
 */
#include "graph/op/rms_norm.hpp"

#include <algorithm>
#include <cstdint>
#include <span>

#include "graph/op/shape_result.hpp"

namespace graph::op {

Result<void> rms_norm_shape_into(InputShapes inputs, const RmsNorm& payload, TensorShape& output) {
  if (auto arity = exact_arity(inputs, 2); !arity) {
    return arity;
  }
  const Dimensions& x = inputs[0]->dimensions;
  const NormOptions& options = payload.options;
  // Must precede the scale check, since normalized_extents takes a subspan starting at axis.
  if (options.axis >= x.size()) {
    return shape_refusal("RmsNorm axis is out of range");
  }
  // The match is exact, without broadcasting: x [2, 8, 64] with axis 1 needs scale [8, 64], and
  // [64] is refused.
  if (!std::ranges::equal(inputs[1]->dimensions, normalized_extents(x, options.axis))) {
    return shape_refusal("RmsNorm scale must have the normalized shape");
  }
  if (!valid_epsilon(options.epsilon)) {
    return shape_refusal("RmsNorm epsilon must be finite and positive");
  }
  output.dimensions.assign(x);
  return {};
}

Result<TensorShape> rms_norm_shape(InputShapes inputs, const RmsNorm& payload) {
  return shape_result(rms_norm_shape_into, inputs, payload);
}

void write_options(std::ostream& out, const RmsNorm& payload) {
  write_norm_options(out, payload.options);
}

}  // namespace graph::op
