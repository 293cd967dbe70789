/*
 * Names the logical functions for listings and gives their results a shape and a type, using the
 * same pairwise broadcast for all three.
 */
#include "graph/op/logical.hpp"

#include <ostream>

#include "graph/op/add_shape.hpp"
#include "graph/op/shape_result.hpp"

namespace graph {

std::ostream& operator<<(std::ostream& out, LogicalOp op) {
  switch (op) {
    case LogicalOp::And: return out << "And";
    case LogicalOp::Or: return out << "Or";
    case LogicalOp::Xor: return out << "Xor";
  }
  // The cast makes the stream print a number; an 8-bit value would come out as a character.
  return out << "LogicalOp(" << static_cast<unsigned>(op) << ')';
}

}  // namespace graph

namespace graph::op {

Result<void> logical_shape_into(InputShapes inputs, const Logical& payload, TensorShape& output) {
  // The broadcast runs first, so when shapes and op are both wrong, the shapes' refusal is
  // reported. An unknown op is refused only after the output has been overwritten.
  if (auto written = broadcast_pair_into(inputs, output); !written) {
    return written;
  }
  if (!is_known(payload.op)) {
    return shape_refusal("Logical op is not a known LogicalOp");
  }
  return {};
}

Result<TensorShape> logical_shape(InputShapes inputs, const Logical& payload) {
  return shape_result(logical_shape_into, inputs, payload);
}

void write_options(std::ostream& out, const Logical& payload) {
  out << " { op: " << payload.op << " }";
}

Result<ElementType> type_rule(const Logical& /*payload*/, InputTypes types) {
  return one_type("Logical", types, 2, TypeClass::Bool);
}

}  // namespace graph::op
