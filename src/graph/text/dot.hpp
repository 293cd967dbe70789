#pragma once

// Graphviz export: a graph as DOT text, for drawing with `dot`.
//
// One node per graph input (a box, shaded for parameters) and one per
// operation (a rounded box), and one edge for every input of every operation,
// from the node that produced the value to the operation that consumes it,
// labelled with the value's shape. An operation's node also shows its
// results with their shapes, so the values that nothing consumes, such as
// the graph's final results, appear in the picture too.
//
// Example:
//
//   graph::ComputeGraph g;
//   auto x = g.host_input("x", {2, 3});
//   g.gelu(*x);
//   std::ofstream("g.dot") << graph::to_dot(g);
//   // then: dot -Tsvg g.dot -o g.svg
//
//   digraph shapegraph {
//     node [fontname="Helvetica"];
//     edge [fontname="Helvetica", fontsize=10];
//     v0 [shape=box, label="ValueId(0) Host\n\"x\"\n[2, 3]"];
//     op0 [shape=box, style=rounded, label="OperationId(0)\nGelu\nValueId(1): [2, 3]"];
//     v0 -> op0 [label="[2, 3]"];
//   }
//
// A value sequence is a folder-shaped node fed by its entries ("entry 0",
// ...). A repeat keeps its rounded box, which stands for its results, and
// draws its body beside it as a dashed cluster ("OperationId(3) body,
// 4 times") of its own nodes: an ellipse per argument, fed by the repeat's
// carried and invariant inputs and by its iterated sequences, the body's
// operations (nested bodies as nested clusters), and a dashed edge from
// each yield to the repeat's box. The nodes of a repeat's body are named
// after the repeat's node (op3_v0, op3_op1, ...), and those of a body nested
// in a body after its number among the nested bodies (b0_v0, b0_op1, ...), so
// that no name grows with the depth of nesting. Each graph output is a bold
// oval, "output" and its value, fed by the value's producer.
//
// Graphviz refuses a quoted string longer than 16,384 characters. A line of
// a label longer than 1,000 bytes (a shape of rank 6,000, a very long name)
// is shown as its first and last 470 bytes, cut between characters, around
// " ... (N characters omitted) ... ", so every label stays far below that.
//
// Names come from callers. A name is shown as its quoted literal (see
// write_quoted, which already turns quotes, backslashes, line breaks, NUL
// and malformed UTF-8 into escapes), and every label is then escaped for
// DOT's own syntax: quotes and backslashes, and the braces, bars and angle
// brackets that record shapes would read as fields. So no name can end its
// label or change the structure of the graph.

#include <string>

#include "graph/building/compute_graph.hpp"

namespace graph {

// Throws std::bad_alloc when memory runs out; never returns a text cut short.
[[nodiscard]] std::string to_dot(const ComputeGraph& graph);

}  // namespace graph
