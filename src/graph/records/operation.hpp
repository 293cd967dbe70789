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

#include "graph/op/op_kind.hpp"
#include "graph/support/small_vector.hpp"
#include "graph/vocabulary/ids.hpp"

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

// Every record of a graph is this size; a change to a list or a payload that
// grows it shows here first.
static_assert(sizeof(Operation) == 72, "an operation record is 72 bytes");

// The operations of a graph, in append order. A growable array like
// std::vector, whose unchecked_emplace_back lets the append, which makes
// room before any change, record an operation without a second capacity
// check.
using OperationList = SmallVector<Operation, 0>;

}  // namespace graph
