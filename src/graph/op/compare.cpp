/*
 * Gives a comparison the broadcast shape of its operands and the element type Bool. The shape rule
 * is where an unknown op is refused; type_rule ignores the payload and would accept one.
 */
#include "graph/op/compare.hpp"

#include <ostream>

#include "graph/op/add_shape.hpp"
#include "graph/op/shape_result.hpp"

namespace graph {

std::ostream& operator<<(std::ostream& out, CompareOp op) {
  switch (op) {
    case CompareOp::Equal: return out << "Equal";
    case CompareOp::NotEqual: return out << "NotEqual";
    case CompareOp::Less: return out << "Less";
    case CompareOp::LessEqual: return out << "LessEqual";
    case CompareOp::Greater: return out << "Greater";
    case CompareOp::GreaterEqual: return out << "GreaterEqual";
  }
  // No default case above, so compilers that check enum switches can warn when a new enumerator
  // lacks its name.
  return out << "CompareOp(" << static_cast<unsigned>(op) << ')';
}

}  // namespace graph

namespace graph::op {

Result<void> compare_shape_into(InputShapes inputs, const Compare& payload, TensorShape& output) {
  if (auto written = broadcast_pair_into(inputs, output); !written) {
    return written;
  }
  // Tested after the broadcast, so [2] against [3] with op 200 reports the dimensions, not the op.
  if (!is_known(payload.op)) {
    return shape_refusal("Compare op is not a known CompareOp");
  }
  return {};
}

Result<TensorShape> compare_shape(InputShapes inputs, const Compare& payload) {
  return shape_result(compare_shape_into, inputs, payload);
}

void write_options(std::ostream& out, const Compare& payload) {
  out << " { op: " << payload.op << " }";
}

Result<ElementType> type_rule(const Compare& /*payload*/, InputTypes types) {
  // The operands' common type serves only as a check; returning it on success would type a
  // comparison of two F32 inputs as F32.
  if (auto operands = one_type("Compare", types, 2, TypeClass::Any); !operands) {
    return operands;
  }
  return ElementType::Bool;
}

}  // namespace graph::op
