/*
 * Defines Region's special members and comparison where Operation is complete, and the repeat
 * kind's constructor, result count and rules; both rules refuse, because a repeat's results take
 * their shapes and types from its carried values.
 */
#include "graph/records/repeat.hpp"

#include "graph/op/op_kind.hpp"
#include "graph/records/operation.hpp"

namespace graph {

Region::Region() = default;
Region::Region(const Region& other) = default;
Region::Region(Region&& other) noexcept = default;
Region& Region::operator=(const Region& other) = default;
Region& Region::operator=(Region&& other) noexcept = default;
Region::~Region() = default;

// Compares value numbers as they stand, so bodies that differ only in their numbering are unequal.
bool operator==(const Region& left, const Region& right) {
  return left.arguments == right.arguments && left.operations == right.operations &&
         left.yields == right.yields && left.value_shapes == right.value_shapes &&
         left.value_types == right.value_types && left.operation_names == right.operation_names;
}

}  // namespace graph

namespace graph::op {

// The repeat kind's constructor and rule live here, where Repeat is complete.
OpKind OpKind::repeat(Repeat options) { return of(std::move(options)); }

Result<void> shape_rule_into(const Repeat& /*options*/, InputShapes /*inputs*/,
                             TensorShape& /*output*/) {
  return shape_refusal("repeat result shapes are defined by carried values");
}

// One result per carried input: with 2 carried and 3 invariant inputs the count is 2.
std::size_t repeat_result_count(const Repeat& options) noexcept {
  return static_cast<std::size_t>(options.carried_inputs);
}

Result<ElementType> type_rule(const Repeat& /*options*/, InputTypes /*types*/) {
  return invalid_type("repeat result types are defined by carried values");
}

}  // namespace graph::op
