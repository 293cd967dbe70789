#pragma once

#include <cstdint>
#include <iosfwd>
#include <string_view>
#include <tuple>

#include "graph/op/arity.hpp"
#include "graph/op/kind_declaration.hpp"
#include "graph/op/type_check.hpp"
#include "graph/support/small_vector.hpp"
#include "graph/vocabulary/element_type.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph::op {

// The extents of an Iota kind's result. Five are kept inline, which leaves
// room beside them for the axis and the type within the size of every kind
// (op_kind.hpp); a longer list is allocated when the payload is built.
using IotaExtents = SmallVector<std::uint32_t, 5>;

// The payload of the Iota kind: a value of shape `shape` and type `type`
// that counts 0, 1, 2, ... along `axis`, the same along every other axis.
struct Iota {
  static constexpr std::string_view name = "Iota";
  IotaExtents shape;
  std::uint32_t axis = 0;
  ElementType type = ElementType::I64;
  friend bool operator==(const Iota&, const Iota&) = default;
};

// Iota's shape: payload.shape. Checks, in order: no inputs ("wrong input
// arity" otherwise); axis < rank ("Iota axis is out of range", so a rank-0
// shape is always refused).
//
// Example: shape [2, 3], axis 1 gives [2, 3], each row 0, 1, 2.
[[nodiscard]] Result<TensorShape> iota_shape(InputShapes inputs, const Iota& payload);

// iota_shape, writing the result over `output`. On refusal `output` is
// unchanged.
[[nodiscard]] Result<void> iota_shape_into(InputShapes inputs, const Iota& payload,
                                           TensorShape& output);

// The rule that an Iota kind runs, chosen by its payload.
[[nodiscard]] inline Result<void> shape_rule_into(const Iota& payload, InputShapes inputs,
                                                  TensorShape& output) {
  return iota_shape_into(inputs, payload, output);
}

// Writes " { shape: TensorShape([2, 3]), axis: 1, type: i32 }", the text
// that follows the kind's name in a listing.
void write_options(std::ostream& out, const Iota& payload);

// The largest count that `type` holds exactly, with every count below it:
// the largest value of an integer type, 2^p for a float type with a p-bit
// significand (2048 for f16, 16 for f8e4m3fn); 0 for any other type.
[[nodiscard]] std::uint64_t largest_count(ElementType type) noexcept;

// Iota's types, in order: a numeric type ("Iota type must be numeric, not
// bool"); the last count, extent - 1 along the axis, at most
// largest_count(type) ("Iota axis extent 300 cannot be counted in i8"). The
// result has the payload's type.
[[nodiscard]] Result<ElementType> type_rule(const Iota& payload, InputTypes types);

// The Iota kind's declaration (kind_declaration.hpp).
template <>
struct Kind<KindTag::Iota> {
  using Payload = Iota;
  static constexpr Operands operands = Operands::exactly(0);
  static auto lists(const Iota& payload) noexcept { return std::tie(payload.shape); }
  static Cost cost(const Iota& /*payload*/, const CostQuery& query) noexcept {
    return creation_cost(query);
  }
};

}  // namespace graph::op
