#pragma once

// Kind<tag>: the declaration of one operation kind, beside its rule.
//
// KindTag below is the one list of kinds, in their fixed order. Every other
// fact about a kind is its declaration, a specialization of Kind written in
// its rule header next to its payload and rules:
//
//   template <>
//   struct Kind<KindTag::Softmax> {
//     using Payload = Softmax;                  // what the kind carries
//     static constexpr Operands operands = Operands::exactly(1);
//     static Cost cost(const Softmax& payload, const CostQuery& query) {
//       return movement_cost(query);
//     }
//   };
//
// with, beside it, the payload's rules: `shape_rule_into(payload, inputs,
// output)` and `type_rule(payload, types)` (several_results.hpp for the kinds
// with several results). The kind's name is the payload's `static constexpr
// std::string_view name`, or the declaration's `name` for an option record
// declared below op/ (GemmOptions, ...); its text keyword is that name in
// snake case. A payload that is not trivially copyable says which of its
// members own memory, as `lists(payload)` returning std::tie of them (each a
// SmallVector, or a TensorShape): from them come whether a record moves as
// its bytes and whether an operation owns no memory. A payload larger than
// a kind keeps inline is kept in a box (op_kind.hpp); a declaration may ask
// for one with `static constexpr bool boxed = true`.
//
// op_kind.hpp includes every rule header and checks every declaration: a
// kind missing any of these fails to compile with a one-line message that
// names what is missing.

#include <cstddef>
#include <cstdint>

#include "graph/op/kind_cost.hpp"

namespace graph::op {

// The kinds, in their fixed order: a kind's tag is its position. A kind is
// added here (and `last_kind` moved to it when it is the last), declared
// beside its rule, and its rule header included in op_kind.hpp.
enum class KindTag : std::uint8_t {
  Gemm,
  Gelu,
  Add,
  View,
  FlashAttention,
  Repeat,
  Permute,
  Binary,
  Unary,
  Softmax,
  LayerNorm,
  RmsNorm,
  Reduce,
  Slice,
  Concat,
  Gather,
  Expand,
  Cast,
  Compare,
  Logical,
  Where,
  Constant,
  Full,
  Iota,
  TopK,
  Split,
  GatherElements,
  ScatterAdd,
  IndexAdd,
  Convolution,
  TransposedConvolution,
  Pool,
  BatchNorm,
  GroupNorm,
  Clamp,
  ArgReduce,
  Cumulative,
  OneHot,
  Tile,
  Pad,
  Resize,
  Flip,
};
inline constexpr KindTag last_kind = KindTag::Flip;

// The declaration of the kind `Tag`: specialized beside the kind's rule.
template <KindTag Tag>
struct Kind;

// How many operands a kind takes as a text line names them: exactly
// `count`, any number, or `count` and one more optional one (a
// convolution's bias).
struct Operands {
  std::size_t count = 0;
  bool any_number = false;
  bool optional_extra = false;

  [[nodiscard]] static constexpr Operands exactly(std::size_t count) noexcept {
    return {.count = count, .any_number = false, .optional_extra = false};
  }
  [[nodiscard]] static constexpr Operands any() noexcept {
    return {.count = 0, .any_number = true, .optional_extra = false};
  }
  [[nodiscard]] static constexpr Operands and_one_optional(std::size_t count) noexcept {
    return {.count = count, .any_number = false, .optional_extra = true};
  }
};

}  // namespace graph::op
