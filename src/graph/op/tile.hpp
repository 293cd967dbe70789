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

// The payload of the Tile kind: how often the input is repeated along each
// of its axes. Up to six repeats are kept inline, as a shape's extents are.
struct Tile {
  static constexpr std::string_view name = "Tile";
  Dimensions repeats;
  friend bool operator==(const Tile&, const Tile&) = default;
};

// Tile of one input: result extent i is the input's extent i times
// repeats[i]. Checks, in order: exactly one input; one repeat per input
// axis ("Tile repeats must have one entry per input axis"); every repeat at
// least 1 ("Tile repeats must be at least 1"); every result extent at most
// 4294967295 ("Tile result extent exceeds 32 bits"). A zero extent stays
// zero, however often it is repeated.
//
// Example: [2, 3] with repeats [4, 1] gives [8, 3].
[[nodiscard]] Result<TensorShape> tile_shape(InputShapes inputs, const Tile& payload);

// tile_shape, writing the result over `output`, which must not be the input
// or the payload's repeats. On refusal `output` is unchanged.
[[nodiscard]] Result<void> tile_shape_into(InputShapes inputs, const Tile& payload,
                                           TensorShape& output);

// The rule that a Tile kind runs, chosen by its payload.
[[nodiscard]] inline Result<void> shape_rule_into(const Tile& payload, InputShapes inputs,
                                                  TensorShape& output) {
  return tile_shape_into(inputs, payload, output);
}

// Writes " { repeats: [4, 1] }", the text that follows the kind's name in a
// listing.
void write_options(std::ostream& out, const Tile& payload);

// Tile's types: any input; the result is its type.
[[nodiscard]] inline Result<ElementType> type_rule(const Tile& /*payload*/, InputTypes types) {
  return input_type(types, 0);
}

// The Tile kind's declaration (kind_declaration.hpp).
template <>
struct Kind<KindTag::Tile> {
  using Payload = Tile;
  static constexpr Operands operands = Operands::exactly(1);
  static auto lists(const Tile& payload) noexcept { return std::tie(payload.repeats); }
  static Cost cost(const Tile& /*payload*/, const CostQuery& query) noexcept {
    return movement_cost(query);
  }
};

}  // namespace graph::op
