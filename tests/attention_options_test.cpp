// Flash attention's extended options: a bias and a mask as extra inputs, a
// sliding window, and grouped key and value heads. The shape rule's table
// runs the kind's rule on literal shapes, every refusal in check order; the
// builder's rows add the types, the input order, the refusals' strong
// guarantee, the listing and the text form.

#include <doctest/doctest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "graph/graph.hpp"
#include "support/rule_outcome.hpp"
#include "support/value_of.hpp"

namespace {

using graph::AttentionOptions;
using graph::AttentionScale;
using graph::ComputeGraph;
using graph::GraphError;
using graph::TensorShape;
using graph::ValueId;
using graph::op::OpKind;
using graph::testing::refused;
using graph::testing::rule_outcome;
using graph::testing::value_of;
using E = graph::ElementType;

// Options naming a bias and a mask (any value: the kind's rule reads only
// whether they are there).
AttentionOptions with(bool bias, bool mask, AttentionOptions options = {}) {
  // The two flags are independent and start from the options passed in, so helpers can be stacked:
  // with(false, true, grouped()) gives grouped heads and a mask but no bias. 90 and 91 are
  // arbitrary ids, as these rows run without a graph.
  if (bias) {
    options.bias = ValueId{90};
  }
  if (mask) {
    options.mask = ValueId{91};
  }
  return options;
}

AttentionOptions grouped(AttentionOptions options = {}) {
  options.grouped_heads = true;
  return options;
}

// windowed(0) sets a window of 0, which is not the same as no window: the rule has to see it in
// order to refuse it.
AttentionOptions windowed(std::uint32_t window, AttentionOptions options = {}) {
  options.window = window;
  return options;
}

}  // namespace

// Each row gives either a shape or a refusal, compared as text. Some rows break two rules at once,
// and the expected text then names the rule checked first: with widths of 63 and 64 and a window
// of 0, the widths are reported.
TEST_CASE("flash attention's bias, mask, window and grouped heads: shapes and refusals in order") {
  struct Case {
    const char* name;
    AttentionOptions options;
    // Query, key and value come first, then the bias if the options name one, then the mask. A
    // mask without a bias is therefore the fourth shape.
    std::vector<TensorShape> inputs;
    std::string expected;
  };
  // Scores [2, 4, 8, 16] for these three.
  const TensorShape q{2, 4, 8, 64};
  const TensorShape k{2, 4, 16, 64};
  // The result keeps the query's 8 rows and takes its width, 32, from the value. The width of 64
  // that query and key share drops out, and the key's 16 rows show only in the scores.
  const TensorShape v{2, 4, 16, 32};
  const std::string result = "TensorShape([2, 4, 8, 32])";
  const std::string window_zero = refused("FlashAttention window must be at least 1");
  const std::string grouped_rank =
      refused("FlashAttention grouped heads need inputs of rank at least three");
  // Grouped heads go by whole multiples, not by broadcasting. 32 over 8 is 4 query heads to each
  // key head, 0 over 8 is accepted as a multiple, 12 over 8 leaves a remainder, and 1 over 8 is
  // refused. 4 over 0 needs care in the rule, since a remainder by zero is undefined in C++. For a
  // bias or a mask the scores are a fixed target: [3, 4, 8, 16] against [1, 4, 8, 16] is refused,
  // because it would stretch the first axis from 1 to 3.
  const std::vector<Case> cases = {
      {"a bias of the score shape", with(true, false), {q, k, v, {2, 4, 8, 16}}, result},
      {"a rank-0 bias", with(true, false), {q, k, v, {}}, result},
      {"a bias per key position", with(true, false), {q, k, v, {16}}, result},
      {"a mask per head", with(false, true), {q, k, v, {4, 1, 1}}, result},
      {"a bias and a mask", with(true, true), {q, k, v, {1, 1, 8, 16}, {8, 16}}, result},
      {"a window of 1", windowed(1), {q, k, v}, result},
      {"a causal window", windowed(4096, {.causal = true}), {q, k, v}, result},
      {"32 query heads over 8",
       grouped(),
       {{2, 32, 8, 128}, {2, 8, 16, 128}, {2, 8, 16, 128}},
       "TensorShape([2, 32, 8, 128])"},
      {"8 over 8", grouped(), {{8, 8, 64}, {8, 16, 64}, {8, 16, 32}}, "TensorShape([8, 8, 32])"},
      {"key and value heads that broadcast to 8",
       grouped(),
       {{32, 8, 64}, {1, 16, 64}, {8, 16, 32}},
       "TensorShape([32, 8, 32])"},
      {"0 query heads over 8",
       grouped(),
       {{0, 8, 64}, {8, 16, 64}, {8, 16, 32}},
       "TensorShape([0, 8, 32])"},
      {"axes before the heads broadcast",
       grouped(),
       {{3, 32, 8, 64}, {1, 8, 16, 64}, {8, 16, 32}},
       "TensorShape([3, 32, 8, 32])"},
      {"a mask over grouped scores",
       with(false, true, grouped()),
       {{2, 32, 8, 128}, {2, 8, 16, 128}, {2, 8, 16, 128}, {32, 8, 16}},
       "TensorShape([2, 32, 8, 128])"},
      // 1. Arity: the options say how many inputs there are.
      {"a bias named but not given", with(true, false), {q, k, v}, refused("wrong input arity")},
      {"a bias and a mask, one given",
       with(true, true),
       {q, k, v, {8, 16}},
       refused("wrong input arity")},
      {"a window and four inputs", windowed(8), {q, k, v, {8, 16}}, refused("wrong input arity")},
      // 2 to 4 stay ahead of the new checks.
      {"rank one before a bad bias",
       with(true, false),
       {{64}, k, v, {9}},
       refused("FlashAttention inputs must have rank at least two")},
      {"widths before a window of 0",
       windowed(0),
       {{2, 4, 8, 63}, k, v},
       refused("FlashAttention head or sequence dimensions do not match")},
      {"the scale before a window of 0",
       windowed(0, {.scale = AttentionScale::value(0.0F)}),
       {q, k, v},
       refused("attention scale must be finite and positive")},
      // 5. The window.
      {"a window of 0", windowed(0), {q, k, v}, window_zero},
      {"a window of 0 before the grouped ranks",
       windowed(0, grouped()),
       {{8, 64}, {16, 64}, {16, 32}},
       window_zero},
      // 6. Grouped heads need a heads axis.
      {"grouped heads of rank two", grouped(), {{8, 64}, {16, 64}, {16, 32}}, grouped_rank},
      {"grouped heads, a value of rank two",
       grouped(),
       {{4, 8, 64}, {4, 16, 64}, {16, 32}},
       grouped_rank},
      // 7 to 9. Key against value, the axes before the heads, then the heads.
      {"key and value heads that clash",
       grouped(),
       {{32, 8, 64}, {8, 16, 64}, {4, 16, 32}},
       refused("dimensions 8 and 4 cannot be broadcast")},
      {"axes before the heads that clash, before the heads",
       grouped(),
       {{3, 12, 8, 64}, {2, 8, 16, 64}, {2, 8, 16, 32}},
       refused("dimensions 3 and 2 cannot be broadcast")},
      {"12 query heads over 8",
       grouped(),
       {{12, 8, 64}, {8, 16, 64}, {8, 16, 32}},
       refused("FlashAttention query heads 12 are not a whole multiple of key and value heads 8")},
      // Plain broadcasting would stretch one query head to eight.
      {"1 query head over 8",
       grouped(),
       {{1, 8, 64}, {8, 16, 64}, {8, 16, 32}},
       refused("FlashAttention query heads 1 are not a whole multiple of key and value heads 8")},
      {"4 query heads over 0",
       grouped(),
       {{4, 8, 64}, {0, 16, 64}, {0, 16, 32}},
       refused("FlashAttention query heads 4 are not a whole multiple of key and value heads 0")},
      {"without the flag, 12 against 8 is a broadcast clash",
       {},
       {{12, 8, 64}, {8, 16, 64}, {8, 16, 32}},
       refused("dimensions 12 and 8 cannot be broadcast")},
      // 10. The bias, then the mask, broadcast to the scores, which they
      // do not stretch.
      {"a bias over key rows that differ",
       with(true, false),
       {q, k, v, {2, 4, 8, 17}},
       refused("FlashAttention bias [2, 4, 8, 17] does not broadcast to the scores [2, 4, 8, 16]")},
      {"a bias of higher rank",
       with(true, false),
       {q, k, v, {1, 2, 4, 8, 16}},
       refused("FlashAttention bias [1, 2, 4, 8, 16] does not broadcast to the scores "
               "[2, 4, 8, 16]")},
      {"a bias that would stretch the scores",
       with(true, false),
       {{1, 4, 8, 64}, {1, 4, 16, 64}, {1, 4, 16, 32}, {3, 4, 8, 16}},
       refused("FlashAttention bias [3, 4, 8, 16] does not broadcast to the scores [1, 4, 8, 16]")},
      {"a bias that does not broadcast, before a mask that does not",
       with(true, true),
       {q, k, v, {8, 15}, {7}},
       refused("FlashAttention bias [8, 15] does not broadcast to the scores [2, 4, 8, 16]")},
      {"a mask that does not broadcast",
       with(true, true),
       {q, k, v, {8, 16}, {2, 1, 1, 1, 1}},
       refused("FlashAttention mask [2, 1, 1, 1, 1] does not broadcast to the scores "
               "[2, 4, 8, 16]")},
      {"a mask over the value width instead of the key rows",
       with(false, true),
       {q, k, v, {8, 32}},
       refused("FlashAttention mask [8, 32] does not broadcast to the scores [2, 4, 8, 16]")},
      {"a grouped mask over the key heads",
       with(false, true, grouped()),
       {{2, 32, 8, 128}, {2, 8, 16, 128}, {2, 8, 16, 128}, {8, 8, 16}},
       refused("FlashAttention mask [8, 8, 16] does not broadcast to the scores [2, 32, 8, 16]")},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    CHECK(rule_outcome(OpKind::flash_attention(c.options), c.inputs) == c.expected);
    AttentionOptions causal = c.options;
    // Flips causal and expects the same text, refusals included: the flag must change neither the
    // shape nor the order of the checks. The row that sets causal is thus also run without it.
    causal.causal = !causal.causal;
    CHECK(rule_outcome(OpKind::flash_attention(causal), c.inputs) == c.expected);
  }
}

// One graph serves for the accepted appends, then the refusals that must leave it unchanged, then
// a round trip through the text form.
TEST_CASE("the builder appends a bias and a mask as the fourth and fifth inputs, typed") {
  ComputeGraph g;
  // Ids follow the order of creation: q is 0, kv 1, bias 2 and mask 3. The expected listing and
  // text below spell these numbers out, so an input added before the mask would break them.
  const ValueId q = value_of(g.host_input("q", {1, 32, 8, 128}, E::BF16));
  // Serves as both key and value. Its 8 heads go into the query's 32 four times, and the scores
  // are [1, 32, 8, 24].
  const ValueId kv = value_of(g.host_input("kv", {1, 8, 24, 128}, E::BF16));
  const ValueId bias = value_of(g.host_input("bias", {8, 24}, E::BF16));
  const ValueId mask = value_of(g.host_input("mask", {1, 1, 8, 24}, E::Bool));
  const ValueId f32_bias = value_of(g.host_input("f32_bias", {8, 24}));
  const ValueId f32_kv = value_of(g.host_input("f32_kv", {1, 8, 24, 128}));
  // The options carry the ids of the bias and the mask and the builder makes inputs of them, so
  // the call itself passes only query, key and value.
  const AttentionOptions options{
      .causal = true, .grouped_heads = true, .bias = bias, .mask = mask, .window = 16};
  const ValueId out = value_of(g.flash_attention_with_options(q, kv, kv, options));
  CHECK(value_of(g.value_shape(out)) == TensorShape{1, 32, 8, 128});
  CHECK(g.value_type(out) == E::BF16);
  // A reference to the last operation in the graph. It is read in full before the next append,
  // which may move the operations.
  const graph::Operation& made = g.operations().back();
  CHECK(std::vector<ValueId>(made.inputs.begin(), made.inputs.end()) ==
        std::vector<ValueId>{q, kv, kv, bias, mask});
  CHECK(made.kind == OpKind::flash_attention(options));
  CHECK(graph::op::to_string(made.kind) ==
        "FlashAttention { causal: true, scale: InverseSqrtQueryWidth, grouped_heads: true, "
        "bias: ValueId(2), mask: ValueId(3), window: 16 }");
  // A mask alone is the fourth input.
  const ValueId masked =
      value_of(g.flash_attention_with_options(q, kv, kv, {.grouped_heads = true, .mask = mask}));
  CHECK(g.operations().back().inputs.size() == 4);
  CHECK(g.operations().back().inputs[3] == mask);
  // Options left unset, here the bias and the window, do not appear in the listing.
  CHECK(graph::op::to_string(g.operations().back().kind) ==
        "FlashAttention { causal: false, scale: InverseSqrtQueryWidth, grouped_heads: true, "
        "mask: ValueId(3) }");
  REQUIRE(g.output(masked).has_value());

  struct Refusal {
    const char* name;
    ValueId key;
    AttentionOptions options;
    std::string expected;
  };
  // The last row's mask, f32_kv, is wrong twice, being f32 and of shape [1, 8, 24, 128], and the
  // shape is what is reported. In the row for a mask that is not bool, bias is passed in both
  // places: it is right as a bias, so the refusal can only be about the mask.
  const std::vector<Refusal> refusals = {
      {"an unknown bias",
       kv,
       {.grouped_heads = true, .bias = ValueId{99}},
       "UnknownValue(ValueId(99))"},
      {"an unknown mask",
       kv,
       {.grouped_heads = true, .mask = ValueId{98}},
       "UnknownValue(ValueId(98))"},
      {"query, key and value types first",
       f32_kv,
       {.grouped_heads = true, .mask = mask},
       R"(InvalidType("FlashAttention operands must have one element type, not bf16 and f32"))"},
      {"a bias of another type",
       kv,
       {.grouped_heads = true, .bias = f32_bias},
       R"(InvalidType("FlashAttention bias must have the query's type bf16, not f32"))"},
      {"a mask that is not bool",
       kv,
       {.grouped_heads = true, .bias = bias, .mask = bias},
       R"(InvalidType("FlashAttention mask must be bool, not bf16"))"},
      {"shapes before types",
       kv,
       {.grouped_heads = true, .mask = f32_kv},
       to_string(GraphError(GraphError::InvalidShape{
           "FlashAttention mask [1, 8, 24, 128] does not broadcast to the scores "
           "[1, 32, 8, 24]"}))},
  };
  // One copy serves for all rows, because each refusal must leave the graph as it was.
  const ComputeGraph before = g;
  for (const Refusal& r : refusals) {
    CAPTURE(r.name);
    const auto refused_call = g.flash_attention_with_options(q, r.key, r.key, r.options);
    REQUIRE_FALSE(refused_call.has_value());
    CHECK(to_string(refused_call.error()) == r.expected);
    CHECK(g == before);
  }

  // The text form names the bias and the mask in the options and reads
  // back to the same graph.
  const std::string text = graph::to_text(g);
  // Only query, key and value are listed as operands; the bias and the mask appear by id inside
  // the braces. The search leaves out the result's own number and starts at the equals sign.
  CHECK(text.find("= flash_attention %0, %1, %1 {causal: true, scale: inverse_sqrt_query_width, "
                  "grouped_heads: true, bias: %2, mask: %3, window: 16} : bf16[1, 32, 8, 128]") !=
        std::string::npos);
  const auto read = graph::parse_text(text);
  REQUIRE(read.has_value());
  CHECK(*read == g);
}

TEST_CASE("the text form reads an attention's options in their order, each only once") {
  // The text stops inside the braces, and each case adds its own options and the closing brace.
  // The query is also key and value, so the scores are [4, 8, 8] and the mask %1 of [8, 8]
  // broadcasts to them.
  const std::string head =
      "shapegraph-text 1\n%0 = host_input \"q\" f32[4, 8, 64]\n"
      "%1 = host_input \"m\" bool[8, 8]\n%2 = flash_attention %0, %0, %0 {causal: false, "
      "scale: inverse_sqrt_query_width";
  // A 0 reads well as a number, so the refusal comes from the shape rule, and the reader's message
  // wraps it with the operation's name.
  const auto window_zero = graph::parse_text(head + ", window: 0}\n");
  REQUIRE_FALSE(window_zero.has_value());
  CHECK(window_zero.error().message ==
        R"(flash_attention refused: InvalidShape("FlashAttention window must be at least 1"))");
  // Out of order: the mask cannot come before the grouped heads.
  const auto swapped = graph::parse_text(head + ", mask: %1, grouped_heads: true}\n");
  REQUIRE_FALSE(swapped.has_value());
  // Once the mask is read, grouped_heads can no longer follow, so the reader wants the closing
  // brace and stops at the comma.
  CHECK(swapped.error().message == "expected `}`, found `,`");
  const auto masked = graph::parse_text(head + ", mask: %1, window: 3}\n");
  REQUIRE(masked.has_value());
  // The mask adds an input and the window does not: 3 + 1 = 4. Options may be left out as long as
  // the rest keep their order.
  CHECK(masked->operations().back().inputs.size() == 4);
}

// An empty window and an empty optional value must stay distinct from 0, which is a window the
// rule refuses and also the id of a graph's first value.
TEST_CASE("a window and an optional value hold none in the number that limits nothing") {
  CHECK_FALSE(graph::AttentionWindow{}.has_value());
  CHECK(graph::AttentionWindow{0}.has_value());
  CHECK(*graph::AttentionWindow{0} == 0);
  CHECK(*graph::AttentionWindow{4096} == 4096);
  // The largest 32-bit unsigned number, 2^32 - 1, stands for no window, so asking for that window
  // gives an empty one.
  CHECK_FALSE(graph::AttentionWindow{4294967295U}.has_value());
  CHECK(graph::OptionalValue{ValueId{0}}.has_value());
  CHECK(*graph::OptionalValue{ValueId{7}} == ValueId{7});
  CHECK_FALSE(graph::OptionalValue{}.has_value());
  CHECK(AttentionOptions{} == AttentionOptions{false, AttentionScale::inverse_sqrt_query_width()});
  CHECK_FALSE(AttentionOptions{}.extended());
  // Three inputs plus the mask. ValueId{0} is a real id and counts as given.
  CHECK(AttentionOptions{.mask = ValueId{0}}.input_count() == 4);
}
