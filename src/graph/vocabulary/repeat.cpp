/*
 * Defines the copying, moving, destruction and comparison of a Region. They sit below
 * operation.hpp because handling a region's list of operations needs the complete type of its
 * entries.
 */
#include "graph/vocabulary/repeat.hpp"

#include "graph/vocabulary/operation.hpp"

namespace graph {

Region::Region() = default;
Region::Region(const Region& other) = default;
Region::Region(Region&& other) noexcept = default;
Region& Region::operator=(const Region& other) = default;
Region& Region::operator=(Region&& other) noexcept = default;
Region::~Region() = default;

bool operator==(const Region& left, const Region& right) {
  return left.arguments == right.arguments && left.operations == right.operations &&
         left.yields == right.yields && left.value_shapes == right.value_shapes;
}

}  // namespace graph
