/*
 * Passes one input's shape through for a known function and prints the function's name in
 * listings. The shape rule depends on the op only for being a valid enumerator.
 */
#include "graph/op/unary_op.hpp"

#include <ostream>

#include "graph/op/shape_result.hpp"

namespace graph {

std::ostream& operator<<(std::ostream& out, UnaryOp op) {
  switch (op) {
    case UnaryOp::Relu: return out << "Relu";
    case UnaryOp::Silu: return out << "Silu";
    case UnaryOp::Sigmoid: return out << "Sigmoid";
    case UnaryOp::Tanh: return out << "Tanh";
    case UnaryOp::Exp: return out << "Exp";
    case UnaryOp::Log: return out << "Log";
    case UnaryOp::Sqrt: return out << "Sqrt";
    case UnaryOp::Rsqrt: return out << "Rsqrt";
    case UnaryOp::Negate: return out << "Negate";
    case UnaryOp::Erf: return out << "Erf";
    case UnaryOp::Not: return out << "Not";
  }
  // The cast makes the value print as a number; as its 8-bit underlying type it would print as a
  // character.
  return out << "UnaryOp(" << static_cast<unsigned>(op) << ')';
}

}  // namespace graph

namespace graph::op {

Result<void> unary_op_shape_into(InputShapes inputs, const Unary& payload, TensorShape& output) {
  if (auto arity = exact_arity(inputs, 1); !arity) {
    return arity;
  }
  // A UnaryOp can hold any 8-bit value, and accepted_types would treat an unknown one as a float
  // function, so it is refused here.
  if (!is_known(payload.op)) {
    return shape_refusal("Unary op is not a known UnaryOp");
  }
  output.dimensions.assign(inputs[0]->dimensions);
  return {};
}

Result<TensorShape> unary_op_shape(InputShapes inputs, const Unary& payload) {
  return shape_result(unary_op_shape_into, inputs, payload);
}

void write_options(std::ostream& out, const Unary& payload) {
  out << " { op: " << payload.op << " }";
}

}  // namespace graph::op
