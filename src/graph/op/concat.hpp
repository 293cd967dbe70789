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

// The payload of the Concat kind: the axis the inputs are joined along.
struct Concat {
  static constexpr std::string_view name = "Concat";
  std::uint32_t axis = 0;
  friend bool operator==(Concat, Concat) = default;
};

// Concatenation of one or more inputs along `axis`: their common shape with
// the extents along `axis` summed. Checks, in order, each over all inputs
// before the next: at least one input ("wrong input arity"); all ranks equal
// ("Concat inputs must have the same rank"); axis < rank ("Concat axis is out
// of range"); all extents equal outside `axis` ("Concat inputs must match
// outside the concatenation axis"); the sum fits in 32 bits ("Concat result
// extent exceeds 32 bits").
//
// Example: [2, 3] and [2, 5] along axis 1 are [2, 8].
[[nodiscard]] Result<TensorShape> concat_shape(InputShapes inputs, const Concat& payload);

// concat_shape, writing the result over `output`, which must not be an
// input. On refusal `output` is unchanged.
[[nodiscard]] Result<void> concat_shape_into(InputShapes inputs, const Concat& payload,
                                             TensorShape& output);

// The rule that a Concat kind runs, chosen by its payload.
[[nodiscard]] inline Result<void> shape_rule_into(const Concat& payload, InputShapes inputs,
                                                  TensorShape& output) {
  return concat_shape_into(inputs, payload, output);
}

// Writes " { axis: 1 }", the text that follows the kind's name in a listing.
void write_options(std::ostream& out, const Concat& payload);

// Concat's types: every input of one type, any type; the result is theirs.
[[nodiscard]] inline Result<ElementType> type_rule(const Concat& /*payload*/, InputTypes types) {
  return one_type("Concat", types, 0, TypeClass::Any);
}

// The Concat kind's declaration (kind_declaration.hpp).
template <>
struct Kind<KindTag::Concat> {
  using Payload = Concat;
  static constexpr Operands operands = Operands::any();
  static Cost cost(const Concat& /*payload*/, const CostQuery& query) noexcept {
    return movement_cost(query);
  }
};

}  // namespace graph::op
