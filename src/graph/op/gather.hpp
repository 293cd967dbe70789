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

// The payload of the Gather kind: the table axis that the indices pick
// along.
struct Gather {
  static constexpr std::string_view name = "Gather";
  std::uint32_t axis = 0;
  friend bool operator==(Gather, Gather) = default;
};

// Gather from a table (input 0) by indices (input 1) along `axis`: the
// table's axes before `axis`, then all of the indices' axes, then the
// table's axes after `axis`. Checks, in order: exactly two inputs; axis <
// rank of the table ("Gather axis is out of range"). The indices may have
// any shape, a scalar included.
//
// Example: an embedding look-up, table [50000, 768] and indices [4, 128]
// along axis 0, is [4, 128, 768].
[[nodiscard]] Result<TensorShape> gather_shape(InputShapes inputs, const Gather& payload);

// gather_shape, writing the result over `output`, which must not be an
// input. On refusal `output` is unchanged.
[[nodiscard]] Result<void> gather_shape_into(InputShapes inputs, const Gather& payload,
                                             TensorShape& output);

// The rule that a Gather kind runs, chosen by its payload.
[[nodiscard]] inline Result<void> shape_rule_into(const Gather& payload, InputShapes inputs,
                                                  TensorShape& output) {
  return gather_shape_into(inputs, payload, output);
}

// Writes " { axis: 0 }", the text that follows the kind's name in a listing.
void write_options(std::ostream& out, const Gather& payload);

// Gather's types: any table, integer indices; the result is the table's
// type.
[[nodiscard]] inline Result<ElementType> type_rule(const Gather& /*payload*/, InputTypes types) {
  auto indices = input_type(types, 1);
  if (!indices) {
    return indices;
  }
  if (auto integer = of_class("Gather", "indices", *indices, TypeClass::Integer); !integer) {
    return integer;
  }
  return types.front();
}

// The Gather kind's declaration (kind_declaration.hpp).
template <>
struct Kind<KindTag::Gather> {
  using Payload = Gather;
  static constexpr Operands operands = Operands::exactly(2);
  static Cost cost(const Gather& /*payload*/, const CostQuery& query) noexcept {
    return movement_cost(query);
  }
};

}  // namespace graph::op
