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

// A convolution's geometry: one entry per spatial axis in each list, or an
// empty list for the default on every axis (a stride and a dilation of 1,
// no padding); `groups` splits the channels into that many independent
// convolutions.
//
//   graph::ConvolutionOptions{.stride = {2, 2}, .padding_before = {3, 3},
//                             .padding_after = {3, 3}}
struct ConvolutionOptions {
  Dimensions stride{};
  Dimensions dilation{};
  Dimensions padding_before{};
  Dimensions padding_after{};
  std::uint32_t groups = 1;
  friend bool operator==(const ConvolutionOptions&, const ConvolutionOptions&) = default;
};

}  // namespace graph

namespace graph::op {

// The payload of the Convolution kind, kept in a box (OpKind::boxed): its
// four lists would not fit beside an operation's tag.
struct Convolution {
  static constexpr std::string_view name = "Convolution";
  ConvolutionOptions options;
  friend bool operator==(const Convolution&, const Convolution&) = default;
};

// Convolution of x (input 0, [N, C_in, spatial...]) with weights (input 1,
// [C_out, C_in / groups, kernel...]) and an optional bias (input 2,
// [C_out]): [N, C_out, out...] with, on each spatial axis,
// out = (in + padding_before + padding_after - dilated kernel) / stride + 1
// rounded down, where the dilated kernel is dilation * (kernel - 1) + 1.
// Checks, in order: two or three inputs ("wrong input arity"); x has 1 to
// 3 spatial axes ("Convolution input must have 1 to 3 spatial axes after
// batch and channels"); the weights have x's rank ("Convolution weights
// must have the input's rank"); each list is empty or has one entry per
// spatial axis ("Convolution lists must be empty or have one entry per
// spatial axis"); strides and dilations are at least 1 ("Convolution
// stride and dilation must be positive"); groups is at least 1 and divides
// C_out, which is then at least groups ("Convolution groups must be
// positive and divide the output channels"); C_in is the weights' channels
// times groups ("Convolution input channels must be the weights' channels
// times groups"); every kernel extent is at least 1 ("Convolution kernel
// extents must be positive"); the bias is [C_out] ("Convolution bias must
// be [output channels]"); on each axis the dilated kernel fits the padded
// input ("Convolution dilated kernel must fit the padded input"); each
// result extent fits 32 bits ("Convolution result extent exceeds 32
// bits"). A batch of 0, input channels of 0 (with weights of 0 channels)
// and a spatial extent of 0 that padding makes up for are accepted.
//
// Example: x [1, 3, 224, 224], weights [64, 3, 7, 7], stride 2, padding 3
// on both sides give [1, 64, 112, 112].
[[nodiscard]] Result<TensorShape> convolution_shape(InputShapes inputs, const Convolution& payload);

// convolution_shape, writing the result over `output`, which must not be
// an input. On refusal `output` holds unspecified extents.
[[nodiscard]] Result<void> convolution_shape_into(InputShapes inputs, const Convolution& payload,
                                                  TensorShape& output);

// The rule that a Convolution kind runs, chosen by its payload.
[[nodiscard]] inline Result<void> shape_rule_into(const Convolution& payload, InputShapes inputs,
                                                  TensorShape& output) {
  return convolution_shape_into(inputs, payload, output);
}

// Writes " { stride: [2, 2], dilation: [], padding_before: [3, 3],
// padding_after: [3, 3], groups: 1 }", the text that follows the kind's
// name in a listing.
void write_options(std::ostream& out, const Convolution& payload);

// Convolution's types: x, the weights and the bias of one float type
// ("Convolution operands must have one element type, not f32 and f16",
// "Convolution operands must be float, not i32"); the result is theirs.
// Fewer than two inputs are a wrong arity.
[[nodiscard]] inline Result<ElementType> type_rule(const Convolution& /*payload*/,
                                                   InputTypes types) {
  if (types.size() < 2) {
    return missing_input();
  }
  return one_type("Convolution", types, 0, TypeClass::Float);
}

// The Convolution kind's declaration (kind_declaration.hpp).
template <>
struct Kind<KindTag::Convolution> {
  using Payload = Convolution;
  static constexpr Operands operands = Operands::and_one_optional(2);
  static Cost cost(const Convolution& payload, const CostQuery& query) noexcept;
};

}  // namespace graph::op
