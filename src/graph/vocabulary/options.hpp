#pragma once

// The option records of the operation kinds. They are plain data: stored
// unexamined when a kind is built and checked only by the kind's shape rule.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "graph/vocabulary/attention_scale.hpp"
#include "graph/vocabulary/attention_window.hpp"
#include "graph/vocabulary/element_type.hpp"
#include "graph/vocabulary/optional_value.hpp"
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

// Flash attention of query [batch..., rows, width], key [batch...,
// key_rows, width] and value [batch..., key_rows, value_width], with the
// scores [batch..., rows, key_rows] in between.
//
//   causal         a query row attends no later key position. When query
//                  and key rows differ in number, the last query row lines
//                  up with the last key row (decoding with a cache): row i
//                  stands at key position i + key_rows - rows, so with
//                  more query rows than key rows the first rows see no key.
//   scale          the score factor, 1/sqrt(query width) unless given.
//   grouped_heads  grouped key and value heads: the heads axis (the axis
//                  just before the rows) of the query may be a whole
//                  multiple of the key and value heads (the broadcast of
//                  the key's and the value's heads axes), each key and
//                  value head serving that many consecutive query heads
//                  (32 query heads over 8: query heads 4h to 4h + 3 read
//                  key head h). The axes before the heads broadcast as
//                  usual, and the result and the scores have the query's
//                  heads; 1 query head over 8 is refused, though plain
//                  broadcasting would take it. Needs every input of rank
//                  at least three.
//   bias           a float value of the query's type, added to the scores
//                  (after the scale); it broadcasts to the score shape.
//   mask           a bool value that broadcasts to the score shape: a query
//                  row attends a key position only where it holds true.
//   window         at least 1 when given (4294967295 is no window, as it
//                  limits nothing): a sliding window of key
//                  positions. The query row at key position p attends key
//                  j only when p - window < j (and, without causal, j <
//                  p + window): with causal, the `window` positions up to
//                  and including its own, as Mistral's attention does.
//
// Bias and mask are values of the graph: the operation's inputs are the
// query, key and value, then the bias when given, then the mask when
// given. Only the flags and the window play a part in the result shape.
// Every field has a default member initializer, so that a caller may name
// only the fields it sets without -Wextra's missing-initializer warnings.
//
//   graph::AttentionOptions{.causal = true}
//   graph::AttentionOptions{.scale = graph::AttentionScale::value(0.125F)}
//   graph::AttentionOptions{.causal = true, .grouped_heads = true, .mask = m,
//                           .window = 4096}
// (causal and scale come first, in that order, so that {causal, scale}
// builds them as it always has.)
struct AttentionOptions {
  bool causal = false;
  AttentionScale scale = AttentionScale::inverse_sqrt_query_width();
  bool grouped_heads = false;
  // Four bytes each (optional_value.hpp, attention_window.hpp), so that the
  // options stay within a shape's 32 bytes and the record its 72.
  OptionalValue bias{};
  OptionalValue mask{};
  AttentionWindow window{};

  // How many inputs the operation takes: 3, and one each for a bias and a
  // mask.
  [[nodiscard]] constexpr std::size_t input_count() const noexcept {
    return 3 + std::size_t{bias.has_value()} + std::size_t{mask.has_value()};
  }
  // Whether any option beyond causal and scale is set.
  [[nodiscard]] constexpr bool extended() const noexcept {
    return grouped_heads || bias.has_value() || mask.has_value() || window.has_value();
  }

  friend bool operator==(const AttentionOptions&, const AttentionOptions&) = default;
};

}  // namespace graph
