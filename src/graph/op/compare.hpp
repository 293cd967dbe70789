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

// The element-wise comparisons of two operands: left == right, left !=
// right, left < right, left <= right, left > right, left >= right.
enum class CompareOp : std::uint8_t { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };

// Renders the enumerator's name: Equal, Less, ...; a value outside the
// enumeration as CompareOp(200).
std::ostream& operator<<(std::ostream& out, CompareOp op);

}  // namespace graph

namespace graph::op {

// Whether `op` is one of CompareOp's enumerators.
[[nodiscard]] constexpr bool is_known(CompareOp op) noexcept {
  return op <= CompareOp::GreaterEqual;
}

// The payload of the Compare kind: which comparison it makes.
struct Compare {
  static constexpr std::string_view name = "Compare";
  CompareOp op = CompareOp::Equal;
  friend bool operator==(Compare, Compare) = default;
};

// Element-wise comparison, shaped as add is: the broadcast of input 0
// (left) with input 1 (right). Checks, in order: at least two inputs
// ("wrong input arity" otherwise; a third or later input plays no part);
// the two shapes broadcast; the op is a CompareOp ("Compare op is not a
// known CompareOp").
//
// Example: [2, 1, 4] and [3, 1] give [2, 3, 4].
[[nodiscard]] Result<TensorShape> compare_shape(InputShapes inputs, const Compare& payload);

// compare_shape, writing the result over `output`, which must not be an
// input. On refusal `output` holds unspecified extents.
[[nodiscard]] Result<void> compare_shape_into(InputShapes inputs, const Compare& payload,
                                              TensorShape& output);

// The rule that a Compare kind runs, chosen by its payload.
[[nodiscard]] inline Result<void> shape_rule_into(const Compare& payload, InputShapes inputs,
                                                  TensorShape& output) {
  return compare_shape_into(inputs, payload, output);
}

// Writes " { op: Less }", the text that follows the kind's name in a
// listing.
void write_options(std::ostream& out, const Compare& payload);

// Compare's types: two operands of one type, any type, bool included; the
// result is bool.
[[nodiscard]] Result<ElementType> type_rule(const Compare& /*payload*/, InputTypes types);

// The Compare kind's declaration (kind_declaration.hpp).
template <>
struct Kind<KindTag::Compare> {
  using Payload = Compare;
  static constexpr Operands operands = Operands::exactly(2);
  static Cost cost(const Compare& /*payload*/, const CostQuery& query) noexcept {
    return movement_cost(query);
  }
};

}  // namespace graph::op
