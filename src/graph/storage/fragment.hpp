#pragma once

// Fragment: what one builder appends to. A graph's values, shapes and
// operations are a fragment, and so is each repeat body; both are built by
// the same front doors (front_doors.hpp) through the same append pipeline.
//
// Value numbers are consecutive from `next_value`'s start, operation numbers
// from `next_operation`'s, so the value set is two bounds and the shape map
// an indexed sequence of blocks. The value set and the shape map always hold
// the same keys: finding a value's shape is finding the value. A moved-from fragment is an empty
// one, its counters back at 0, and copy assignment has the strong guarantee. Not part of the public
// interface.

#include <cstdint>

#include "graph/records/operation.hpp"
#include "graph/records/operation_names.hpp"
#include "graph/storage/shape_map.hpp"
#include "graph/storage/value_set.hpp"

namespace graph::detail {

// A count that belongs to one object: a copy, or the target of a move,
// starts from 0, and any two compare equal.
struct OpenBodies {
  std::uint32_t count = 0;

  OpenBodies() = default;
  OpenBodies(const OpenBodies& /*other*/) noexcept {}
  OpenBodies& operator=(const OpenBodies& /*other*/) noexcept { return *this; }
  ~OpenBodies() = default;
  friend bool operator==(const OpenBodies& /*left*/, const OpenBodies& /*right*/) noexcept {
    return true;
  }
};

struct Fragment {
  // Each counter sits beside what it numbers, not beside the other: with
  // the two adjacent, g++ turns the two increments of an append into one
  // vector add and the shuffles around it.
  OperationList operations;
  std::uint32_t next_operation = 0;
  ValueSet values;
  ShapeMap shapes;
  std::uint32_t next_value = 0;
  // A lower bound on the operations that own no memory (inline lists, a
  // payload with nothing to free): the front doors count what they append,
  // any other append counts nothing, and removing operations sets it to 0.
  // When it equals the operation count, every operation owns nothing and
  // the destructor frees their storage without running their destructors,
  // which would do nothing: a graph built through the front doors is taken
  // down in one step instead of one per operation.
  std::uint32_t plain_operations = 0;
  // The names the operations carry; empty, and allocating nothing, until a
  // caller names one.
  OperationNames names;
  // How many repeat bodies are being built on this builder: while one is,
  // the builder's names must not change (a repeat's body changes only its
  // own builder). Bookkeeping, neither copied, moved nor compared.
  OpenBodies open_bodies;

  // Out of line (fragment.cpp), as is the comparison: each walks or
  // moves the operation records, whose kinds are a variant of every
  // payload, and a caller's translation unit should not compile that.
  Fragment() = default;
  Fragment(const Fragment& other);
  Fragment(Fragment&& other) noexcept;
  Fragment& operator=(const Fragment& other);
  Fragment& operator=(Fragment&& other) noexcept;
  ~Fragment();

  // The count of plain operations is bookkeeping, not part of the value.
  friend bool operator==(const Fragment& left, const Fragment& right);
};

}  // namespace graph::detail
