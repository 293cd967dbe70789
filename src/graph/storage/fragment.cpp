/*
 * Copies, moves, compares and destroys what a builder appends to. A member-wise move would leave
 * the integer counters standing in the source, so both moves reset them along with the containers
 * they describe. Copy assignment goes through the move.
 */
#include "graph/storage/fragment.hpp"

#include <utility>

namespace graph::detail {

Fragment::Fragment(const Fragment& other) = default;

Fragment::Fragment(Fragment&& other) noexcept
    : operations(std::move(other.operations)),
      next_operation(std::exchange(other.next_operation, 0)),
      values(std::move(other.values)),
      shapes(std::move(other.shapes)),
      next_value(std::exchange(other.next_value, 0)),
      plain_operations(std::exchange(other.plain_operations, 0)),
      names(std::exchange(other.names, {})) {}

Fragment& Fragment::operator=(const Fragment& other) {
  if (this != &other) {
    // Only this copy can throw, and it does so before *this is touched.
    Fragment copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Fragment& Fragment::operator=(Fragment&& other) noexcept {
  if (this != &other) {
    operations = std::move(other.operations);
    values = std::move(other.values);
    shapes = std::move(other.shapes);
    next_operation = std::exchange(other.next_operation, 0);
    next_value = std::exchange(other.next_value, 0);
    plain_operations = std::exchange(other.plain_operations, 0);
    // A plain move would leave the old unused_ count in the source's table.
    names = std::exchange(other.names, {});
  }
  return *this;
}

Fragment::~Fragment() {
  // Must run before the members' own destructors; with 4 of 5 operations counted, the list
  // destroys its elements as usual.
  if (plain_operations == operations.size()) {
    operations.forget_elements();
  }
}

bool operator==(const Fragment& left, const Fragment& right) {
  return left.operations == right.operations && left.next_operation == right.next_operation &&
         left.values == right.values && left.shapes == right.shapes &&
         left.next_value == right.next_value && left.names == right.names;
}

}  // namespace graph::detail
