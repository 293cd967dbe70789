#pragma once

#include <cstdint>
#include <iosfwd>
#include <string_view>

#include "graph/op/arity.hpp"
#include "graph/op/kind_declaration.hpp"
#include "graph/op/type_check.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph {

// The element-wise functions of two operands, beyond add: left - right,
// left * right, left / right, the larger and the smaller of the two, and
// left raised to the power right.
enum class BinaryOp : std::uint8_t { Subtract, Multiply, Divide, Maximum, Minimum, Power };

// Renders the enumerator's name: Subtract, Multiply, ...; a value outside
// the enumeration as BinaryOp(200).
std::ostream& operator<<(std::ostream& out, BinaryOp op);

}  // namespace graph

namespace graph::op {

// Whether `op` is one of BinaryOp's enumerators.
[[nodiscard]] constexpr bool is_known(BinaryOp op) noexcept { return op <= BinaryOp::Power; }

// The payload of the Binary kind: which function it applies.
struct Binary {
  static constexpr std::string_view name = "Binary";
  BinaryOp op = BinaryOp::Subtract;
  friend bool operator==(Binary, Binary) = default;
};

// Element-wise binary function, shaped as add is: the broadcast of input 0
// (left) with input 1 (right). Checks, in order: at least two inputs ("wrong
// input arity" otherwise; a third or later input is accepted and plays no
// part); the two shapes broadcast; the op is a BinaryOp ("Binary op is not
// a known BinaryOp"). Which function it is plays no part in the shape.
//
// Example: [2, 1, 4] and [3, 1] give [2, 3, 4]; [2] and [3] are refused
// with "dimensions 2 and 3 cannot be broadcast".
[[nodiscard]] Result<TensorShape> binary_shape(InputShapes inputs, const Binary& payload);

// binary_shape, writing the result over `output`, which must not be an
// input. On refusal `output` holds unspecified extents.
[[nodiscard]] Result<void> binary_shape_into(InputShapes inputs, const Binary& payload,
                                             TensorShape& output);

// The rule that a Binary kind runs, chosen by its payload.
[[nodiscard]] inline Result<void> shape_rule_into(const Binary& payload, InputShapes inputs,
                                                  TensorShape& output) {
  return binary_shape_into(inputs, payload, output);
}

// Writes " { op: Subtract }", the text that follows the kind's name in a
// listing.
void write_options(std::ostream& out, const Binary& payload);

// Binary's types: two operands of one numeric type; the result is theirs.
[[nodiscard]] inline Result<ElementType> type_rule(const Binary& /*payload*/, InputTypes types) {
  return one_type("Binary", types, 2, TypeClass::Numeric);
}

// The Binary kind's declaration (kind_declaration.hpp).
template <>
struct Kind<KindTag::Binary> {
  using Payload = Binary;
  static constexpr Operands operands = Operands::exactly(2);
  static Cost cost(const Binary& /*payload*/, const CostQuery& query) noexcept {
    return elementwise_cost(query);
  }
};

}  // namespace graph::op
