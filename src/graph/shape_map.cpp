/*
 * Holds the map's growth and its key-order failure out of line, away from the inlined appends.
 */
#include "graph/shape_map.hpp"

#include <algorithm>

#include "graph/invariant_failure.hpp"

namespace graph {

void ShapeMap::grow(std::size_t count) {
  shapes_.reserve(std::max(shapes_.size() + count, shapes_.capacity() * 2));
}

void ShapeMap::not_consecutive() { throw InvariantFailure("value numbers are consecutive"); }

}  // namespace graph
