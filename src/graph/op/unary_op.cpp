/*
 * Prints unary operators, validates a Unary payload and gives its result the input's shape. The
 * payload check ties alpha to the operator: those that take it need a finite value, and the others
 * must leave it at zero. The option text follows the same split through takes_alpha, so alpha is
 * printed just where it has a meaning.
 */
#include "graph/op/unary_op.hpp"

#include <cmath>
#include <ostream>

#include "graph/op/shape_result.hpp"
#include "graph/support/float_text.hpp"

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
    case UnaryOp::Abs: return out << "Abs";
    case UnaryOp::Reciprocal: return out << "Reciprocal";
    case UnaryOp::Sin: return out << "Sin";
    case UnaryOp::Cos: return out << "Cos";
    case UnaryOp::Floor: return out << "Floor";
    case UnaryOp::Ceil: return out << "Ceil";
    case UnaryOp::Round: return out << "Round";
    case UnaryOp::Sign: return out << "Sign";
    case UnaryOp::Softplus: return out << "Softplus";
    case UnaryOp::GeluTanh: return out << "GeluTanh";
    case UnaryOp::HardSigmoid: return out << "HardSigmoid";
    case UnaryOp::HardSwish: return out << "HardSwish";
    case UnaryOp::LeakyRelu: return out << "LeakyRelu";
    case UnaryOp::Elu: return out << "Elu";
  }
  // Reached by a value that matches no case above. The cast prints its number; streaming op itself
  // would call this operator again without end.
  return out << "UnaryOp(" << static_cast<unsigned>(op) << ')';
}

}  // namespace graph

namespace graph::op {

Result<void> unary_op_shape_into(InputShapes inputs, const Unary& payload, TensorShape& output) {
  if (auto arity = exact_arity(inputs, 1); !arity) {
    return arity;
  }
  // Tested before takes_alpha, so that an unknown operator is refused as such and not for its
  // alpha.
  if (!is_known(payload.op)) {
    return shape_refusal("Unary op is not a known UnaryOp");
  }
  if (takes_alpha(payload.op)) {
    if (!std::isfinite(payload.alpha)) {
      return shape_refusal("Unary alpha must be finite");
    }
  } else if (payload.alpha != 0.0F) {
    // NaN lands here as well, since it compares unequal to zero, while -0.0 compares equal and is
    // accepted.
    return shape_refusal("Unary alpha is taken only by LeakyRelu and Elu");
  }
  // Written last, so a refusal leaves the output untouched.
  output.dimensions.assign(inputs[0]->dimensions);
  return {};
}

Result<TensorShape> unary_op_shape(InputShapes inputs, const Unary& payload) {
  return shape_result(unary_op_shape_into, inputs, payload);
}

void write_options(std::ostream& out, const Unary& payload) {
  out << " { op: " << payload.op;
  if (takes_alpha(payload.op)) {
    out << ", alpha: ";
    write_exact_float(out, payload.alpha);
  }
  out << " }";
}

}  // namespace graph::op
