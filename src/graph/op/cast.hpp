#pragma once

#include <iosfwd>
#include <string_view>

#include "graph/op/arity.hpp"
#include "graph/op/kind_declaration.hpp"
#include "graph/op/type_check.hpp"
#include "graph/vocabulary/element_type.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph::op {

// The payload of the Cast kind: the element type the input is converted
// to.
struct Cast {
  static constexpr std::string_view name = "Cast";
  ElementType type = ElementType::F32;
  friend bool operator==(Cast, Cast) = default;
};

// Cast's shape: exactly one input of any shape, which the result keeps.
[[nodiscard]] Result<TensorShape> cast_shape(InputShapes inputs, const Cast& payload);

// cast_shape, writing the result over `output`, which must not be the
// input. On refusal `output` is unchanged.
[[nodiscard]] Result<void> cast_shape_into(InputShapes inputs, const Cast& payload,
                                           TensorShape& output);

// The rule that a Cast kind runs, chosen by its payload.
[[nodiscard]] inline Result<void> shape_rule_into(const Cast& payload, InputShapes inputs,
                                                  TensorShape& output) {
  return cast_shape_into(inputs, payload, output);
}

// Writes " { type: bf16 }", the text that follows the kind's name in a
// listing.
void write_options(std::ostream& out, const Cast& payload);

// Cast's types: an input of any type; the result is the requested type,
// which must be an ElementType ("Cast type is not a known ElementType").
// A cast to the input's own type is accepted.
[[nodiscard]] Result<ElementType> type_rule(const Cast& payload, InputTypes types);

// The Cast kind's declaration (kind_declaration.hpp).
template <>
struct Kind<KindTag::Cast> {
  using Payload = Cast;
  static constexpr Operands operands = Operands::exactly(1);
  static Cost cost(const Cast& /*payload*/, const CostQuery& query) noexcept {
    return movement_cost(query);
  }
};

}  // namespace graph::op
