#pragma once

// The identifiers of a graph: ValueId, OperationId and ValueSequenceId.
//
// Each wraps one 32-bit number handed out by a per-graph counter that starts
// at 0 and only grows, so a number is never reused within one graph. The
// three are distinct types so that an operation number cannot be passed where
// a value is expected. Identifiers carry no link to the graph that issued
// them.
//
// Example:
//
//   graph::ValueId v{7};
//   std::cout << v;          // ValueId(7)
//   v.number;                // 7

#include <compare>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace graph {

// One tensor value of a graph: a graph input or one result of an operation.
// Ordered by its number, which is also creation order within a graph.
struct ValueId {
  std::uint32_t number = 0;

  friend bool operator==(ValueId, ValueId) = default;
  friend auto operator<=>(ValueId, ValueId) = default;
};

// One operation of a graph; its number is its position in the graph's list
// of operations.
struct OperationId {
  std::uint32_t number = 0;

  friend bool operator==(OperationId, OperationId) = default;
  friend auto operator<=>(OperationId, OperationId) = default;
};

// One named value sequence of a graph.
struct ValueSequenceId {
  std::uint32_t number = 0;

  friend bool operator==(ValueSequenceId, ValueSequenceId) = default;
  friend auto operator<=>(ValueSequenceId, ValueSequenceId) = default;
};

// Renders as ValueId(7).
std::ostream& operator<<(std::ostream& out, ValueId id);
// Renders as OperationId(3).
std::ostream& operator<<(std::ostream& out, OperationId id);
// Renders as ValueSequenceId(2).
std::ostream& operator<<(std::ostream& out, ValueSequenceId id);

std::string to_string(ValueId id);
std::string to_string(OperationId id);
std::string to_string(ValueSequenceId id);

}  // namespace graph
