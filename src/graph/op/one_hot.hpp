#pragma once

#include <cstdint>
#include <iosfwd>
#include <string_view>

#include "graph/op/arity.hpp"
#include "graph/op/kind_declaration.hpp"
#include "graph/op/type_check.hpp"
#include "graph/vocabulary/element_type.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph::op {

// The payload of the OneHot kind: along a new axis `axis` of extent
// `depth`, 1 where the position equals the index and 0 elsewhere, of type
// `type`. An index outside 0 to depth - 1 gives a row of zeros.
struct OneHot {
  static constexpr std::string_view name = "OneHot";
  std::uint32_t depth = 1;
  std::uint32_t axis = 0;
  ElementType type = ElementType::F32;
  friend bool operator==(OneHot, OneHot) = default;
};

// OneHot's shape: the indices' shape with `depth` inserted at `axis`.
// Checks, in order: exactly one input; depth >= 1 ("OneHot depth must be at
// least 1"); axis <= rank of the indices ("OneHot axis is out of range":
// the new axis may go last).
//
// Example: indices [2, 3], depth 10, axis 2 give [2, 3, 10]; axis 0 gives
// [10, 2, 3].
[[nodiscard]] Result<TensorShape> one_hot_shape(InputShapes inputs, const OneHot& payload);

// one_hot_shape, writing the result over `output`, which must not be the
// input. On refusal `output` is unchanged.
[[nodiscard]] Result<void> one_hot_shape_into(InputShapes inputs, const OneHot& payload,
                                              TensorShape& output);

// The rule that a OneHot kind runs, chosen by its payload.
[[nodiscard]] inline Result<void> shape_rule_into(const OneHot& payload, InputShapes inputs,
                                                  TensorShape& output) {
  return one_hot_shape_into(inputs, payload, output);
}

// Writes " { depth: 10, axis: 2, type: f32 }", the text that follows the
// kind's name in a listing.
void write_options(std::ostream& out, const OneHot& payload);

// OneHot's types, in order: integer indices ("OneHot indices must be
// integer, not f32"); a requested type that is an ElementType ("OneHot type
// is not a known ElementType"), any of them, bool included. The result has
// the requested type.
[[nodiscard]] Result<ElementType> type_rule(const OneHot& payload, InputTypes types);

// The OneHot kind's declaration (kind_declaration.hpp).
template <>
struct Kind<KindTag::OneHot> {
  using Payload = OneHot;
  static constexpr Operands operands = Operands::exactly(1);
  static Cost cost(const OneHot& /*payload*/, const CostQuery& query) noexcept {
    return movement_cost(query);
  }
};

}  // namespace graph::op
