#pragma once

#include <iosfwd>
#include <string_view>
#include <tuple>

#include "graph/op/arity.hpp"
#include "graph/op/kind_declaration.hpp"
#include "graph/op/type_check.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph::op {

// The payload of the Expand kind: the shape the input is broadcast to.
struct Expand {
  static constexpr std::string_view name = "Expand";
  TensorShape shape;
  friend bool operator==(const Expand&, const Expand&) = default;
};

// Expand (broadcast) of one input to payload.shape, which becomes the
// result. Checks, in order: exactly one input; broadcasting the input
// against the shape (as add broadcasts its operands) gives exactly the
// shape. Every refusal of the second check, a failed broadcast included, is
// "Expand target is not a broadcast of the input". So the input's rank is at
// most the shape's, and each input extent, aligned at the right, equals the
// shape's or is 1: 1 expands to 0, but 0 does not expand to 1.
//
// Example: [3, 1] expands to [2, 3, 4]; [3] does not expand to [2, 1].
[[nodiscard]] Result<TensorShape> expand_shape(InputShapes inputs, const Expand& payload);

// expand_shape, writing the result over `output`, which must not be the
// input or payload.shape. On refusal `output` holds unspecified extents.
//
[[nodiscard]] Result<void> expand_shape_into(InputShapes inputs, const Expand& payload,
                                             TensorShape& output);

// The rule that an Expand kind runs, chosen by its payload.
[[nodiscard]] inline Result<void> shape_rule_into(const Expand& payload, InputShapes inputs,
                                                  TensorShape& output) {
  return expand_shape_into(inputs, payload, output);
}

// Writes " { shape: TensorShape([2, 3]) }", the text that follows the kind's
// name in a listing.
void write_options(std::ostream& out, const Expand& payload);

// Expand's types: any input; the result is its type.
[[nodiscard]] inline Result<ElementType> type_rule(const Expand& /*payload*/, InputTypes types) {
  return input_type(types, 0);
}

// The Expand kind's declaration (kind_declaration.hpp).
template <>
struct Kind<KindTag::Expand> {
  using Payload = Expand;
  static constexpr Operands operands = Operands::exactly(1);
  static auto lists(const Expand& payload) noexcept { return std::tie(payload.shape.dimensions); }
  static Cost cost(const Expand& /*payload*/, const CostQuery& query) noexcept {
    return movement_cost(query);
  }
};

}  // namespace graph::op
