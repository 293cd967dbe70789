/*
 * Derives the result shape of a two-operand element-wise kind and writes its listing text. The
 * checks live in binary_shape_into; binary_shape hands that rule to shape_result instead of
 * repeating them.
 */
#include "graph/op/binary.hpp"

#include <ostream>

#include "graph/op/add_shape.hpp"
#include "graph/op/shape_result.hpp"

namespace graph {

std::ostream& operator<<(std::ostream& out, BinaryOp op) {
  switch (op) {
    case BinaryOp::Subtract: return out << "Subtract";
    case BinaryOp::Multiply: return out << "Multiply";
    case BinaryOp::Divide: return out << "Divide";
    case BinaryOp::Maximum: return out << "Maximum";
    case BinaryOp::Minimum: return out << "Minimum";
    case BinaryOp::Power: return out << "Power";
  }
  // Reached only by a value outside the enumeration, since each case returns. The cast to unsigned
  // makes 200 print as digits; a std::uint8_t would be streamed as a character.
  return out << "BinaryOp(" << static_cast<unsigned>(op) << ')';
}

}  // namespace graph

namespace graph::op {

Result<void> binary_shape_into(InputShapes inputs, const Binary& payload, TensorShape& output) {
  // Every element-wise function of two inputs has the add rule's shape.
  if (auto written = broadcast_pair_into(inputs, output); !written) {
    return written;
  }
  // The broadcast is already in `output` here, so this refusal leaves it overwritten.
  if (!is_known(payload.op)) {
    return shape_refusal("Binary op is not a known BinaryOp");
  }
  return {};
}

Result<TensorShape> binary_shape(InputShapes inputs, const Binary& payload) {
  return shape_result(binary_shape_into, inputs, payload);
}

void write_options(std::ostream& out, const Binary& payload) {
  out << " { op: " << payload.op << " }";
}

}  // namespace graph::op
