#pragma once

#include <iosfwd>
#include <string_view>

#include "graph/op/arity.hpp"
#include "graph/op/kind_declaration.hpp"
#include "graph/op/norm_options.hpp"
#include "graph/op/type_check.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph::op {

// The payload of the LayerNorm kind.
struct LayerNorm {
  static constexpr std::string_view name = "LayerNorm";
  NormOptions options;
  friend bool operator==(const LayerNorm&, const LayerNorm&) = default;
};

// Layer normalization of x (input 0) over its axes from options.axis on,
// with a scale (input 1) and a bias (input 2) of those axes' shape; the
// result has x's shape. Checks, in order: exactly three inputs; axis < rank
// of x ("LayerNorm axis is out of range"); scale and bias both equal to
// x[axis:] ("LayerNorm scale and bias must have the normalized shape");
// epsilon finite and above 0 ("LayerNorm epsilon must be finite and
// positive").
//
// Example: x [2, 8, 64], scale [64], bias [64], axis 2 give [2, 8, 64];
// with axis 1 the scale and bias must be [8, 64].
[[nodiscard]] Result<TensorShape> layer_norm_shape(InputShapes inputs, const LayerNorm& payload);

// layer_norm_shape, writing the result over `output`, which must not be an
// input. On refusal `output` is unchanged.
[[nodiscard]] Result<void> layer_norm_shape_into(InputShapes inputs, const LayerNorm& payload,
                                                 TensorShape& output);

// The rule that a LayerNorm kind runs, chosen by its payload.
[[nodiscard]] inline Result<void> shape_rule_into(const LayerNorm& payload, InputShapes inputs,
                                                  TensorShape& output) {
  return layer_norm_shape_into(inputs, payload, output);
}

// Writes " { axis: 2, epsilon: 1e-05 }", the text that follows the kind's
// name in a listing.
void write_options(std::ostream& out, const LayerNorm& payload);

// LayerNorm's types: a float input, with scale and bias of its type; the
// result is its type.
[[nodiscard]] inline Result<ElementType> type_rule(const LayerNorm& /*payload*/, InputTypes types) {
  return norm_types("LayerNorm", types, 3);
}

// The LayerNorm kind's declaration (kind_declaration.hpp).
template <>
struct Kind<KindTag::LayerNorm> {
  using Payload = LayerNorm;
  static constexpr Operands operands = Operands::exactly(3);
  static Cost cost(const LayerNorm& /*payload*/, const CostQuery& query) noexcept {
    return movement_cost(query);
  }
};

}  // namespace graph::op
