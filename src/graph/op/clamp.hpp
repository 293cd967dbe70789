#pragma once

#include <iosfwd>
#include <string_view>

#include "graph/op/arity.hpp"
#include "graph/op/kind_declaration.hpp"
#include "graph/op/type_check.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph::op {

// The payload of the Clamp kind, which has no options: element by element,
// the input (input 0) held between a low bound (input 1) and a high bound
// (input 2), min(max(x, low), high).
struct Clamp {
  static constexpr std::string_view name = "Clamp";
  friend bool operator==(Clamp, Clamp) = default;
};

// Clamp's shape: the input's. Checks, in order: exactly three inputs; the
// low bound broadcasts to the input ("Clamp low must broadcast to the
// input"), then the high bound ("Clamp high must broadcast to the input"):
// a bound has at most the input's rank, and each of its trailing extents is
// the input's or 1. The input's shape is never stretched.
//
// Example: [4, 3] with [3] and [] gives [4, 3]; [3] with [4, 3] is refused.
[[nodiscard]] Result<TensorShape> clamp_shape(InputShapes inputs, const Clamp& payload);

// clamp_shape, writing the result over `output`, which must not be an
// input. On refusal `output` is unchanged.
[[nodiscard]] Result<void> clamp_shape_into(InputShapes inputs, const Clamp& payload,
                                            TensorShape& output);

// The rule that a Clamp kind runs, chosen by its payload.
[[nodiscard]] inline Result<void> shape_rule_into(const Clamp& payload, InputShapes inputs,
                                                  TensorShape& output) {
  return clamp_shape_into(inputs, payload, output);
}

// Clamp has no options: writes nothing.
void write_options(std::ostream& out, const Clamp& payload);

// Clamp's types: the input and both bounds of one numeric type ("Clamp
// operands must have one element type, not f32 and f16", "Clamp operands
// must be numeric, not bool"); the result is theirs.
[[nodiscard]] inline Result<ElementType> type_rule(const Clamp& /*payload*/, InputTypes types) {
  return one_type("Clamp", types, 3, TypeClass::Numeric);
}

// The Clamp kind's declaration (kind_declaration.hpp).
template <>
struct Kind<KindTag::Clamp> {
  using Payload = Clamp;
  static constexpr Operands operands = Operands::exactly(3);
  static Cost cost(const Clamp& /*payload*/, const CostQuery& query) noexcept {
    return movement_cost(query);
  }
};

}  // namespace graph::op
