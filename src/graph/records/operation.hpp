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

#include <tuple>
#include <type_traits>
#include <utility>

#include "graph/op/op_kind.hpp"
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
// or hold lists their declaration names (kind_declaration.hpp) beside
// trivially copyable members, or are kept in a box (an Indirect, two
// pointers, kept as bytes).
namespace detail {

template <class... Lists>
consteval bool lists_relocatable(const std::tuple<const Lists&...>* /*lists*/) {
  return (relocatable_as_bytes<Lists> && ...);
}

template <class Payload>
consteval bool stored_relocatable() {
  if constexpr (op::OpKind::boxed<Payload>) {
    return true;
  } else if constexpr (std::is_trivially_copyable_v<Payload>) {
    return true;
  } else {
    using Lists = decltype(op::KindOf<Payload>::lists(std::declval<const Payload&>()));
    return lists_relocatable(static_cast<const Lists*>(nullptr));
  }
}

template <class... Payloads>
consteval bool kinds_relocatable(op::KindList<Payloads...> /*kinds*/) {
  return (stored_relocatable<Payloads>() && ...);
}

}  // namespace detail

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
