#pragma once

// The option records of the operation kinds. They are plain data: stored
// unexamined when a kind is built and checked only by the kind's shape rule.

#include <cstdint>
#include <optional>

#include "graph/vocabulary/attention_scale.hpp"
#include "graph/vocabulary/element_type.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph {

// Batched GEMM. A set flag means that operand's two matrix axes are stored
// swapped: a transposed left operand is [..., inner, rows] instead of
// [..., rows, inner]. `result`, when given, names a wider accumulator for
// the result (i32 for i8 or u8 operands, f32 for 16- and 8-bit floats);
// otherwise the result has the operands' type.
//
//   graph::GemmOptions{.transpose_left = false, .transpose_right = true}
//   graph::GemmOptions{.result = graph::ElementType::F32}   // bf16 in, f32 out
struct GemmOptions {
  bool transpose_left = false;
  bool transpose_right = false;
  std::optional<ElementType> result{};
  friend bool operator==(GemmOptions, GemmOptions) = default;
};

// How an element-wise operation lines up operands of different shapes.
// Numpy: right-aligned axes, where an extent of 1 stretches to the other.
enum class BroadcastMode : std::uint8_t { Numpy };

// Element-wise add.
struct AddOptions {
  BroadcastMode broadcasting = BroadcastMode::Numpy;
  friend bool operator==(AddOptions, AddOptions) = default;
};

// View (reshape): `shape` is the target shape.
struct ViewOptions {
  TensorShape shape;
  friend bool operator==(const ViewOptions&, const ViewOptions&) = default;
};

// Flash attention. `causal` masks future positions and does not affect
// shapes; `scale` is the score factor, 1/sqrt(query width) unless given.
// Every field has a default member initializer, so that a caller may name
// only the fields it sets without -Wextra's missing-initializer warnings.
//
//   graph::AttentionOptions{.causal = true}
//   graph::AttentionOptions{.scale = graph::AttentionScale::value(0.125F)}
struct AttentionOptions {
  bool causal = false;
  AttentionScale scale = AttentionScale::inverse_sqrt_query_width();
  friend bool operator==(const AttentionOptions&, const AttentionOptions&) = default;
};

}  // namespace graph
