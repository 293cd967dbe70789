#pragma once

// Operation: one operation of a graph or of a repeat body.
//
//   id       its identifier; in a graph, its position in the operation list
//   inputs   the values it consumes, in the order its kind expects; a value
//            may occur more than once
//   results  the values it produces, in result order
//   kind     what it computes, with its options
//
// The two lists keep up to three inputs and two results inline, which covers
// every kind the builder appends without a heap allocation.

#include "graph/op/axis_list.hpp"
#include "graph/op/expand.hpp"
#include "graph/op/op_kind.hpp"
#include "graph/op/pad.hpp"
#include "graph/op/permute.hpp"
#include "graph/op/reduce.hpp"
#include "graph/op/resize.hpp"
#include "graph/op/tile.hpp"
#include "graph/support/small_vector.hpp"
#include "graph/vocabulary/ids.hpp"
#include "graph/vocabulary/options.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph {

using InputList = SmallVector<ValueId, 3>;
using ResultList = SmallVector<ValueId, 2>;

struct Operation {
  OperationId id;
  InputList inputs;
  ResultList results;
  op::OpKind kind;

  friend bool operator==(const Operation&, const Operation&) = default;
};

// A record moves as its bytes when the operation list grows: its lists are
// relocatable (small_vector.hpp), and so is its kind, a variant (its index
// beside its payload's bytes) of payloads that are each trivially copyable,
// lists or shapes, or a boxed payload's Indirect (two pointers, kept as bytes). A payload
// that is none of these fails the assertion below until it is weighed here.
namespace detail {

template <class Payload>
inline constexpr bool payload_relocatable = relocatable_as_bytes<Payload>;
template <>
inline constexpr bool payload_relocatable<ViewOptions> = relocatable_as_bytes<Dimensions>;
template <>
inline constexpr bool payload_relocatable<op::Expand> = relocatable_as_bytes<Dimensions>;
template <>
inline constexpr bool payload_relocatable<op::Permute> = relocatable_as_bytes<Dimensions>;
template <>
inline constexpr bool payload_relocatable<op::Reduce> = relocatable_as_bytes<AxisList>;
template <>
inline constexpr bool payload_relocatable<op::Tile> = relocatable_as_bytes<Dimensions>;
template <>
inline constexpr bool payload_relocatable<op::Resize> = relocatable_as_bytes<Dimensions>;
// Pad: a width list beside a mode and a flag.
template <>
inline constexpr bool payload_relocatable<op::Pad> = relocatable_as_bytes<op::PadWidths>;
// Full and Iota: an extent list beside trivially copyable members (a
// literal; an axis and a type).
template <>
inline constexpr bool payload_relocatable<op::Full> =
    relocatable_as_bytes<op::FullExtents> && std::is_trivially_copyable_v<op::Literal>;
template <>
inline constexpr bool payload_relocatable<op::Iota> = relocatable_as_bytes<op::IotaExtents>;
// Split: a size list beside an axis.
template <>
inline constexpr bool payload_relocatable<op::Split> = relocatable_as_bytes<op::SplitSizes>;

// A boxed payload is kept behind its Indirect, whatever it holds.
template <class Payload>
consteval bool stored_relocatable() {
  if constexpr (op::OpKind::boxed<Payload>) {
    return true;
  } else {
    return payload_relocatable<Payload>;
  }
}

template <class... Payloads>
consteval bool kinds_relocatable(op::KindList<Payloads...> /*kinds*/) {
  return (stored_relocatable<Payloads>() && ...);
}

}  // namespace detail

// The payloads above are exactly these members; a new member must be
// weighed in detail::payload_relocatable.
static_assert(sizeof(TensorShape) == sizeof(Dimensions) &&
              sizeof(ViewOptions) == sizeof(TensorShape) &&
              sizeof(op::Expand) == sizeof(TensorShape) &&
              sizeof(op::Permute) == sizeof(Dimensions) && sizeof(op::Tile) == sizeof(Dimensions) &&
              sizeof(op::Resize) == sizeof(Dimensions));
static_assert(detail::kinds_relocatable(op::Kinds{}),
              "every payload must be relocatable as bytes, or boxed");

template <>
inline constexpr bool relocatable_as_bytes<op::OpKind> = detail::kinds_relocatable(op::Kinds{});
template <>
inline constexpr bool relocatable_as_bytes<Operation> =
    relocatable_as_bytes<InputList> && relocatable_as_bytes<ResultList> &&
    relocatable_as_bytes<op::OpKind>;

// Every record of a graph is this size; a change to a list or a payload that
// grows it shows here first.
static_assert(sizeof(Operation) == 68, "an operation record is 68 bytes");

// The operations of a graph, in append order. A growable array like
// std::vector, whose unchecked_emplace_back lets the append, which makes
// room before any change, record an operation without a second capacity
// check.
using OperationList = SmallVector<Operation, 0>;

}  // namespace graph
