#pragma once

// The listing of a graph: a stable, readable text with one line per graph
// input and one per operation, for logs, test expectations and reading a
// graph by eye.
//
// A header line gives the counts; then the inputs and operations in the
// order they were made (by value number, so the listing reads like the
// program that built the graph), each line indented by two spaces and ended
// by a line feed:
//
//   ComputeGraph { inputs: 2, operations: 2 }
//     input ValueId(0) Host "x": TensorShape([2, 3])
//     input ValueId(1) Parameter "w": TensorShape([3, 4])
//     operation OperationId(0) Gemm { transpose_left: false, transpose_right: false } (ValueId(0),
//     ValueId(1)) -> ValueId(2): TensorShape([2, 4]) operation OperationId(1) Gelu (ValueId(2)) ->
//     ValueId(3): TensorShape([2, 4])
//
// An input line holds its value, kind, name and shape; an operation line its
// identifier, its name when it carries one (name_operation), its kind with
// the options (as record_text.hpp renders them), its input values in order,
// and each result value with its shape:
//
//     operation OperationId(4) "/layer1/Add" Add (ValueId(2), ValueId(3)) -> ...
//
// A value sequence is listed right after the input or operation that made
// its last entry (an empty one straight after the header), with its name
// and entries:
//
//     sequence ValueSequenceId(0) "w": [ValueId(1), ValueId(2)]
//
// A repeat's line is followed by its body, indented two more spaces: one
// line per argument with what it stands for (carried, invariant, or an
// entry of an iterated sequence), the body's operations (nested bodies
// indented further; bodies nest at most 64 deep, so no line is indented by
// more than 130 spaces), then one line per yield:
//
//     argument ValueId(0) carried: TensorShape([2, 8])
//     argument ValueId(1) iterated ValueSequenceId(0): TensorShape([8, 8])
//     operation OperationId(0) Gemm { ... } (ValueId(0), ValueId(1)) -> ...
//     yield ValueId(2): TensorShape([2, 8])
//
// The outputs come last, in the order they were marked:
//
//     output ValueId(4): TensorShape([2, 8])
//
// Names
// come from callers and may hold anything, so they are written as quoted
// literals (write_quoted): a name can never end its line or its quotes
// early, and two names that differ in any byte list differently.
//
// Example:
//
//   graph::ComputeGraph g;
//   auto x = g.host_input("x", {2, 3});
//   g.gelu(*x);
//   std::cout << g;   // the three lines of the header, input and operation

#include <iosfwd>
#include <string>

#include "graph/building/compute_graph.hpp"

namespace graph {

// A stream that fails part-way (out of memory, say) reports it as any
// inserter does: badbit is set, or the exception its exceptions() mask asks
// for propagates. to_string throws std::bad_alloc rather than return a text
// cut short.
std::ostream& operator<<(std::ostream& out, const ComputeGraph& graph);
std::string to_string(const ComputeGraph& graph);

}  // namespace graph
