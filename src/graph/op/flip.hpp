#pragma once

#include <iosfwd>
#include <string_view>
#include <tuple>

#include "graph/op/arity.hpp"
#include "graph/op/axis_list.hpp"
#include "graph/op/kind_declaration.hpp"
#include "graph/op/type_check.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph::op {

// The payload of the Flip kind: the axes whose order it reverses.
struct Flip {
  static constexpr std::string_view name = "Flip";
  AxisList axes{};
  friend bool operator==(const Flip&, const Flip&) = default;
};

// Reverses the order of the elements along each of `axes`: the result has
// the input's shape. Checks, in order: exactly one input; the axes are one or
// more distinct axes below the input's rank ("Flip axes must be one or more
// distinct input axes"), so a scalar is always refused.
//
// Example: [2, 3, 4] flipped along [2, 0] is [2, 3, 4]; along [1, 1] or [3]
// it is refused.
[[nodiscard]] Result<void> shape_rule_into(const Flip& payload, InputShapes inputs,
                                           TensorShape& output);

// Writes " { axes: [2, 0] }", the text that follows the kind's name in a
// listing.
void write_options(std::ostream& out, const Flip& payload);

// Flip's types: any input; the result is its type.
[[nodiscard]] inline Result<ElementType> type_rule(const Flip& /*payload*/, InputTypes types) {
  return input_type(types, 0);
}

// The Flip kind's declaration (kind_declaration.hpp).
template <>
struct Kind<KindTag::Flip> {
  using Payload = Flip;
  static constexpr Operands operands = Operands::exactly(1);
  static auto lists(const Flip& payload) noexcept { return std::tie(payload.axes); }
  static Cost cost(const Flip& /*payload*/, const CostQuery& query) noexcept {
    return movement_cost(query);
  }
};

}  // namespace graph::op
