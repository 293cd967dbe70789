#pragma once

// The text form of a graph: a script that, read back by graph::parse_text
// (reading/parse_text.hpp), rebuilds a graph equal to the one written.
//
// The first line names the form and its version; then one line per builder
// call, in the order the calls were made: the graph inputs, the value
// sequences, the operations (a repeat followed by its body in braces), and
// last the outputs in the order they were marked. Every value is written
// with its number (%3) and every sequence with its own (@0), and each line
// that makes values ends with their element types and shapes, so the text
// reads well by eye and the reader can check both against what the builder
// hands out:
//
//   shapegraph-text 1
//   %0 = host_input "x" f32[2, 8]
//   %1 = parameter "w.0" f32[8, 8]
//   %2 = parameter "w.1" f32[8, 8]
//   @0 = sequence "w" [%1, %2]
//   %3 = repeat {count: 2, carried: [%0], invariant: [], iterated: [@0]} : f32[2, 8] {
//     arguments %0: f32[2, 8], %1: f32[8, 8]
//     %2 = gemm %0, %1 {transpose_left: false, transpose_right: false} : f32[2, 8]
//     %3 = gelu %2 : f32[2, 8]
//     yield %3
//   }
//   output %3
//
// A body is numbered on its own, as the builder numbers it: its arguments
// are %0 to %n-1, one per carried value, invariant value and iterated
// sequence, in that order. Every option of every kind is written, in a
// fixed order, except a gemm's accumulator type (`result: i32`) and a flash
// attention's grouped heads, bias, mask and window, each written only when
// set. An attention's bias and mask are named in its options, as the call
// names them, not among its operands:
//
//   %7 = flash_attention %0, %1, %2 {causal: true, scale: inverse_sqrt_query_width,
//        grouped_heads: true, bias: %5, mask: %6, window: 4096} : f32[1, 32, 16, 128]
//
// (on one line). An operation that carries a name (name_operation) has it
// right after its kind's keyword, as an input has its own; an operation
// without one is written without:
//
//   %5 = add "/layer1/Add" %3, %4 : f32[2, 8]
//   %6 = constant "/layer1/Constant" {type: f32, value: 0.5} : f32[]
//   %7 = repeat "decoder" {count: 2, carried: [%6], invariant: [], iterated: []} : f32[] {
//
// Names are quoted literals (write_quoted), so any bytes survive. Floats (an epsilon, an attention
// scale) are the shortest decimal that reads back to the same float. The literal of a constant or a
// full follows its type: for a float type, the shortest decimal that reads back to the same double
// (-0, inf, -inf), a NaN by its bits (ValueBits(0x7ff8000000000000)); for an integer type or bool,
// an integer in decimal (bool: 0 or 1):
//
//   %4 = constant {type: f16, value: -0} : f16[]
//   %5 = full {shape: [2, 3], type: i64, value: -9223372036854775808} : i64[2, 3]
//
// Example:
//
//   graph::ComputeGraph g;
//   auto x = g.host_input("x", {2, 3});
//   g.output(*g.gelu(*x));
//   std::string text = graph::to_text(g);
//   // shapegraph-text 1
//   // %0 = host_input "x" f32[2, 3]
//   // %1 = gelu %0 : f32[2, 3]
//   // output %1

#include <string>

#include "graph/building/compute_graph.hpp"

namespace graph {

// The text form of `graph`. Throws std::bad_alloc rather than return a
// text cut short.
[[nodiscard]] std::string to_text(const ComputeGraph& graph);

}  // namespace graph
