#pragma once

// RegionBuilder: builds the body of a repeat.
//
// A body is a graph fragment of its own, numbered on its own: its arguments
// are ValueId 0 to n-1, the results of its operations continue from n, and
// its operations are numbered from 0. It offers every operation front door
// that ComputeGraph has (FrontDoors), so a body is written exactly like a
// graph. A body sees only its own values: a number it does not hold is
// UnknownValue, whatever the enclosing graph holds.

#include <span>
#include <vector>

#include "graph/fragment.hpp"
#include "graph/front_doors.hpp"
#include "graph/ids.hpp"
#include "graph/tensor_shape.hpp"

namespace graph {

class RegionBuilder : public FrontDoors<RegionBuilder> {
 public:
  // The values that stand for the body's arguments, in argument order.
  [[nodiscard]] std::span<const ValueId> arguments() const noexcept { return arguments_; }

 private:
  friend class FrontDoors<RegionBuilder>;

  [[nodiscard]] detail::Fragment& fragment() noexcept { return parts_; }
  [[nodiscard]] const detail::Fragment& fragment() const noexcept { return parts_; }

  detail::Fragment parts_;
  std::vector<ValueId> arguments_;
};

extern template class FrontDoors<RegionBuilder>;

}  // namespace graph
