#pragma once

// GraphSummary: what running a graph would cost, counted from its shapes
// and element types alone: parameters, bytes, the peak of live bytes and
// floating-point operations per kind.
//
//   graph::ComputeGraph g;
//   auto x = g.host_input("x", {8, 128, 512});
//   auto w = g.parameter("w", {512, 2048}, graph::ElementType::BF16);
//   ...
//   const graph::GraphSummary s = graph::summary(g);
//   s.parameter_count;   // 1,048,576
//   std::cout << s;      // the table below
//
// What is counted:
//
//   Bytes. A value of n elements takes n * bits(type) / 8 bytes (bool is one
//   byte per element). Every value is a buffer of its own: a view, permute
//   or slice result is counted like any other result (nothing is assumed to
//   alias).
//
//   parameter_count, parameter_bytes: the elements and bytes of the graph's
//   parameter inputs, each parameter once, however many operations or
//   repeat iterations read it. host_input_bytes: the same for host inputs.
//   output_bytes: the graph's outputs, each once.
//
//   result_bytes: every value an operation produces, a repeat's results
//   included, with an operation in a repeat body counted once per iteration
//   (bodies nest, so the counts multiply).
//
//   peak_bytes: the most bytes live at once when the operations run one at
//   a time in append order. Inputs and parameters are live from the start
//   to the end. An operation's results become live when it runs, while its
//   inputs are still live; a value then dies right after the last operation
//   that reads it (a repeat reads its carried and invariant inputs and every
//   value of the sequences it iterates), or right after its own operation
//   when nothing reads it. Graph outputs live to the end. While a repeat
//   runs, its results (the carried state) are live together with the peak
//   of its body, counted by the same rule within the body: the body's
//   arguments are the enclosing graph's values and cost nothing more, its
//   yields live to the end of the iteration.
//
//   FLOPs, per kind and in total, with repeat bodies multiplied by their
//   count:
//     Gemm             2 * M * N * K for each batch entry of the result
//     FlashAttention   per batch entry, with query rows Sq, key rows Sk,
//                      query width D and value width Dv: the two products
//                      2 * Sq * Sk * D + 2 * Sq * Sk * Dv, plus the softmax,
//                      5 * Sq * Sk (scale, subtract the row maximum,
//                      exponentiate, add to the row sum, divide). A causal
//                      mask is not discounted: every score is counted.
//     Convolution      2 * N * C_out * out spatial * (C_in / groups) *
//                      kernel: a multiply and an add per result element,
//                      input channel of its group and kernel tap (a bias
//                      is not counted)
//     TransposedConvolution   2 * N * C_in * in spatial * (C_out / groups) *
//                      kernel, counted from the input
//     Gelu, Add, Binary, Unary   one per result element
//   Every other kind counts no FLOPs: Softmax, LayerNorm, RmsNorm and Reduce
//   depend too much on how they are computed to give one number, and View,
//   Permute, Slice, Concat, Gather, Expand and Repeat move data only.
//   Each kind's declaration (beside its rule) gives its count.
//
//   Bytes moved, per kind (KindCost::bytes) and in total (bytes_moved), with
//   repeat bodies multiplied by their count: every operation reads each of
//   its inputs once and writes its results (a value named twice is read
//   twice); Constant, Full and Iota only write; a repeat itself moves
//   nothing beyond its body. Not shown in the table.
//
// Every count is a std::uint64_t that saturates: a sum or product that
// would pass 2^64 - 1 stays at 2^64 - 1 (kSaturated) instead of wrapping.
// No real model comes near it (Llama-2-7B at 8,192 tokens runs about
// 1.3 * 10^14 FLOPs).

#include <array>
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <string>

#include "graph/building/compute_graph.hpp"
#include "graph/op/op_kind.hpp"

namespace graph {

// What a count that does not fit in 64 bits reads.
inline constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max();

// The operations of one kind that a run executes (repeat bodies once per
// iteration), their FLOPs and the bytes they read and write, as each kind's
// declaration counts them (op/kind_cost.hpp).
struct KindCost {
  std::uint64_t operations = 0;
  std::uint64_t flops = 0;
  std::uint64_t bytes = 0;

  friend bool operator==(const KindCost&, const KindCost&) = default;
};

struct GraphSummary {
  std::uint64_t parameter_count = 0;
  std::uint64_t parameter_bytes = 0;
  std::uint64_t host_input_bytes = 0;
  std::uint64_t output_bytes = 0;
  std::uint64_t result_bytes = 0;
  std::uint64_t peak_bytes = 0;
  std::uint64_t flops = 0;        // the sum over kinds
  std::uint64_t bytes_moved = 0;  // the sum over kinds
  // Indexed by op::OpKind::Tag.
  std::array<KindCost, op::Kinds::size> kinds{};

  [[nodiscard]] const KindCost& kind(op::OpKind::Tag tag) const noexcept {
    return kinds[static_cast<std::size_t>(tag)];
  }

  friend bool operator==(const GraphSummary&, const GraphSummary&) = default;
};

// The summary of `graph`. O(values + operations), repeat bodies walked once
// each. Throws std::bad_alloc only; the graph is only read.
[[nodiscard]] GraphSummary summary(const ComputeGraph& graph);

// The summary as a table: the parameter count and the bytes first, then one
// line per kind that the graph runs, with its operations (repeat bodies once
// per iteration) and FLOPs, and the totals. Counts are written in full with
// thousands separators, bytes also in binary units and FLOPs in decimal
// ones (Llama-2-7B at batch 2 and 4,096 tokens):
//
//   parameters                     6,738,415,616
//   parameter bytes               13,476,831,232   12.55 GiB
//   ...
//   kind            operations                       FLOPs
//   Gemm                   225         108,250,355,728,384   108.25 TFLOP
//   ...
std::ostream& operator<<(std::ostream& out, const GraphSummary& summary);
[[nodiscard]] std::string to_string(const GraphSummary& summary);

}  // namespace graph
