#pragma once

// Fragment: what one builder appends to. A graph's values, shapes and
// operations are a fragment, and so is each repeat body; both are built by
// the same front doors (front_doors.hpp) through the same append pipeline.
//
// Value numbers are consecutive from `next_value`'s start, operation numbers
// from `next_operation`'s, so the value set is two bounds and the shape map a
// flat array. Not part of the public interface.

#include <cstdint>

#include "graph/operation.hpp"
#include "graph/shape_map.hpp"
#include "graph/value_set.hpp"

namespace graph::detail {

struct Fragment {
  OperationList operations;
  ValueSet values;
  ShapeMap shapes;
  std::uint32_t next_operation = 0;
  std::uint32_t next_value = 0;

  friend bool operator==(const Fragment&, const Fragment&) = default;
};

}  // namespace graph::detail
