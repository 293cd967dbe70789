#pragma once

#include <cstdint>
#include <iosfwd>
#include <string_view>

#include "graph/op/arity.hpp"
#include "graph/op/type_check.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph {

// The element-wise functions of one operand, beyond GELU: max(x, 0),
// x * sigmoid(x), 1 / (1 + e^-x), tanh x, e^x, ln x, sqrt x, 1 / sqrt x, -x,
// the error function and logical not.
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
};

// Renders the enumerator's name: Relu, Silu, ...; a value outside the
// enumeration as UnaryOp(201).
std::ostream& operator<<(std::ostream& out, UnaryOp op);

}  // namespace graph

namespace graph::op {

// Whether `op` is one of UnaryOp's enumerators.
[[nodiscard]] constexpr bool is_known(UnaryOp op) noexcept { return op <= UnaryOp::Not; }

// The payload of the Unary kind: which function it applies.
struct Unary {
  static constexpr std::string_view name = "Unary";
  UnaryOp op = UnaryOp::Relu;
  friend bool operator==(Unary, Unary) = default;
};

// Element-wise unary function, shaped as GELU is: exactly one input of any
// shape, rank 0 and zero extents included; the result is a copy of it.
// Checks, in order: exactly one input; the op is a UnaryOp ("Unary op is not
// a known UnaryOp"). Which function it is plays no part in the shape.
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

// The types an op accepts: Not takes bool; Relu any numeric type; Negate
// the signed ones; every other function a float type.
[[nodiscard]] constexpr TypeClass accepted_types(UnaryOp op) noexcept {
  switch (op) {
    case UnaryOp::Not: return TypeClass::Bool;
    case UnaryOp::Relu: return TypeClass::Numeric;
    case UnaryOp::Negate: return TypeClass::SignedNumeric;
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

// Writes " { op: Relu }", the text that follows the kind's name in a
// listing.
void write_options(std::ostream& out, const Unary& payload);

}  // namespace graph::op
