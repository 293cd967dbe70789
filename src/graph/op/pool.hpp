#pragma once

#include <cstdint>
#include <iosfwd>
#include <string_view>

#include "graph/op/arity.hpp"
#include "graph/op/kind_declaration.hpp"
#include "graph/op/spatial_window.hpp"
#include "graph/op/type_check.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph {

// What a pooling window computes: its largest element, or its mean.
enum class PoolOp : std::uint8_t { Max, Average };

// Renders the enumerator's name: Max or Average; a value outside the
// enumeration as PoolOp(77).
std::ostream& operator<<(std::ostream& out, PoolOp op);

// A pooling window's geometry: `window` has one entry per spatial axis;
// each other list has one too, or none for the default on every axis (a
// stride and a dilation of 1, no padding). With `ceil_mode` the result
// extents round up, so that a last, partial window is kept when it starts
// inside the input or its left padding.
//
//   graph::PoolOptions{.window = {3, 3}, .stride = {2, 2}, .padding_before = {1, 1},
//                      .padding_after = {1, 1}}
struct PoolOptions {
  Dimensions window{};
  Dimensions stride{};
  Dimensions dilation{};
  Dimensions padding_before{};
  Dimensions padding_after{};
  bool ceil_mode = false;
  friend bool operator==(const PoolOptions&, const PoolOptions&) = default;
};

}  // namespace graph

namespace graph::op {

// Whether `op` is one of PoolOp's enumerators.
[[nodiscard]] constexpr bool is_known(PoolOp op) noexcept { return op <= PoolOp::Average; }

// The payload of the Pool kind, kept in a box (OpKind::boxed) as a
// convolution's is.
struct Pool {
  static constexpr std::string_view name = "Pool";
  PoolOp op = PoolOp::Max;
  PoolOptions options;
  friend bool operator==(const Pool&, const Pool&) = default;
};

// Pooling of x (one input, [N, C, spatial...]) over windows of
// options.window: [N, C, out...] with, on each spatial axis, out = (in +
// padding_before + padding_after - dilated window) / stride + 1, rounded
// down, or up under ceil_mode, where a last window that would start in
// the right padding is dropped (PyTorch's rule). Checks, in order: exactly
// one input; x has 1 to 3 spatial axes ("Pool input must have 1 to 3
// spatial axes after batch and channels"); x's channel and spatial extents
// are at least 1, as PyTorch requires of every axis but the batch ("Pool
// input channel and spatial extents must be positive"); the window has
// one entry per spatial axis ("Pool window must have one entry per
// spatial axis"); every other list is empty or has one entry per spatial
// axis ("Pool lists must be empty or have one entry per spatial axis");
// window extents, strides and dilations are at least 1 ("Pool window,
// stride and dilation must be positive"); each padding is smaller than
// the dilated window, so that every window reaches into the input ("Pool
// padding must be smaller than the dilated window"); the dilated window
// fits the padded input ("Pool dilated window must fit the padded
// input"); each result extent fits 32 bits ("Pool result extent exceeds
// 32 bits"); the op is a PoolOp ("Pool op is not a known PoolOp").
//
// Example: x [1, 64, 112, 112], window 3, stride 2, padding 1 on both sides
// give [1, 64, 56, 56]; x [1, 1, 5] with window 2 and stride 2 gives
// [1, 1, 2], or [1, 1, 3] under ceil_mode.
[[nodiscard]] Result<TensorShape> pool_shape(InputShapes inputs, const Pool& payload);

// pool_shape, writing the result over `output`, which must not be the
// input. On refusal `output` holds unspecified extents.
[[nodiscard]] Result<void> pool_shape_into(InputShapes inputs, const Pool& payload,
                                           TensorShape& output);

// The rule that a Pool kind runs, chosen by its payload.
[[nodiscard]] inline Result<void> shape_rule_into(const Pool& payload, InputShapes inputs,
                                                  TensorShape& output) {
  return pool_shape_into(inputs, payload, output);
}

// Writes " { op: Max, window: [3, 3], stride: [2, 2], dilation: [],
// padding_before: [1, 1], padding_after: [1, 1], ceil_mode: false }", the
// text that follows the kind's name in a listing.
void write_options(std::ostream& out, const Pool& payload);

// Pool's types: Max takes a numeric input ("Pool input must be numeric,
// not bool"), Average a float one ("Pool input must be float, not i32");
// the result is the input's type.
[[nodiscard]] inline Result<ElementType> type_rule(const Pool& payload, InputTypes types) {
  const TypeClass accepted = payload.op == PoolOp::Average ? TypeClass::Float : TypeClass::Numeric;
  auto input = input_type(types, 0);
  if (!input) {
    return input;
  }
  return of_class("Pool", "input", *input, accepted);
}

// The Pool kind's declaration (kind_declaration.hpp).
template <>
struct Kind<KindTag::Pool> {
  using Payload = Pool;
  static constexpr Operands operands = Operands::exactly(1);
  static Cost cost(const Pool& /*payload*/, const CostQuery& query) noexcept {
    return movement_cost(query);
  }
};

}  // namespace graph::op
