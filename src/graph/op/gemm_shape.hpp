#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "graph/op/arity.hpp"
#include "graph/op/broadcast.hpp"
#include "graph/op/kind_declaration.hpp"
#include "graph/op/matrix_operand.hpp"
#include "graph/op/type_check.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/options.hpp"
#include "graph/vocabulary/pending_refusal.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph::op {

// Batched GEMM of left [..., rows, inner] and right [..., inner, columns]
// (matrix axes swapped where `options` says so): the broadcast batch axes,
// then [rows, columns]. Checks, in order: exactly two inputs; both of rank at
// least two; equal inner extents, compared exactly; batch axes that
// broadcast, left operand first.
//
// Example: [2, 1, 3, 4] x [5, 4, 6] is [2, 5, 3, 6].
[[nodiscard]] Result<TensorShape> gemm_shape(InputShapes inputs, const GemmOptions& options);

// The two matrix extents of an operand of rank >= 2, in the order the
// product reads them: (rows, inner) on the left, (inner, columns) on the
// right.
struct MatrixAxes {
  std::uint32_t outer;  // rows of a left operand, inner of a right one
  std::uint32_t inner;  // inner of a left operand, columns of a right one
};

[[nodiscard]] inline MatrixAxes matrix_axes(Extents operand, bool transposed) {
  const std::uint32_t rows = matrix_rows(operand);
  const std::uint32_t width = matrix_width(operand);
  return transposed ? MatrixAxes{width, rows} : MatrixAxes{rows, width};
}

// gemm_shape, writing the result over `output`, which must not be an input.
// On refusal `output` holds unspecified extents.
// Inline, unlike most kinds' rules: bench/count-instructions' chain of
// GEMM, view and attention appends takes 372 instructions per operation
// with these three rules out of line, 330 with them inline. Forced inline,
// as attention's rule is: at -O2 g++ otherwise keeps it a call of its own.
// gemm_refusal_into makes the same checks and tells their refusal
// (pending_refusal.hpp), for the front door, which builds it straight into
// its own result.
[[nodiscard, gnu::always_inline]] inline PendingRefusal gemm_refusal_into(
    InputShapes inputs, const GemmOptions& options, TensorShape& output) {
  if (const PendingRefusal arity = exact_arity_refusal(inputs, 2); arity) {
    return arity;
  }
  const Extents left = inputs[0]->dimensions;
  const Extents right = inputs[1]->dimensions;
  if (left.size() < 2 || right.size() < 2) {
    return PendingRefusal::fixed("GEMM inputs must have rank at least two");
  }
  const MatrixAxes left_axes = matrix_axes(left, options.transpose_left);
  const MatrixAxes right_axes = matrix_axes(right, options.transpose_right);
  const std::uint32_t left_rows = left_axes.outer;
  const std::uint32_t left_inner = left_axes.inner;
  const std::uint32_t right_inner = right_axes.outer;
  const std::uint32_t right_columns = right_axes.inner;
  if (left_inner != right_inner) {
    return PendingRefusal::fixed("GEMM inner dimensions do not match");
  }
  if (const PendingRefusal batch =
          broadcast_refusal_into(batch_axes(left), batch_axes(right), output.dimensions);
      batch) {
    return batch;
  }
  append_matrix_axes(output.dimensions, left_rows, right_columns);
  return {};
}
[[nodiscard, gnu::always_inline]] inline Result<void> gemm_shape_into(InputShapes inputs,
                                                                      const GemmOptions& options,
                                                                      TensorShape& output) {
  return gemm_refusal_into(inputs, options, output).result();
}

// The rule that a Gemm kind runs, chosen by its payload; forced inline with
// the rule above. refusal_rule_into is the same, its refusal told, for the
// front door.
[[nodiscard, gnu::always_inline]] inline Result<void> shape_rule_into(const GemmOptions& options,
                                                                      InputShapes inputs,
                                                                      TensorShape& output) {
  return gemm_shape_into(inputs, options, output);
}
[[nodiscard, gnu::always_inline]] inline PendingRefusal refusal_rule_into(
    const GemmOptions& options, InputShapes inputs, TensorShape& output) {
  return gemm_refusal_into(inputs, options, output);
}

// Gemm's types with a result type named: `result` when the operands are of
// one numeric type that it equals or widens as an accumulator (i32 for i8
// and u8, f32 for the floats narrower than 32 bits); otherwise InvalidType.
[[nodiscard]] Result<ElementType> accumulator_type(ElementType result, InputTypes types);

// Gemm's types: the operands of one numeric type; the result is theirs, or
// options.result, a wider accumulator: i32 for i8 or u8 operands, f32 for
// f16, bf16 and the 8-bit floats.
[[nodiscard]] inline Result<ElementType> type_rule(const GemmOptions& options, InputTypes types) {
  if (!options.result) {
    return one_type("Gemm", types, 2, TypeClass::Numeric);
  }
  return accumulator_type(*options.result, types);
}

// The accepted path of type_rule, which the front doors run inline: the
// result type when the operands are of one numeric type and no result type
// is named, where type_rule gives that type too; otherwise nothing, and
// type_rule decides.
[[nodiscard]] inline std::optional<ElementType> accepted_type(const GemmOptions& options,
                                                              InputTypes types) noexcept {
  if (options.result || types.size() < 2 || types[0] != types[1] ||
      !belongs(types[0], TypeClass::Numeric)) {
    return std::nullopt;
  }
  return types[0];
}

// The Gemm kind's declaration (kind_declaration.hpp).
template <>
struct Kind<KindTag::Gemm> {
  using Payload = GemmOptions;
  static constexpr std::string_view name = "Gemm";
  static constexpr Operands operands = Operands::exactly(2);
  static Cost cost(const GemmOptions& payload, const CostQuery& query) noexcept;
};

}  // namespace graph::op
