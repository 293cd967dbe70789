#pragma once

// ValueSequence: a named, ordered list of values, such as the per-iteration
// inputs of a repeat loop.

#include <string>
#include <vector>

#include "graph/vocabulary/ids.hpp"

namespace graph {

struct ValueSequence {
  ValueSequenceId id;
  std::string name{};
  std::vector<ValueId> values{};

  friend bool operator==(const ValueSequence&, const ValueSequence&) = default;
};

}  // namespace graph
