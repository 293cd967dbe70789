#include "graph/shape_map.hpp"

#include <algorithm>

#include "graph/invariant_failure.hpp"

namespace graph {

void ShapeMap::make_room(std::size_t count) {
  const std::size_t needed = shapes_.size() + count;
  if (needed > shapes_.capacity()) {
    shapes_.reserve(std::max(needed, shapes_.capacity() * 2));
  }
}

void ShapeMap::insert(ValueId value, TensorShape shape) {
  if (shapes_.empty()) {
    first_ = value.number;
  } else if (value.number - first_ != shapes_.size() || value.number < first_) {
    throw InvariantFailure("value numbers are consecutive");
  }
  shapes_.push_back(std::move(shape));
}

}  // namespace graph
