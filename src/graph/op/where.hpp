#pragma once

#include <iosfwd>
#include <string_view>

#include "graph/op/arity.hpp"
#include "graph/op/kind_declaration.hpp"
#include "graph/op/type_check.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph::op {

// The payload of the Where kind, which has no options: element by element,
// input 1 where the condition (input 0) holds, else input 2.
struct Where {
  static constexpr std::string_view name = "Where";
  friend bool operator==(Where, Where) = default;
};

// Where's shape: the broadcast of the condition, then the first branch,
// then the second. Checks, in order: exactly three inputs; the condition
// broadcasts with the first branch; that broadcast with the second branch.
// A refusal names the extents as broadcast sees them, the left one from
// the earlier inputs.
//
// Example: [4, 1], [3] and [] give [4, 3]; [2], [3] and [3] are refused
// with "dimensions 2 and 3 cannot be broadcast".
[[nodiscard]] Result<TensorShape> where_shape(InputShapes inputs, const Where& payload);

// where_shape, writing the result over `output`, which must not be an
// input. On refusal `output` holds unspecified extents.
[[nodiscard]] Result<void> where_shape_into(InputShapes inputs, const Where& payload,
                                            TensorShape& output);

// The rule that a Where kind runs, chosen by its payload.
[[nodiscard]] inline Result<void> shape_rule_into(const Where& payload, InputShapes inputs,
                                                  TensorShape& output) {
  return where_shape_into(inputs, payload, output);
}

// Where has no options: writes nothing.
void write_options(std::ostream& out, const Where& payload);

// Where's types, in input order: a bool condition ("Where condition must be
// bool, not f32"), then two branches of one type, any type ("Where branches
// must have one element type, not f32 and f16"); the result is theirs.
[[nodiscard]] Result<ElementType> type_rule(const Where& /*payload*/, InputTypes types);

// The Where kind's declaration (kind_declaration.hpp).
template <>
struct Kind<KindTag::Where> {
  using Payload = Where;
  static constexpr Operands operands = Operands::exactly(3);
  static Cost cost(const Where& /*payload*/, const CostQuery& query) noexcept {
    return movement_cost(query);
  }
};

}  // namespace graph::op
