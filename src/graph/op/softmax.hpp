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

// The payload of the Softmax kind: the axis it normalizes along.
struct Softmax {
  static constexpr std::string_view name = "Softmax";
  std::uint32_t axis = 0;
  friend bool operator==(Softmax, Softmax) = default;
};

// Softmax of one input along `axis`: the result has the input's shape.
// Checks, in order: exactly one input; axis < rank ("Softmax axis is out of
// range"), so a scalar is always refused.
//
// Example: [2, 8, 16] along axis 2 is [2, 8, 16]; along axis 3 it is
// refused.
[[nodiscard]] Result<TensorShape> softmax_shape(InputShapes inputs, const Softmax& payload);

// softmax_shape, writing the result over `output`, which must not be the
// input. On refusal `output` is unchanged.
[[nodiscard]] Result<void> softmax_shape_into(InputShapes inputs, const Softmax& payload,
                                              TensorShape& output);

// The rule that a Softmax kind runs, chosen by its payload.
[[nodiscard]] inline Result<void> shape_rule_into(const Softmax& payload, InputShapes inputs,
                                                  TensorShape& output) {
  return softmax_shape_into(inputs, payload, output);
}

// Writes " { axis: 2 }", the text that follows the kind's name in a listing.
void write_options(std::ostream& out, const Softmax& payload);

// Softmax's types: a float input; the result is its type.
[[nodiscard]] inline Result<ElementType> type_rule(const Softmax& /*payload*/, InputTypes types) {
  return one_type("Softmax", types, 1, TypeClass::Float);
}

// The Softmax kind's declaration (kind_declaration.hpp).
template <>
struct Kind<KindTag::Softmax> {
  using Payload = Softmax;
  static constexpr Operands operands = Operands::exactly(1);
  static Cost cost(const Softmax& /*payload*/, const CostQuery& query) noexcept {
    return movement_cost(query);
  }
};

}  // namespace graph::op
