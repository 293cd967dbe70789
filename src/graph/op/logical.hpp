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

// The element-wise logical functions of two bool operands: both, either,
// exactly one. Logical not is UnaryOp::Not.
enum class LogicalOp : std::uint8_t { And, Or, Xor };

// Renders the enumerator's name: And, Or, Xor; a value outside the
// enumeration as LogicalOp(200).
std::ostream& operator<<(std::ostream& out, LogicalOp op);

}  // namespace graph

namespace graph::op {

// Whether `op` is one of LogicalOp's enumerators.
[[nodiscard]] constexpr bool is_known(LogicalOp op) noexcept { return op <= LogicalOp::Xor; }

// The payload of the Logical kind: which function it applies.
struct Logical {
  static constexpr std::string_view name = "Logical";
  LogicalOp op = LogicalOp::And;
  friend bool operator==(Logical, Logical) = default;
};

// Element-wise logical function, shaped as add is: the broadcast of input 0
// (left) with input 1 (right). Checks, in order: at least two inputs
// ("wrong input arity" otherwise; a third or later input plays no part);
// the two shapes broadcast; the op is a LogicalOp ("Logical op is not a
// known LogicalOp").
[[nodiscard]] Result<TensorShape> logical_shape(InputShapes inputs, const Logical& payload);

// logical_shape, writing the result over `output`, which must not be an
// input. On refusal `output` holds unspecified extents.
[[nodiscard]] Result<void> logical_shape_into(InputShapes inputs, const Logical& payload,
                                              TensorShape& output);

// The rule that a Logical kind runs, chosen by its payload.
[[nodiscard]] inline Result<void> shape_rule_into(const Logical& payload, InputShapes inputs,
                                                  TensorShape& output) {
  return logical_shape_into(inputs, payload, output);
}

// Writes " { op: And }", the text that follows the kind's name in a
// listing.
void write_options(std::ostream& out, const Logical& payload);

// Logical's types: two bool operands; the result is bool.
[[nodiscard]] Result<ElementType> type_rule(const Logical& /*payload*/, InputTypes types);

// The Logical kind's declaration (kind_declaration.hpp).
template <>
struct Kind<KindTag::Logical> {
  using Payload = Logical;
  static constexpr Operands operands = Operands::exactly(2);
  static Cost cost(const Logical& /*payload*/, const CostQuery& query) noexcept {
    return movement_cost(query);
  }
};

}  // namespace graph::op
