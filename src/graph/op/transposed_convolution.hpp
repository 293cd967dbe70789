#pragma once

#include <cstdint>
#include <iosfwd>
#include <string_view>

#include "graph/op/arity.hpp"
#include "graph/op/kind_declaration.hpp"
#include "graph/op/spatial_window.hpp"
#include "graph/op/type_check.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph {

// A transposed convolution's geometry, as ConvolutionOptions's with an
// output padding added at the end of each spatial axis: one entry per
// spatial axis in each list, or an empty list for the default on every
// axis (a stride and a dilation of 1, no padding).
//
//   graph::TransposedConvolutionOptions{.stride = {2, 2}, .padding_before = {1, 1},
//                                       .padding_after = {1, 1}, .output_padding = {1, 1}}
struct TransposedConvolutionOptions {
  Dimensions stride{};
  Dimensions dilation{};
  Dimensions padding_before{};
  Dimensions padding_after{};
  Dimensions output_padding{};
  std::uint32_t groups = 1;
  friend bool operator==(const TransposedConvolutionOptions&,
                         const TransposedConvolutionOptions&) = default;
};

}  // namespace graph

namespace graph::op {

// The payload of the TransposedConvolution kind, kept in a box
// (OpKind::boxed) as a convolution's is.
struct TransposedConvolution {
  static constexpr std::string_view name = "TransposedConvolution";
  TransposedConvolutionOptions options;
  friend bool operator==(const TransposedConvolution&, const TransposedConvolution&) = default;
};

// Transposed convolution (the gradient of a convolution with respect to
// its input) of x (input 0, [N, C_in, spatial...]) with weights (input 1,
// [C_in, C_out / groups, kernel...]) and an optional bias (input 2,
// [C_out]): [N, C_out, out...] with C_out = weights[1] * groups and, on
// each spatial axis, out = (in - 1) * stride - padding_before -
// padding_after + dilation * (kernel - 1) + output_padding + 1. Checks, in
// order: two or three inputs ("wrong input arity"); x has 1 to 3 spatial
// axes ("TransposedConvolution input must have 1 to 3 spatial axes after
// batch and channels"); the weights have x's rank ("TransposedConvolution
// weights must have the input's rank"); each list is empty or has one
// entry per spatial axis ("TransposedConvolution lists must be empty or
// have one entry per spatial axis"); strides and dilations are at least 1
// ("TransposedConvolution stride and dilation must be positive"); groups
// is at least 1 and divides the weights' first extent, which is then at
// least groups ("TransposedConvolution groups must be positive and divide
// the input channels"); C_in is the weights' first extent
// ("TransposedConvolution input channels must be the weights' first
// extent"); every kernel extent and every spatial extent of x is at least
// 1 ("TransposedConvolution kernel and input spatial extents must be
// positive"); each output padding is smaller than its axis's stride or
// its dilation, as PyTorch requires ("TransposedConvolution output padding
// must be smaller than the stride or the dilation"); the bias is [C_out]
// ("TransposedConvolution bias must be [output channels]"); C_out and each
// result extent are at least 1 and fit 32 bits ("TransposedConvolution
// result extents must be positive", "TransposedConvolution result extent
// exceeds 32 bits"). A batch of 0 is accepted.
//
// Example: x [1, 64, 56, 56], weights [64, 32, 3, 3], stride 2, padding 1
// on both sides and output padding 1 give [1, 32, 112, 112].
[[nodiscard]] Result<TensorShape> transposed_convolution_shape(
    InputShapes inputs, const TransposedConvolution& payload);

// transposed_convolution_shape, writing the result over `output`, which
// must not be an input. On refusal `output` holds unspecified extents.
[[nodiscard]] Result<void> transposed_convolution_shape_into(InputShapes inputs,
                                                             const TransposedConvolution& payload,
                                                             TensorShape& output);

// The rule that a TransposedConvolution kind runs, chosen by its payload.
[[nodiscard]] inline Result<void> shape_rule_into(const TransposedConvolution& payload,
                                                  InputShapes inputs, TensorShape& output) {
  return transposed_convolution_shape_into(inputs, payload, output);
}

// Writes " { stride: [2, 2], dilation: [], padding_before: [1, 1],
// padding_after: [1, 1], output_padding: [1, 1], groups: 1 }", the text
// that follows the kind's name in a listing.
void write_options(std::ostream& out, const TransposedConvolution& payload);

// TransposedConvolution's types: x, the weights and the bias of one float
// type, as a convolution's; the result is theirs. Fewer than two inputs
// are a wrong arity.
[[nodiscard]] inline Result<ElementType> type_rule(const TransposedConvolution& /*payload*/,
                                                   InputTypes types) {
  if (types.size() < 2) {
    return missing_input();
  }
  return one_type("TransposedConvolution", types, 0, TypeClass::Float);
}

// The TransposedConvolution kind's declaration (kind_declaration.hpp).
template <>
struct Kind<KindTag::TransposedConvolution> {
  using Payload = TransposedConvolution;
  static constexpr Operands operands = Operands::and_one_optional(2);
  static Cost cost(const TransposedConvolution& payload, const CostQuery& query) noexcept;
};

}  // namespace graph::op
