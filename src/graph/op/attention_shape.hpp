#pragma once

#include <optional>
#include <string_view>

#include "graph/op/arity.hpp"
#include "graph/op/broadcast.hpp"
#include "graph/op/kind_declaration.hpp"
#include "graph/op/matrix_operand.hpp"
#include "graph/op/type_check.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/options.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph::op {

// Flash attention of query [..., rows, width], key [..., key_rows, width] and
// value [..., key_rows, value_width]: the broadcast batch axes, then
// [rows, value_width]. Checks, in order:
//   1. exactly options.input_count() inputs (query, key, value, then the
//      bias and the mask that the options name);
//   2. every rank of query, key and value at least two;
//   3. query width equals key width and key rows equal value rows;
//   4. an explicit scale is finite and positive;
//   5. a window, when given, is at least 1;
//   6. with grouped heads, every rank of query, key and value at least three;
//   7. key and value batch axes broadcast;
//   8. the query's batch axes broadcast with theirs (with grouped heads, all
//      but the heads axis, which is the query's);
//   9. with grouped heads, the query's heads are a whole multiple of the
//      key and value heads (their broadcast extent): 32 over 8, or 8 over 8,
//      but not 1 over 8, which plain broadcasting would take;
//  10. the bias, then the mask, broadcasts to the score shape
//      [batch..., rows, key_rows] (right-aligned, each extent equal to the
//      score's or 1, rank at most the score's).
// The causal flag plays no part.
//
// Example: query [4, 1, 8, 64], key [3, 16, 64], value [1, 16, 32] give
// [4, 3, 8, 32]; with grouped heads, query [2, 32, 8, 128] and key and value
// [2, 8, 16, 128] give [2, 32, 8, 128].
[[nodiscard]] Result<TensorShape> attention_shape(InputShapes inputs,
                                                  const AttentionOptions& options);

// Whether `value` is finite and above 0; a NaN is neither.
[[nodiscard]] constexpr bool finite_and_positive(float value) noexcept {
  constexpr float largest_finite = 0x1.fffffep+127F;
  return value > 0.0F && value <= largest_finite;
}

// Checks 2 to 4 of every attention, plain or extended: every rank at least
// two, the query's width the key's and the key's rows the value's, and an
// explicit scale finite and positive. Inline on the plain path, as the rule
// that calls it.
[[nodiscard, gnu::always_inline]] inline Result<void> attention_operand_checks(
    Extents query, Extents key, Extents value, const AttentionOptions& options) {
  if (query.size() < 2 || key.size() < 2 || value.size() < 2) {
    return shape_refusal("FlashAttention inputs must have rank at least two");
  }
  if (matrix_width(query) != matrix_width(key) || matrix_rows(key) != matrix_rows(value)) {
    return shape_refusal("FlashAttention head or sequence dimensions do not match");
  }
  if (const std::optional<float> scale = options.scale.as_value();
      scale && !finite_and_positive(*scale)) {
    return shape_refusal("attention scale must be finite and positive");
  }
  return {};
}

// attention_shape for options that are not extended() (no grouped heads,
// bias, mask or window): checks 1 to 4, 7 and 8. Writes the result over
// `output`, which must not be an input; on refusal `output` holds
// unspecified extents. The front doors run this one when they know the
// options are plain.
// Inline, unlike most kinds' rules: bench/count-instructions' chain of
// GEMM, view and attention appends takes 372 instructions per operation
// with these three rules out of line, 330 with them inline.
// Forced inline with its dispatch overload below: left to g++, both stay
// out of line in the front doors, and the chain takes 344 instructions.
[[nodiscard, gnu::always_inline]] inline Result<void> plain_attention_shape_into(
    InputShapes inputs, const AttentionOptions& options, TensorShape& output) {
  if (auto arity = exact_arity(inputs, 3); !arity) {
    return arity;
  }
  const Extents query = inputs[0]->dimensions;
  const Extents key = inputs[1]->dimensions;
  const Extents value = inputs[2]->dimensions;
  if (auto operands = attention_operand_checks(query, key, value, options); !operands) {
    return operands;
  }
  Dimensions kv_batch;
  if (auto written = broadcast_into(batch_axes(key), batch_axes(value), kv_batch); !written) {
    return written;
  }
  if (auto written = broadcast_into(batch_axes(query), kv_batch, output.dimensions); !written) {
    return written;
  }
  append_matrix_axes(output.dimensions, matrix_rows(query), matrix_width(value));
  return {};
}

// attention_shape for any options, out of line: the checks of the
// extended options are off the plain path.
[[nodiscard]] Result<void> extended_attention_shape_into(InputShapes inputs,
                                                         const AttentionOptions& options,
                                                         TensorShape& output);

// attention_shape, writing the result over `output` as the plain rule does.
[[nodiscard, gnu::always_inline]] inline Result<void> attention_shape_into(
    InputShapes inputs, const AttentionOptions& options, TensorShape& output) {
  if (options.extended()) {
    return extended_attention_shape_into(inputs, options, output);
  }
  return plain_attention_shape_into(inputs, options, output);
}

// The rule that a FlashAttention kind runs, chosen by its payload; forced
// inline with the rule above.
[[nodiscard, gnu::always_inline]] inline Result<void> shape_rule_into(
    const AttentionOptions& options, InputShapes inputs, TensorShape& output) {
  return attention_shape_into(inputs, options, output);
}

// The type rule for a bias or a mask: after query, key and value of one
// float type, the bias of the query's type, then the mask bool.
[[nodiscard]] Result<ElementType> extended_attention_type(const AttentionOptions& options,
                                                          InputTypes types);

// FlashAttention's types: query, key and value of one float type, a bias of
// the query's type, a bool mask; the result is the query's. Refusals, in
// order: "FlashAttention operands must have one element type, not A and B",
// "FlashAttention operands must be float, not T", "FlashAttention bias must
// have the query's type Q, not B", "FlashAttention mask must be bool, not
// T".
[[nodiscard]] inline Result<ElementType> type_rule(const AttentionOptions& options,
                                                   InputTypes types) {
  if (!options.bias && !options.mask) {
    return one_type("FlashAttention", types, 3, TypeClass::Float);
  }
  return extended_attention_type(options, types);
}

// The accepted path of type_rule, which the front doors run inline: the
// query's type when there are exactly three inputs (no bias or mask, whose
// types the full rule checks) all of that float type; otherwise nothing,
// and type_rule decides.
[[nodiscard]] inline std::optional<ElementType> accepted_type(const AttentionOptions& /*payload*/,
                                                              InputTypes types) noexcept {
  if (types.size() != 3 || types[0] != types[1] || types[0] != types[2] ||
      !belongs(types[0], TypeClass::Float)) {
    return std::nullopt;
  }
  return types[0];
}

// The FlashAttention kind's declaration (kind_declaration.hpp).
template <>
struct Kind<KindTag::FlashAttention> {
  using Payload = AttentionOptions;
  static constexpr std::string_view name = "FlashAttention";
  static constexpr Operands operands = Operands::exactly(3);
  static Cost cost(const AttentionOptions& payload, const CostQuery& query) noexcept;
};

}  // namespace graph::op
