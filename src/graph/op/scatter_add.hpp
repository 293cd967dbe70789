#pragma once

#include <cstdint>
#include <iosfwd>
#include <string_view>

#include "graph/op/arity.hpp"
#include "graph/op/kind_declaration.hpp"
#include "graph/op/type_check.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph::op {

// The payload of the ScatterAdd kind: the axis along which each index names
// the element of the input that an update is added to.
struct ScatterAdd {
  static constexpr std::string_view name = "ScatterAdd";
  std::uint32_t axis = 0;
  friend bool operator==(ScatterAdd, ScatterAdd) = default;
};

// ScatterAdd of updates (input 2) into an input (input 0) at indices
// (input 1) along `axis`: a copy of the input, to whose element at the
// position of update [i, j, ...], but at indices[i, j, ...] along the axis,
// that update is added (updates landing on one element all add up). The
// result has the input's shape. Checks, in order: exactly three inputs;
// the input's and the indices' ranks equal ("ScatterAdd inputs must have
// the same rank"); axis < rank ("ScatterAdd axis is out of range"); off the
// axis, each extent of the indices at most the input's ("ScatterAdd
// indices extent 5 exceeds input extent 4 at axis 0"); the updates exactly
// the indices' shape ("ScatterAdd updates must have the indices' shape").
//
// Example: input [4, 10], indices and updates [4, 3] along axis 1 give
// [4, 10].
[[nodiscard]] Result<void> scatter_add_shape_into(InputShapes inputs, const ScatterAdd& payload,
                                                  TensorShape& output);

// The rule that a ScatterAdd kind runs, chosen by its payload.
[[nodiscard]] inline Result<void> shape_rule_into(const ScatterAdd& payload, InputShapes inputs,
                                                  TensorShape& output) {
  return scatter_add_shape_into(inputs, payload, output);
}

// Writes " { axis: 1 }", the text that follows the kind's name in a
// listing.
void write_options(std::ostream& out, const ScatterAdd& payload);

// ScatterAdd's types, in order: integer indices ("ScatterAdd indices must
// be integer, not f32"); the input and the updates of one type ("ScatterAdd
// input and updates must have one element type, not f32 and f16"), which
// is numeric ("ScatterAdd input must be numeric, not bool"). The result has
// that type.
[[nodiscard]] Result<ElementType> type_rule(const ScatterAdd& payload, InputTypes types);

// The ScatterAdd kind's declaration (kind_declaration.hpp).
template <>
struct Kind<KindTag::ScatterAdd> {
  using Payload = ScatterAdd;
  static constexpr Operands operands = Operands::exactly(3);
  static Cost cost(const ScatterAdd& /*payload*/, const CostQuery& query) noexcept {
    return movement_cost(query);
  }
};

}  // namespace graph::op
