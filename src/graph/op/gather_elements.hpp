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

// The payload of the GatherElements kind: the axis along which each index
// picks an element of the input.
struct GatherElements {
  static constexpr std::string_view name = "GatherElements";
  std::uint32_t axis = 0;
  friend bool operator==(GatherElements, GatherElements) = default;
};

// GatherElements of an input (input 0) by indices (input 1) along `axis`:
// result element [i, j, ...] is the input's element at the same position,
// but at indices[i, j, ...] along the axis. The result has the indices'
// shape. Checks, in order: exactly two inputs; equal ranks
// ("GatherElements inputs must have the same rank"); axis < rank
// ("GatherElements axis is out of range", so scalars are always refused);
// off the axis, each extent of the indices at most the input's
// ("GatherElements indices extent 5 exceeds input extent 4 at axis 0").
// Along the axis the indices may be longer or shorter than the input.
//
// Example: input [4, 10] and indices [4, 3] along axis 1 give [4, 3].
[[nodiscard]] Result<void> gather_elements_shape_into(InputShapes inputs,
                                                      const GatherElements& payload,
                                                      TensorShape& output);

// The rule that a GatherElements kind runs, chosen by its payload.
[[nodiscard]] inline Result<void> shape_rule_into(const GatherElements& payload, InputShapes inputs,
                                                  TensorShape& output) {
  return gather_elements_shape_into(inputs, payload, output);
}

// Writes " { axis: 1 }", the text that follows the kind's name in a
// listing.
void write_options(std::ostream& out, const GatherElements& payload);

// GatherElements' types: any input, integer indices ("GatherElements
// indices must be integer, not f32"); the result has the input's type.
[[nodiscard]] inline Result<ElementType> type_rule(const GatherElements& /*payload*/,
                                                   InputTypes types) {
  auto indices = input_type(types, 1);
  if (!indices) {
    return indices;
  }
  if (auto integer = of_class("GatherElements", "indices", *indices, TypeClass::Integer);
      !integer) {
    return integer;
  }
  return types.front();
}

// The GatherElements kind's declaration (kind_declaration.hpp).
template <>
struct Kind<KindTag::GatherElements> {
  using Payload = GatherElements;
  static constexpr Operands operands = Operands::exactly(2);
  static Cost cost(const GatherElements& /*payload*/, const CostQuery& query) noexcept {
    return movement_cost(query);
  }
};

}  // namespace graph::op
