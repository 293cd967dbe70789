#pragma once

#include <bit>
#include <cstdint>
#include <iosfwd>
#include <string_view>

#include "graph/op/arity.hpp"
#include "graph/op/kind_declaration.hpp"
#include "graph/op/type_check.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph {

// The element-wise functions of one operand, beyond GELU: max(x, 0),
// x * sigmoid(x), 1 / (1 + e^-x), tanh x, e^x, ln x, sqrt x, 1 / sqrt x, -x,
// the error function and logical not; then |x|, 1 / x, sin x, cos x, the
// roundings down, up and to the nearest (ties to even), the sign (-1, 0 or
// 1), ln(1 + e^x), GELU's tanh approximation, max(0, min(1, x / 6 + 1/2)),
// x times that; and the two that take an alpha: x for x >= 0 else alpha * x,
// and x for x >= 0 else alpha * (e^x - 1).
enum class UnaryOp : std::uint8_t {
  Relu,
  Silu,
  Sigmoid,
  Tanh,
  Exp,
  Log,
  Sqrt,
  Rsqrt,
  Negate,
  Erf,
  Not,
  Abs,
  Reciprocal,
  Sin,
  Cos,
  Floor,
  Ceil,
  Round,
  Sign,
  Softplus,
  GeluTanh,
  HardSigmoid,
  HardSwish,
  LeakyRelu,
  Elu,
};

// A unary function with its one option: `alpha`, which LeakyRelu and Elu
// take (finite) and every other function leaves 0.
//
//   graph::UnaryOptions{graph::UnaryOp::LeakyRelu, 0.2F}
struct UnaryOptions {
  UnaryOp op = UnaryOp::Relu;
  float alpha = 0.0F;
  // Compares alpha bit for bit, so that options holding a NaN equal
  // themselves.
  friend bool operator==(const UnaryOptions& left, const UnaryOptions& right) noexcept {
    return left.op == right.op &&
           std::bit_cast<std::uint32_t>(left.alpha) == std::bit_cast<std::uint32_t>(right.alpha);
  }
};

// Renders the enumerator's name: Relu, Silu, ...; a value outside the
// enumeration as UnaryOp(201).
std::ostream& operator<<(std::ostream& out, UnaryOp op);

}  // namespace graph

namespace graph::op {

// Whether `op` is one of UnaryOp's enumerators.
[[nodiscard]] constexpr bool is_known(UnaryOp op) noexcept { return op <= UnaryOp::Elu; }

// Whether `op` takes an alpha: LeakyRelu and Elu.
[[nodiscard]] constexpr bool takes_alpha(UnaryOp op) noexcept {
  return op == UnaryOp::LeakyRelu || op == UnaryOp::Elu;
}

// The alpha that unary(op, x) gives `op`: 0.01 for LeakyRelu, 1 for Elu, as
// the usual frameworks default them; 0 for a function without one.
[[nodiscard]] constexpr float default_alpha(UnaryOp op) noexcept {
  switch (op) {
    case UnaryOp::LeakyRelu: return 0.01F;
    case UnaryOp::Elu: return 1.0F;
    default: return 0.0F;
  }
}

// The payload of the Unary kind: which function it applies, and its alpha
// (0 for a function without one).
struct Unary {
  static constexpr std::string_view name = "Unary";
  UnaryOp op = UnaryOp::Relu;
  float alpha = 0.0F;
  // Bit for bit, as UnaryOptions compares.
  friend bool operator==(Unary left, Unary right) noexcept {
    return left.op == right.op &&
           std::bit_cast<std::uint32_t>(left.alpha) == std::bit_cast<std::uint32_t>(right.alpha);
  }
};

// Element-wise unary function, shaped as GELU is: exactly one input of any
// shape, rank 0 and zero extents included; the result is a copy of it.
// Checks, in order: exactly one input; the op is a UnaryOp ("Unary op is not
// a known UnaryOp"); for LeakyRelu and Elu a finite alpha ("Unary alpha must
// be finite"), for every other function an alpha of 0 ("Unary alpha is taken
// only by LeakyRelu and Elu"). Which function it is plays no part in the
// shape.
//
// Example: [2, 0, 3] gives [2, 0, 3]; two inputs are refused with
// "wrong input arity".
[[nodiscard]] Result<TensorShape> unary_op_shape(InputShapes inputs, const Unary& payload);

// unary_op_shape, writing the result over `output`, which must not be the
// input. On refusal `output` is unchanged.
[[nodiscard]] Result<void> unary_op_shape_into(InputShapes inputs, const Unary& payload,
                                               TensorShape& output);

// The rule that a Unary kind runs, chosen by its payload.
[[nodiscard]] inline Result<void> shape_rule_into(const Unary& payload, InputShapes inputs,
                                                  TensorShape& output) {
  return unary_op_shape_into(inputs, payload, output);
}

// The types an op accepts: Not takes bool; Relu any numeric type; Negate,
// Abs and Sign the signed ones; every other function a float type.
[[nodiscard]] constexpr TypeClass accepted_types(UnaryOp op) noexcept {
  switch (op) {
    case UnaryOp::Not: return TypeClass::Bool;
    case UnaryOp::Relu: return TypeClass::Numeric;
    case UnaryOp::Negate:
    case UnaryOp::Abs:
    case UnaryOp::Sign: return TypeClass::SignedNumeric;
    default: return TypeClass::Float;
  }
}

// Unary's types: an input of the op's accepted types; the result is its
// type.
[[nodiscard]] inline Result<ElementType> type_rule(const Unary& payload, InputTypes types) {
  auto input = input_type(types, 0);
  if (!input) {
    return input;
  }
  return of_class("Unary", "input", *input, accepted_types(payload.op));
}

// Writes " { op: Relu }", or " { op: LeakyRelu, alpha: 0.2 }" for a
// function with an alpha: the text that follows the kind's name in a
// listing.
void write_options(std::ostream& out, const Unary& payload);

// The Unary kind's declaration (kind_declaration.hpp).
template <>
struct Kind<KindTag::Unary> {
  using Payload = Unary;
  static constexpr Operands operands = Operands::exactly(1);
  static Cost cost(const Unary& /*payload*/, const CostQuery& query) noexcept {
    return elementwise_cost(query);
  }
};

}  // namespace graph::op
