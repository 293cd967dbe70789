// graph::summary on small graphs whose costs are worked out by hand: bytes
// per element type, FLOPs of GEMM and attention, repeat bodies multiplied
// by their counts, the peak of live bytes, saturation, and the table.

#include <doctest/doctest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "graph/graph.hpp"

namespace {

using graph::ComputeGraph;
using graph::ElementType;
using graph::GraphSummary;
using graph::RegionBuilder;
using graph::Result;
using graph::ValueId;
using Tag = graph::op::OpKind::Tag;
using Yields = Result<std::vector<ValueId>>;

}  // namespace

TEST_CASE("summary: bytes follow the element type, parameters and host inputs apart") {
  ComputeGraph g;
  const ValueId mask = *g.host_input("mask", {3, 5}, ElementType::Bool);   // 15 bytes
  const ValueId ids = *g.host_input("ids", {2}, ElementType::I64);         // 16 bytes
  const ValueId scale = *g.parameter("scale", {7}, ElementType::BF16);     // 14 bytes
  const ValueId table = *g.parameter("table", {4, 7}, ElementType::BF16);  // 56 bytes
  const ValueId rows = *g.gather(table, ids, 0);                           // [2, 7] bf16: 28
  const ValueId scaled = *g.mul(rows, scale);                              // 28
  const ValueId empty = *g.parameter("empty", {0, 9}, ElementType::F64);   // no elements
  REQUIRE(g.output(scaled));
  (void)mask;
  (void)empty;

  const GraphSummary s = graph::summary(g);
  // `scale` has 7 elements and `table` 4 * 7 = 28; `empty` adds 0 * 9 = 0.
  CHECK(s.parameter_count == 7 + 28);
  CHECK(s.parameter_bytes == 14 + 56);
  CHECK(s.host_input_bytes == 15 + 16);
  CHECK(s.output_bytes == 28);
  // Only what operations produce counts here, `rows` and `scaled`. The latter is also the output,
  // so its 28 bytes appear in both totals.
  CHECK(s.result_bytes == 28 + 28);
  // rows dies once mul has read it; scaled, the output, stays.
  CHECK(s.peak_bytes == 15 + 16 + 14 + 56 + 28 + 28);
  // Bytes moved: each input read once, each result written once.
  CHECK(s.kind(Tag::Gather) == graph::KindCost{.operations = 1, .flops = 0, .bytes = 56 + 16 + 28});
  // One FLOP for each of the 2 * 7 result elements. `scale` is broadcast over the rows, but its
  // read counts its own 14 bytes, not the 28 of the expanded shape.
  CHECK(s.kind(Tag::Binary) ==
        graph::KindCost{.operations = 1, .flops = 14, .bytes = 28 + 14 + 28});
  CHECK(s.flops == 14);
  CHECK(s.bytes_moved == 100 + 70);
}

TEST_CASE("summary: a GEMM costs 2 * M * N * K for each batch entry") {
  struct Case {
    std::string name;
    std::vector<std::uint32_t> left;
    std::vector<std::uint32_t> right;
    graph::GemmOptions options;
    std::uint64_t flops;
  };
  // M and N are the rows and columns of the result and K is the shared inner extent, all taken
  // after any transpose: [4, 3] transposed works as [3, 4]. Axes before the last two are batch
  // axes and broadcast, so [2, 1] with [6] gives [2, 6], or 12 products of 120 FLOPs each.
  const Case cases[] = {
      {"plain", {3, 4}, {4, 5}, {}, 2 * 3 * 5 * 4},
      {"left transposed", {4, 3}, {4, 5}, {.transpose_left = true}, 2 * 3 * 5 * 4},
      {"right transposed", {3, 4}, {5, 4}, {.transpose_right = true}, 2 * 3 * 5 * 4},
      {"batch of the left", {2, 3, 4}, {4, 5}, {}, 2 * 2 * 3 * 5 * 4},
      {"batches broadcast", {2, 1, 3, 4}, {6, 4, 5}, {}, 12 * 2 * 3 * 5 * 4},
      {"empty inner axis", {3, 0}, {0, 5}, {}, 0},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    ComputeGraph g;
    const ValueId x = *g.host_input("x", std::span<const std::uint32_t>(c.left));
    const ValueId w = *g.parameter("w", std::span<const std::uint32_t>(c.right));
    // The result is not marked as an output; the summary counts the operation all the same.
    REQUIRE(g.gemm_with_options(x, w, c.options));
    const GraphSummary s = graph::summary(g);
    CHECK(s.kind(Tag::Gemm).operations == 1);
    CHECK(s.kind(Tag::Gemm).flops == c.flops);
    CHECK(s.flops == c.flops);
  }
}

TEST_CASE("summary: attention costs its two products and the softmax per batch entry") {
  ComputeGraph g;
  const ValueId q = *g.host_input("q", {2, 3, 8, 4});  // Sq 8, D 4
  const ValueId k = *g.host_input("k", {3, 6, 4});     // Sk 6, batch broadcast
  const ValueId v = *g.host_input("v", {3, 6, 5});     // Dv 5
  REQUIRE(g.flash_attention_with_options(q, k, v, {.causal = true}));
  const std::uint64_t scores = 8 * 6;
  // The query-key product costs 2 * 48 * 4 = 384, the product with the values 2 * 48 * 5 = 480,
  // and the softmax 5 per score, 240: 1104 in all. The causal option does not lower the count.
  const std::uint64_t per_entry = 2 * scores * 4 + 2 * scores * 5 + 5 * scores;
  // The batch [2, 3] of `q` with the [3] of `k` and `v` broadcasts to 6 entries, so 6 * 1104 =
  // 6624.
  CHECK(graph::summary(g).kind(Tag::FlashAttention).flops == 6 * per_entry);
}

TEST_CASE("summary: repeat bodies count once per iteration, nested ones multiply") {
  // x [2, 4] f32 (32 bytes), repeated 3 times: gelu, then a repeat of 2
  // whose body adds its argument to itself.
  ComputeGraph g;
  const ValueId x = *g.host_input("x", {2, 4});
  const auto outer = [](RegionBuilder& body) -> Yields {
    const ValueId activated = *body.gelu(body.arguments()[0]);
    // The inner repeat runs twice in each of the 3 outer iterations, so its add counts 6 times.
    return body.repeat({.count = 2, .carried = {activated}}, [](RegionBuilder& inner) -> Yields {
      return std::vector{*inner.add(inner.arguments()[0], inner.arguments()[0])};
    });
  };
  const auto out = g.repeat({.count = 3, .carried = {x}}, outer);
  REQUIRE(out);
  REQUIRE(g.output(out->front()));

  const GraphSummary s = graph::summary(g);
  // The value has 8 elements, one FLOP each, and a gelu reads 32 bytes and writes 32.
  CHECK(s.kind(Tag::Gelu) == graph::KindCost{.operations = 3, .flops = 3 * 8, .bytes = 3 * 64});
  // The add names its argument twice and reads it twice.
  CHECK(s.kind(Tag::Add) == graph::KindCost{.operations = 6, .flops = 6 * 8, .bytes = 6 * 96});
  // The outer repeat counts once and the inner one 3 times. A repeat has no cost of its own; the
  // operations in its body carry it.
  CHECK(s.kind(Tag::Repeat) == graph::KindCost{.operations = 4, .flops = 0, .bytes = 0});
  // 3 * 8 for the gelus and 6 * 8 for the adds.
  CHECK(s.flops == 72);
  // The graph's repeat result, then per outer iteration the gelu, the inner
  // repeat's result and two adds.
  CHECK(s.result_bytes == 32 + 3 * (32 + 32 + 2 * 32));
  // x and the repeat's state (64), with the outer body's peak: its gelu, the
  // inner repeat's state and the add inside (96).
  CHECK(s.peak_bytes == 64 + 96);
}

TEST_CASE("summary: the peak holds every value from its operation to its last reader") {
  // x [10] f32 is 40 bytes, and so is each gelu of it.
  struct Case {
    std::string name;
    std::uint64_t peak;
    // A plain function pointer is enough because the builders below capture nothing.
    void (*build)(ComputeGraph&, ValueId);
  };
  // Each expected peak is the 40 bytes of `x` plus 40 for each other value live at the busiest
  // moment: 80 means two of them, 120 three. `x` counts throughout, even in the chain, where only
  // the first gelu reads it.
  const Case cases[] = {
      {"a chain frees each link once the next is made", 40 + 80,
       [](ComputeGraph& g, ValueId x) {
         const ValueId a = *g.gelu(x);
         const ValueId b = *g.gelu(a);
         (void)g.output(*g.gelu(b));
       }},
      {"a value read late keeps the peak up", 40 + 120,
       [](ComputeGraph& g, ValueId x) {
         const ValueId a = *g.gelu(x);
         const ValueId b = *g.gelu(a);
         // `a` still waits for the add, so `a`, `b` and `c` are live together here.
         const ValueId c = *g.gelu(b);
         (void)g.output(*g.add(c, a));
       }},
      {"an output lives to the end", 40 + 120,
       [](ComputeGraph& g, ValueId x) {
         const ValueId a = *g.gelu(x);
         (void)g.output(a);
         // `a` has no reader after this gelu, but as an output it is still held when the last gelu
         // runs beside `b`.
         const ValueId b = *g.gelu(a);
         (void)g.gelu(b);
       }},
      {"a value no one reads dies at once", 40 + 80,
       [](ComputeGraph& g, ValueId x) {
         (void)g.gelu(x);
         // The unread result above is already gone. If it were kept, the last gelu would bring the
         // peak to three values.
         const ValueId b = *g.gelu(x);
         (void)g.output(*g.gelu(b));
       }},
      {"a sequence entry lives until the repeat that iterates it", 40 + 120,
       [](ComputeGraph& g, ValueId x) {
         const ValueId a = *g.gelu(x);
         const ValueId b = *g.gelu(x);
         // The sequence adds no bytes of its own but keeps `a` and `b` live up to the repeat,
         // whose result is the third value. The body never reads the iterated entries, and they
         // count even so.
         const auto entries = *g.sequence("s", {a, b});
         const auto out = g.repeat(
             {.count = 2, .carried = {x}, .iterated = {entries}},
             [](RegionBuilder& body) -> Yields { return std::vector{body.arguments()[0]}; });
         (void)g.output(out->front());
       }},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    ComputeGraph g;
    const ValueId x = *g.host_input("x", {10});
    c.build(g, x);
    CHECK(graph::summary(g).peak_bytes == c.peak);
  }
}

TEST_CASE("summary: counts past 64 bits saturate instead of wrapping") {
  ComputeGraph g;
  constexpr std::uint32_t big = 4'000'000'000U;
  // Each extent fits in 32 bits, and the product of two, 1.6e19, still fits in 64. The third takes
  // the element count past the limit, before the 8 bytes per element come in.
  const ValueId x = *g.host_input("x", {big, big, big, 2}, ElementType::F64);
  const ValueId w = *g.parameter("w", {2, 3}, ElementType::F64);
  REQUIRE(g.gemm(x, w));
  const GraphSummary s = graph::summary(g);
  CHECK(s.host_input_bytes == graph::kSaturated);
  CHECK(s.result_bytes == graph::kSaturated);
  CHECK(s.peak_bytes == graph::kSaturated);
  CHECK(s.flops == graph::kSaturated);
  // Saturation stays within the totals that overflow: 2 * 3 * 8 bytes is still exact.
  CHECK(s.parameter_bytes == 48);
}

TEST_CASE("summary: the table lists the counts, then the kinds that run") {
  ComputeGraph g;
  const ValueId x = *g.host_input("x", {2, 3});
  const ValueId w = *g.parameter("w", {3, 4});
  const ValueId y = *g.gemm(x, w);
  REQUIRE(g.output(*g.softmax(*g.gelu(y), 1)));
  // Each of the three results is [2, 4] f32, 32 bytes. The peak is 48 + 24 for the parameter and
  // input plus two results live at once, 136. The GEMM costs 2 * 2 * 4 * 3 = 48. A row with zero
  // FLOPs leaves out the scaled figure at the end.
  CHECK(graph::to_string(graph::summary(g)) ==
        "parameters                                           12\n"
        "parameter bytes                                      48   48 B\n"
        "host input bytes                                     24   24 B\n"
        "output bytes                                         32   32 B\n"
        "result bytes                                         96   96 B\n"
        "peak live bytes                                     136   136 B\n"
        "kind             operations                       FLOPs\n"
        "Gemm                      1                          48   48 FLOP\n"
        "Gelu                      1                           8   8 FLOP\n"
        "Softmax                   1                           0\n"
        "total                     3                          56   56 FLOP\n");
  // Larger counts in the largest unit that leaves at least 1.
  graph::GraphSummary large;
  // Bytes scale by powers of 1024, so this is 12.55 * 2^30, while FLOPs scale by powers of 1000.
  large.parameter_bytes = 13'476'831'232;
  large.flops = 108'250'355'728'384;
  const std::string text = graph::to_string(large);
  CHECK(text.find("parameter bytes                          13,476,831,232   12.55 GiB\n") !=
        std::string::npos);
  // No kind has been filled in, so the operation count is 0; the FLOPs in this row come from the
  // `flops` field, not from adding up the kinds.
  CHECK(text.find("total                     0         108,250,355,728,384   108.25 TFLOP\n") !=
        std::string::npos);
}
