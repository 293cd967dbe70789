#include "graph/op/binary.hpp"

#include <ostream>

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
  return out << "BinaryOp(" << static_cast<unsigned>(op) << ')';
}

}  // namespace graph

namespace graph::op {

Result<TensorShape> binary_shape(InputShapes inputs, const Binary& payload) {
  return shape_result(binary_shape_into, inputs, payload);
}

void write_options(std::ostream& out, const Binary& payload) {
  out << " { op: " << payload.op << " }";
}

}  // namespace graph::op
