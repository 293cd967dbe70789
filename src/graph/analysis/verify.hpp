#pragma once

// verify: whether a graph's records agree with its kinds' rules.
//
// Every append runs its kind's shape and type rules and stores what they
// give; verify runs them again over the stored records and reports the
// first record that disagrees. A graph built through the builders, or read
// back from its text form, always passes: a failure means a record was
// stored wrong (a fast path that disagrees with its rule, a reader that
// stores what the text says instead of what the rule gives).
//
// What is checked, operation by operation in append order, repeat bodies
// in full:
//   - every input is a value defined before the operation;
//   - the kind's rules accept the stored inputs' shapes and types;
//   - the operation has as many results as the rules give, each stored
//     with the shape and type they give;
//   - a repeat's results, and its body's yields, have its carried inputs'
//     shapes and types; its body's arguments are its carried, invariant and
//     iterated inputs, the first two with the inputs' shapes and types.
//
//   graph::ComputeGraph g = ...;
//   if (auto checked = graph::verify(g); !checked) {
//     graph::to_string(checked.error());
//     // InvalidShape("operation 3 (Gemm): result %5 is stored as
//     //               f32[2, 3], its rules give f32[2, 4]")
//   }
//
// The error is InvalidShape for a disagreement in shape, an input not
// defined before its operation or a count that differs, and InvalidType for
// one in element type alone; its message names the operation by number and
// kind (within a body: "operation 2 (Add) of the body of operation 5
// (Repeat)"). O(operations + values); throws std::bad_alloc only.

#include "graph/building/compute_graph.hpp"
#include "graph/vocabulary/graph_error.hpp"

namespace graph {

[[nodiscard]] Result<void> verify(const ComputeGraph& graph);

}  // namespace graph
