// The front doors of the kinds of convolutional models, compiled apart
// from the others (front_doors.cpp): their appends, each inlined whole,
// would otherwise weigh on how g++ inlines the common kinds' doors.

#include <array>
#include <optional>
#include <span>
#include <utility>

#include "graph/building/front_doors.hpp"
#include "graph/building/single_result.hpp"

namespace graph::detail::doors {

Result<ValueId> convolution(Fragment& parts, ValueId input, ValueId weights,
                            std::optional<ValueId> bias, ConvolutionOptions&& options) {
  if (bias) {
    const std::array inputs{input, weights, *bias};
    return single_result(parts, op::Convolution{std::move(options)}, std::span(inputs));
  }
  const std::array inputs{input, weights};
  return single_result(parts, op::Convolution{std::move(options)}, std::span(inputs));
}

Result<ValueId> transposed_convolution(Fragment& parts, ValueId input, ValueId weights,
                                       std::optional<ValueId> bias,
                                       TransposedConvolutionOptions&& options) {
  if (bias) {
    const std::array inputs{input, weights, *bias};
    return single_result(parts, op::TransposedConvolution{std::move(options)}, std::span(inputs));
  }
  const std::array inputs{input, weights};
  return single_result(parts, op::TransposedConvolution{std::move(options)}, std::span(inputs));
}

Result<ValueId> pool(Fragment& parts, PoolOp op, ValueId input, PoolOptions&& options) {
  const std::array inputs{input};
  return single_result(parts, op::Pool{op, std::move(options)}, std::span(inputs));
}

Result<ValueId> batch_norm(Fragment& parts, ValueId input, ValueId scale, ValueId bias,
                           ValueId mean, ValueId variance, float epsilon) {
  // Five inputs: looked up in place, then a list the record cannot keep
  // inline, built before the first change as a concat's is.
  const std::array inputs{input, scale, bias, mean, variance};
  return single_result(parts, op::BatchNorm{epsilon}, std::span(inputs));
}

Result<ValueId> group_norm(Fragment& parts, ValueId input, ValueId scale, ValueId bias,
                           GroupNormOptions options) {
  const std::array inputs{input, scale, bias};
  return single_result(parts, op::GroupNorm{options}, std::span(inputs));
}

}  // namespace graph::detail::doors
