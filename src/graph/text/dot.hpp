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
// An operation that carries a name (name_operation) shows it under its id,
// as an input does: label="OperationId(4)\n\"/layer1/Add\"\nAdd\n...".
//
// Names come from callers. A name is shown as its quoted literal (see
// write_quoted, which already turns quotes, backslashes, line breaks, NUL
// and malformed UTF-8 into escapes), and every label is then escaped for
// DOT's own syntax: quotes and backslashes, and the braces, bars and angle
// brackets that record shapes would read as fields. So no name can end its
// label or change the structure of the graph.
//
// Options for big models (DotOptions; to_dot(graph) draws with the
// defaults, everything as above):
//
// - fold_parameters: a parameter is drawn as a line of the node that reads
//   it, `"conv1.weight": f32[64, 3, 7, 7]`, rather than as a box with an
//   edge. Readers are found by the graph's structure alone, whatever the
//   operation's kind: an operation (a line of its box), a value sequence (of
//   its folder) and a repeat (of its body's argument that the parameter
//   feeds, or of the repeat's box when the body is not drawn). OnlyReader
//   folds the parameters that one node reads (once or more); EveryReader
//   folds every read parameter into each of its readers. A parameter that
//   is a graph output, or that nothing reads, keeps its box either way.
// - fold_host_inputs: the same for host inputs, by their own rule, their
//   lines marked `Host "bn1.running_mean": f32[64]`: with OnlyReader, the
//   running statistics of a batch norm, each read by that one operation,
//   become lines of its box, while a host input that several nodes read
//   keeps its box.
// - body_depth: how many levels of repeat bodies are drawn as clusters; a
//   repeat deeper than that is one box, "Repeat ×12, body of 15
//   operations", its inputs and iterated sequences drawn as edges into it,
//   labelled "carried", "invariant" or "iterated" with the shape of one
//   iteration. 0 draws every repeat as one box, 1 the bodies of the graph's
//   own repeats with the repeats inside them as boxes.
// - shapes: false leaves out every shape: edges are unlabelled (but for
//   "entry 0", "yield 0", "carried", ...), nodes show values by id and name.
// - longest_label_line: lines longer than this (100 to 1,000 bytes; other
//   values count as the nearer end) are abbreviated as above, with heads and
//   tails of (longest_label_line - 60) / 2 bytes.
//
// A label of many lines (a box with dozens of folded parameters) shows the
// lines that fit in Graphviz's limit and then "(N more lines)".
//
//   graph::DotOptions options;
//   options.fold_parameters = graph::DotOptions::Fold::OnlyReader;
//   options.fold_host_inputs = graph::DotOptions::Fold::OnlyReader;
//   options.body_depth = 0;
//   std::ofstream("resnet.dot") << graph::to_dot(g, options);

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "graph/building/compute_graph.hpp"

namespace graph {

struct DotOptions {
  enum class Fold : std::uint8_t {
    Never,        // every input is a box of its own
    OnlyReader,   // an input that one node reads is a line of that node
    EveryReader,  // every read input is a line of each of its readers
  };
  static constexpr std::size_t every_body = std::numeric_limits<std::size_t>::max();

  Fold fold_parameters = Fold::Never;
  Fold fold_host_inputs = Fold::Never;
  std::size_t body_depth = every_body;
  bool shapes = true;
  std::size_t longest_label_line = 1000;
};

// Throws std::bad_alloc when memory runs out; never returns a text cut short.
[[nodiscard]] std::string to_dot(const ComputeGraph& graph);
[[nodiscard]] std::string to_dot(const ComputeGraph& graph, const DotOptions& options);

}  // namespace graph
