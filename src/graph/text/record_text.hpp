#pragma once

// Textual renderings of the records inside a graph: the kind of a graph
// input, the attention scale, and an operation kind with its options.
//
// They follow the scheme of the other renderings: a name alone, or a name
// followed by its fields in braces, each field as `name: value`. The graph
// listing and the Graphviz export both describe operations with them.
//
// Example:
//
//   std::cout << graph::op::OpKind::gemm({.transpose_right = true});
//   // Gemm { transpose_left: false, transpose_right: true }
//   std::cout << graph::AttentionScale::value(0.125F);   // Value(0.125)
//   std::cout << graph::GraphInputKind::Parameter;        // Parameter

#include <cstddef>
#include <iosfwd>
#include <string>

#include "graph/op/op_kind.hpp"
#include "graph/vocabulary/attention_scale.hpp"
#include "graph/vocabulary/graph_input.hpp"

namespace graph {

struct Repeat;

// Renders as Host or Parameter.
std::ostream& operator<<(std::ostream& out, GraphInputKind kind);

// What argument `index` of a repeat's body stands for, as the listing and
// DOT both name it: carried, invariant, iterated ValueSequenceId(s) (an
// entry of that sequence), or unassigned (an argument beyond all three,
// which only a hand-made Repeat record can have).
//
//   std::cout << graph::ArgumentRole{repeat, 0};   // carried
struct ArgumentRole {
  const Repeat& repeat;
  std::size_t index;
};
std::ostream& operator<<(std::ostream& out, ArgumentRole role);

// Renders as InverseSqrtQueryWidth, or as Value(x) with x the shortest
// decimal that reads back to the same float (Value(0.125), Value(-0),
// Value(inf)). A NaN renders its bit pattern instead, ValueBits(0x7fc00000),
// since decimal text would lose its payload.
std::ostream& operator<<(std::ostream& out, const AttentionScale& scale);

}  // namespace graph

namespace graph::op {

// Renders the kind's name with its options:
//
//   Gemm { transpose_left: false, transpose_right: true }
//   Gelu
//   Add { broadcasting: Numpy }
//   View { shape: TensorShape([2, 3]) }
//   FlashAttention { causal: false, scale: InverseSqrtQueryWidth }
//   FlashAttention { causal: true, scale: InverseSqrtQueryWidth,
//                    grouped_heads: true, bias: ValueId(3), mask: ValueId(4),
//                    window: 4096 }
//   Repeat { count: 4, carried_inputs: 1, invariant_inputs: 0,
//            iterated_inputs: [ValueSequenceId(0)], body_operations: 2 }
//
// (the second and the last each on one line; an attention names only the
// options it sets beyond causal and scale). A repeat's body is summarised by its number of
// operations; the listing of a graph has no room for a nested region.
std::ostream& operator<<(std::ostream& out, const OpKind& kind);
std::string to_string(const OpKind& kind);

// The options of one kind, as they follow its name: ` { field: value, ... }`,
// or nothing for a kind without options. One overload per payload type; a
// kind added later declares its own beside its shape rule.
void write_options(std::ostream& out, const GemmOptions& options);
void write_options(std::ostream& out, const Gelu& payload);
void write_options(std::ostream& out, const AddOptions& options);
void write_options(std::ostream& out, const ViewOptions& options);
void write_options(std::ostream& out, const AttentionOptions& options);
void write_options(std::ostream& out, const Repeat& options);

}  // namespace graph::op
