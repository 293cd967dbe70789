#pragma once

#include <string_view>

#include "graph/op/arity.hpp"
#include "graph/op/kind_declaration.hpp"
#include "graph/op/type_check.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph::op {

// The payload of the Gelu kind, which has no options.
struct Gelu {
  static constexpr std::string_view name = "Gelu";
  friend bool operator==(Gelu, Gelu) = default;
};

// GELU and other element-wise functions of one input: exactly one input of
// any shape, rank 0 and zero extents included; the result is a copy of it.
[[nodiscard]] Result<TensorShape> unary_shape(InputShapes inputs);

// unary_shape, writing the result over `output`, which must not be the
// input. On refusal `output` is unchanged.
[[nodiscard]] Result<void> unary_shape_into(InputShapes inputs, TensorShape& output);

// The rule that a Gelu kind runs, chosen by its payload.
[[nodiscard]] inline Result<void> shape_rule_into(const Gelu& /*payload*/, InputShapes inputs,
                                                  TensorShape& output) {
  return unary_shape_into(inputs, output);
}

// Gelu's types: a float input; the result is its type.
[[nodiscard]] inline Result<ElementType> type_rule(const Gelu& /*payload*/, InputTypes types) {
  return one_type("Gelu", types, 1, TypeClass::Float);
}

// The Gelu kind's declaration (kind_declaration.hpp).
template <>
struct Kind<KindTag::Gelu> {
  using Payload = Gelu;
  static constexpr Operands operands = Operands::exactly(1);
  static Cost cost(const Gelu& /*payload*/, const CostQuery& query) noexcept {
    return elementwise_cost(query);
  }
};

}  // namespace graph::op
