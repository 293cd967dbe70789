#pragma once

// The element-type rules of the operation kinds as the reference model
// states them: which types each kind takes and which type its result has,
// written out afresh from the published table of kinds and types and
// sharing no code with the library's rules (not even its classification of
// the types), so that each can catch a fault in the other.
//
//   reference_gemm_type({BF16, BF16}, {.result = F32});   // f32
//   reference_gather_type({F32, F32});
//       // "Gather indices must be integer, not f32"
//
// A rule runs only on inputs whose shapes the kind's shape rule accepted;
// its answer is the result's type or the message of the InvalidType
// refusal. No types are ever promoted: operands that must agree must be of
// one type.

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "graph/graph.hpp"
#include "model/builder_call.hpp"
#include "model/reference_rules.hpp"

namespace graph::model {

using TypeAnswer = std::expected<ElementType, std::string>;
using Types = std::span<const ElementType>;

// The groups of types that a kind may require. Numeric is every float and
// integer type (bool is neither); SignedNumeric the floats and the signed
// integers.
enum class TypeGroup : std::uint8_t { Any, Numeric, SignedNumeric, Float, Integer, Bool };

// Whether `type` is in `group`; a value outside ElementType is in none.
[[nodiscard]] bool in_group(ElementType type, TypeGroup group) noexcept;

// Whether `type` is one of ElementType's fifteen enumerators.
[[nodiscard]] bool known_type(ElementType type) noexcept;

// "f32", "bf16", "bool", ...; "unknown" outside the enumeration.
[[nodiscard]] std::string_view type_text(ElementType type) noexcept;

// The input's own type: view, permute, slice, expand.
[[nodiscard]] TypeAnswer reference_kept_type(Types types);

// Every operand of one type, then that type in `group`; the result has it.
// `kind` names the kind in messages ("Add", "Binary", "Concat", ...).
[[nodiscard]] TypeAnswer reference_one_type(std::string_view kind, Types types, TypeGroup group);

// Equal numeric operands; a result type, when asked for, is the operands'
// own or their accumulator: i32 for i8 and u8, f32 for the floats narrower
// than 32 bits.
// Flash attention's types with a bias and a mask: query, key and value of
// one float type, a bias of the query's type, a bool mask.
[[nodiscard]] TypeAnswer reference_attention_type(Types types, const AttentionOptions& options);

[[nodiscard]] TypeAnswer reference_gemm_type(Types types, const GemmOptions& options);

// Relu takes any numeric type, Negate, Abs and Sign a signed one, Not bool,
// every other function a float.
[[nodiscard]] TypeAnswer reference_unary_type(Types types, UnaryOp op);

// Mean needs a float; sum, max and min any numeric type.
[[nodiscard]] TypeAnswer reference_reduce_type(Types types, ReduceOp op);

// x a float, then the scale (and bias) of x's type.
[[nodiscard]] TypeAnswer reference_norm_type(std::string_view kind, Types types);

// Integer indices (input 1); the result has the table's type.
[[nodiscard]] TypeAnswer reference_gather_type(Types types);

// An input of any type; the result has `to`, which must be a known type.
[[nodiscard]] TypeAnswer reference_cast_type(ElementType to);

// Two operands of one type, any type; the result is bool.
[[nodiscard]] TypeAnswer reference_compare_type(Types types);

// Two operands of one type, then bool; the result is bool.
[[nodiscard]] TypeAnswer reference_logical_type(Types types);

// A bool condition, then two branches of one type; the result is theirs.
[[nodiscard]] TypeAnswer reference_where_type(Types types);

// A constant's or a full's literal (`kind` is "Constant" or "Full"): a known
// type, then a value that the type holds. An integer type (and bool, 0 or
// 1) takes a whole number within its range, u64 no more than i64 holds, and
// no NaN or infinity; a float type any NaN, any infinity but in f8e4m3fn
// (which has none), and a finite value that rounds to a finite one, a tie
// going to the even significand.
[[nodiscard]] TypeAnswer reference_literal_type(std::string_view kind, const NumberArgument& value,
                                                ElementType type);

// A numeric type, in which every count along the axis, 0 to the extent
// less 1, is exact: up to the largest value of an integer type, or 2^p for
// a float with p significand bits. Called once the axis is in range.
[[nodiscard]] TypeAnswer reference_iota_type(const Extents& shape, std::uint32_t axis,
                                             ElementType type);

// GatherElements: integer indices; the result has the input's type.
[[nodiscard]] TypeAnswer reference_gather_elements_type(Types types);

// ScatterAdd: integer indices, then the input and the updates of one
// numeric type, which the result has.
[[nodiscard]] TypeAnswer reference_scatter_add_type(Types types);

// IndexAdd: an integer index, then the input and the source of one numeric
// type, which the result has.
[[nodiscard]] TypeAnswer reference_index_add_type(Types types);

// TopK: a numeric input, whose type the values keep; the indices are i64.
[[nodiscard]] TypeAnswer reference_top_k_type(Types types);

// A numeric input; the result, an index, is i64.
[[nodiscard]] TypeAnswer reference_arg_reduce_type(Types types);

// Integer indices, then a requested type among the fifteen (any of them);
// the result has it.
[[nodiscard]] TypeAnswer reference_one_hot_type(Types types, ElementType type);

// Any input; a fill value, when there is one, of the input's type; the
// result has the input's type.
[[nodiscard]] TypeAnswer reference_pad_type(Types types);

}  // namespace graph::model
