#pragma once

// The append pipeline: the steps every operation goes through on its way
// into a graph, and the name check of graph inputs.
//
// They work on the graph's parts, handed over one by one, rather than on the
// graph, so that each step states exactly what it reads and what it changes.
// In order:
//
//   1. result_shapes: every input is a known value (else UnknownValue with
//      the first unknown one), then the kind's shape rule turns the input
//      shapes into result shapes or refuses them.
//   2. append_operation: validate_inputs once more against the value set,
//      check that both counters have room, then take an OperationId and one
//      fresh ValueId per result (allocate_values), enter the results into the
//      value set and the shape map, and record the Operation.
//
// Nothing is taken or inserted before every check has passed, so a refusal,
// or an InvariantFailure because a counter ran out, leaves the graph exactly
// as it was.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "graph/op/op_kind.hpp"
#include "graph/records/operation.hpp"
#include "graph/storage/shape_map.hpp"
#include "graph/storage/value_set.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/ids.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph {

// An owned copy of `name`, exactly as given, or EmptyName when it is empty.
[[nodiscard]] Result<std::string> nonempty(std::string_view name);

// The result shapes of `kind` applied to `inputs`: UnknownValue with the
// first input that `shapes` lacks, or the outcome of kind.result_shapes.
[[nodiscard]] Result<ShapeList> result_shapes(const op::OpKind& kind,
                                              std::span<const ValueId> inputs,
                                              const ShapeMap& shapes);

// The shape of an input that validation has already found; throws
// InvariantFailure("inputs were validated") if it is missing after all.
[[nodiscard]] const TensorShape& validated_shape(const ShapeMap& shapes, ValueId value);

// Nothing when every input is in `values`, else UnknownValue with the first
// one that is not.
[[nodiscard]] Result<void> validate_inputs(const ValueSet& values, std::span<const ValueId> inputs);

// `count` fresh, consecutive ValueIds from `next_value`, which advances past
// them. Throws InvariantFailure("attempt to add with overflow"), leaving the
// counter unchanged, when it cannot hand out that many.
[[nodiscard]] ResultList allocate_values(std::uint32_t& next_value, std::uint64_t count);

// Records an operation whose result shapes are already known; returns its
// result values, or UnknownValue (and changes nothing) when an input is not
// in `values`. The results' element types come from the kind's type rule
// (a repeat's from its carried inputs), whose InvalidType refusal also
// changes nothing. A kind with one result gives its type to every shape; a
// kind with several must be given one shape per result, else
// InvalidShape("TopK makes 2 results, not 3").
[[nodiscard]] Result<ResultList> append_operation(OperationList& operations, ValueSet& values,
                                                  ShapeMap& shapes, std::uint32_t& next_operation,
                                                  std::uint32_t& next_value, op::OpKind kind,
                                                  InputList inputs, ShapeList result_shapes);

// The first of an operation's results; throws
// InvariantFailure("one result was requested") when there is none.
[[nodiscard]] ValueId first_result(std::span<const ValueId> results);

}  // namespace graph
