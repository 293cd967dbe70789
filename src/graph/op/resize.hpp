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

// The payload of the Resize kind: the result's extents, one per input axis,
// which the input is interpolated to. Up to six are kept inline, as a
// shape's extents are.
struct Resize {
  static constexpr std::string_view name = "Resize";
  Dimensions sizes;
  friend bool operator==(const Resize&, const Resize&) = default;
};

// Resize's shape: the sizes. Checks, in order: exactly one input; one size
// per input axis ("Resize needs one size per input axis"); every size at
// least 1 ("Resize sizes must be at least 1"); every input extent at least
// 1 ("Resize input must have no zero extent": there is nothing to
// interpolate from).
//
// Example: [1, 3, 32, 32] to sizes [1, 3, 64, 64] gives [1, 3, 64, 64].
[[nodiscard]] Result<TensorShape> resize_shape(InputShapes inputs, const Resize& payload);

// resize_shape, writing the result over `output`, which must not be the
// input or the payload's sizes. On refusal `output` is unchanged.
[[nodiscard]] Result<void> resize_shape_into(InputShapes inputs, const Resize& payload,
                                             TensorShape& output);

// The rule that a Resize kind runs, chosen by its payload.
[[nodiscard]] inline Result<void> shape_rule_into(const Resize& payload, InputShapes inputs,
                                                  TensorShape& output) {
  return resize_shape_into(inputs, payload, output);
}

// Writes " { sizes: [1, 3, 64, 64] }", the text that follows the kind's
// name in a listing.
void write_options(std::ostream& out, const Resize& payload);

// Resize's types: a float input, since interpolated values are fractions
// ("Resize input must be float, not i32"); the result is its type.
[[nodiscard]] inline Result<ElementType> type_rule(const Resize& /*payload*/, InputTypes types) {
  return one_type("Resize", types, 1, TypeClass::Float);
}

// The Resize kind's declaration (kind_declaration.hpp).
template <>
struct Kind<KindTag::Resize> {
  using Payload = Resize;
  static constexpr Operands operands = Operands::exactly(1);
  static auto lists(const Resize& payload) noexcept { return std::tie(payload.sizes); }
  static Cost cost(const Resize& /*payload*/, const CostQuery& query) noexcept {
    return movement_cost(query);
  }
};

}  // namespace graph::op
