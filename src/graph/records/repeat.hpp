#pragma once

// Repeat and Region: the payload of a repeat loop and its body.
//
// A Region is a graph fragment of its own: argument values, operations,
// yielded values, the shapes and element types of its values, and the names
// its operations carry. A Repeat runs its body
// `count` times over carried, invariant and iterated inputs. The result
// shapes of a repeat come from its carried values, not from the shape
// dispatch, which refuses repeat kinds.

#include <cstdint>
#include <map>
#include <vector>

#include "graph/records/operation_names.hpp"
#include "graph/vocabulary/element_type.hpp"
#include "graph/vocabulary/ids.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph {

struct Operation;

// Regions nest (an operation's kind may hold a repeat whose body holds
// operations), so Operation is incomplete here. The special members are
// defined where it is complete, which lets any header use a Region.
struct Region {
  std::vector<ValueId> arguments;
  std::vector<Operation> operations;
  std::vector<ValueId> yields;
  std::map<ValueId, TensorShape> value_shapes;
  // The element type of every value that value_shapes holds, under the
  // same keys.
  std::map<ValueId, ElementType> value_types;
  // The names its operations carry, by their numbers in the body.
  OperationNames operation_names{};

  Region();
  Region(const Region& other);
  Region(Region&& other) noexcept;
  Region& operator=(const Region& other);
  Region& operator=(Region&& other) noexcept;
  ~Region();

  friend bool operator==(const Region& left, const Region& right);
};

struct Repeat {
  std::uint32_t count = 0;
  std::uint64_t carried_inputs = 0;
  std::uint64_t invariant_inputs = 0;
  std::vector<ValueSequenceId> iterated_inputs{};
  Region body{};

  friend bool operator==(const Repeat&, const Repeat&) = default;
};

}  // namespace graph
