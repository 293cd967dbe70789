#pragma once

// The kinds with several results (top_k, split), and what their rules
// share.
//
// Every other kind's rules write one result: `shape_rule_into(payload,
// inputs, TensorShape&)` and `type_rule(payload, types)`. A kind with
// several results says how many it makes, and its rules write one shape
// and one type per result, in result order:
//
//   std::size_t result_count(const Payload&) noexcept;
//   Result<void> shape_rule_into(const Payload&, InputShapes,
//                                std::span<TensorShape> outputs);
//   Result<void> type_rule_into(const Payload&, InputTypes,
//                               std::span<ElementType> outputs);
//
// `outputs` has exactly result_count entries. The count depends on the
// payload alone, so that the append can make room for every result before
// any rule runs. The front doors of these kinds take their own path
// (front_doors.cpp), which leaves the one-result path as it was.

#include <concepts>
#include <cstddef>

#include "graph/support/small_vector.hpp"
#include "graph/vocabulary/element_type.hpp"

namespace graph::op {

// Whether the kind whose payload is P has several results: its payload says
// how many.
template <class P>
concept SeveralResults = requires(const P& payload) {
  { result_count(payload) } -> std::same_as<std::size_t>;
};

// The element types of an operation's results, one per result in result
// order; two are kept inline, as an operation record keeps two results.
using TypeList = SmallVector<ElementType, 2>;

}  // namespace graph::op
