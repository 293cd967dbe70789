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

// The payload of the Permute kind: result axis i is input axis axes[i].
struct Permute {
  static constexpr std::string_view name = "Permute";
  Dimensions axes;
  friend bool operator==(const Permute&, const Permute&) = default;
};

// Permute of one input: result extent i is the input's extent axes[i].
// Checks, in order: exactly one input; `axes` lists every input axis exactly
// once ("Permute axes must list every input axis once"). A scalar permutes
// with the empty list.
//
// Example: [2, 3, 4, 5] with axes [0, 2, 1, 3] is [2, 4, 3, 5].
[[nodiscard]] Result<TensorShape> permute_shape(InputShapes inputs, const Permute& payload);

// permute_shape, writing the result over `output`, which must not be the
// input. On refusal `output` is unchanged.
[[nodiscard]] Result<void> permute_shape_into(InputShapes inputs, const Permute& payload,
                                              TensorShape& output);

// The rule that a Permute kind runs, chosen by its payload.
[[nodiscard]] inline Result<void> shape_rule_into(const Permute& payload, InputShapes inputs,
                                                  TensorShape& output) {
  return permute_shape_into(inputs, payload, output);
}

// Writes " { axes: [0, 2, 1, 3] }", the text that follows the kind's name in
// a listing.
void write_options(std::ostream& out, const Permute& payload);

// Permute's types: any input; the result is its type.
[[nodiscard]] inline Result<ElementType> type_rule(const Permute& /*payload*/, InputTypes types) {
  return input_type(types, 0);
}

// The Permute kind's declaration (kind_declaration.hpp).
template <>
struct Kind<KindTag::Permute> {
  using Payload = Permute;
  static constexpr Operands operands = Operands::exactly(1);
  static auto lists(const Permute& payload) noexcept { return std::tie(payload.axes); }
  static Cost cost(const Permute& /*payload*/, const CostQuery& query) noexcept {
    return movement_cost(query);
  }
};

}  // namespace graph::op
