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

// The payload of the RmsNorm kind.
struct RmsNorm {
  static constexpr std::string_view name = "RmsNorm";
  NormOptions options;
  friend bool operator==(const RmsNorm&, const RmsNorm&) = default;
};

// Root-mean-square normalization of x (input 0) over its axes from
// options.axis on, with a scale (input 1) of those axes' shape; the result
// has x's shape. Checks, in order: exactly two inputs; axis < rank of x
// ("RmsNorm axis is out of range"); scale equal to x[axis:] ("RmsNorm scale
// must have the normalized shape"); epsilon finite and above 0 ("RmsNorm
// epsilon must be finite and positive").
//
// Example: x [2, 8, 64], scale [64], axis 2 give [2, 8, 64].
[[nodiscard]] Result<TensorShape> rms_norm_shape(InputShapes inputs, const RmsNorm& payload);

// rms_norm_shape, writing the result over `output`, which must not be an
// input. On refusal `output` is unchanged.
[[nodiscard]] Result<void> rms_norm_shape_into(InputShapes inputs, const RmsNorm& payload,
                                               TensorShape& output);

// The rule that an RmsNorm kind runs, chosen by its payload.
[[nodiscard]] inline Result<void> shape_rule_into(const RmsNorm& payload, InputShapes inputs,
                                                  TensorShape& output) {
  return rms_norm_shape_into(inputs, payload, output);
}

// Writes " { axis: 2, epsilon: 1e-05 }", the text that follows the kind's
// name in a listing.
void write_options(std::ostream& out, const RmsNorm& payload);

// RmsNorm's types: a float input, with a scale of its type; the result is
// its type.
[[nodiscard]] inline Result<ElementType> type_rule(const RmsNorm& /*payload*/, InputTypes types) {
  return norm_types("RmsNorm", types, 2);
}

// The RmsNorm kind's declaration (kind_declaration.hpp).
template <>
struct Kind<KindTag::RmsNorm> {
  using Payload = RmsNorm;
  static constexpr Operands operands = Operands::exactly(2);
  static Cost cost(const RmsNorm& /*payload*/, const CostQuery& query) noexcept {
    return movement_cost(query);
  }
};

}  // namespace graph::op
