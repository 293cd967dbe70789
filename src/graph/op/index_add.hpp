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

// The payload of the IndexAdd kind: the axis along which the index names
// the slices of the input that the source's slices are added to.
struct IndexAdd {
  static constexpr std::string_view name = "IndexAdd";
  std::uint32_t axis = 0;
  friend bool operator==(IndexAdd, IndexAdd) = default;
};

// IndexAdd of a source (input 2) into an input (input 0) at an index
// (input 1) along `axis`: a copy of the input, to whose slice index[j]
// along the axis the source's slice j is added (slices named twice add
// up). The result has the input's shape. Checks, in order: exactly three
// inputs; axis < rank of the input ("IndexAdd axis is out of range"); an
// index of rank 1 ("IndexAdd index must have rank 1"); the source the
// input's shape with the index's length along the axis ("IndexAdd source
// must be the input with the index's length along the axis").
//
// Example: input [10, 4], index [3] and source [3, 4] along axis 0 give
// [10, 4].
[[nodiscard]] Result<void> index_add_shape_into(InputShapes inputs, const IndexAdd& payload,
                                                TensorShape& output);

// The rule that an IndexAdd kind runs, chosen by its payload.
[[nodiscard]] inline Result<void> shape_rule_into(const IndexAdd& payload, InputShapes inputs,
                                                  TensorShape& output) {
  return index_add_shape_into(inputs, payload, output);
}

// Writes " { axis: 0 }", the text that follows the kind's name in a
// listing.
void write_options(std::ostream& out, const IndexAdd& payload);

// IndexAdd's types, in order: an integer index ("IndexAdd index must be
// integer, not f32"); the input and the source of one type ("IndexAdd input
// and source must have one element type, not f32 and f16"), which is
// numeric ("IndexAdd input must be numeric, not bool"). The result has that
// type.
[[nodiscard]] Result<ElementType> type_rule(const IndexAdd& payload, InputTypes types);

// The IndexAdd kind's declaration (kind_declaration.hpp).
template <>
struct Kind<KindTag::IndexAdd> {
  using Payload = IndexAdd;
  static constexpr Operands operands = Operands::exactly(3);
  static Cost cost(const IndexAdd& /*payload*/, const CostQuery& query) noexcept {
    return movement_cost(query);
  }
};

}  // namespace graph::op
