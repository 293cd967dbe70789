// The text form (to_text) and its reader (parse_text): graphs of every kind,
// option, name and region feature read back equal; malformed texts and
// texts the builder refuses give the exact line, column and message.

#include <doctest/doctest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "graph/graph.hpp"
#include "support/hostile_names.hpp"
#include "support/value_of.hpp"

using graph::AttentionScale;
using graph::BinaryOp;
using graph::CompareOp;
using graph::ComputeGraph;
using graph::ElementType;
using graph::LogicalOp;
using graph::PadMode;
using graph::ParseError;
using graph::ReduceOp;
using graph::RegionBuilder;
using graph::UnaryOp;
using graph::ValueId;
using graph::testing::hostile_names;
using graph::testing::value_of;
using Yields = graph::Result<std::vector<ValueId>>;

namespace {

// The graph's text must read back to an equal graph, whose text is the
// same again.
void check_round_trip(const ComputeGraph& g) {
  // The text is captured before parsing, so a failure in any of the checks below prints the graph
  // that caused it. The read result is required to hold a graph before it is dereferenced.
  const std::string text = graph::to_text(g);
  CAPTURE(text);
  const auto read = graph::parse_text(text);
  REQUIRE_MESSAGE(read.has_value(), graph::to_string(read.error()));
  CHECK(*read == g);
  // Graph equality alone would miss a difference in spelling that reads back to an equal graph.
  // Comparing the two texts byte for byte also pins the writer to one form per graph.
  CHECK(graph::to_text(*read) == text);
}

// Builds a float from its exact bit pattern, so that edge values do not depend on how a decimal
// literal is rounded. The pattern 1 is the smallest subnormal and 0x7f7fffff the largest finite
// float.
float float_bits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// Every kind but repeat, each option at a value other than its default
// where the builder accepts one.
ComputeGraph every_kind() {
  // Calls are made for what they record in the graph, so most results are dropped once value_of
  // has unwrapped them. The shapes are chosen to fit together: x is [2, 4, 8] and w is [8, 8], so
  // h has 64 elements and can be viewed as [8, 8] further down. Changing an extent here means
  // checking the axes, bounds and shapes of the later calls.
  ComputeGraph g;
  const ValueId x = value_of(g.host_input("x", {2, 4, 8}));
  const ValueId w = value_of(g.parameter("w", {8, 8}));
  const ValueId wt = value_of(g.parameter("wt", {8, 8}));
  const ValueId scale = value_of(g.parameter("scale", {8}));
  const ValueId bias = value_of(g.parameter("bias", {8}));
  const ValueId tokens = value_of(g.host_input("tokens", {2, 3}, ElementType::I64));
  const ValueId h = value_of(g.gemm(x, w));
  // wt is square, as w is, so either side can be transposed and the inner extents still agree at
  // 8. Each of the two flags is true in one call and false in the other, so a reader that swapped
  // them would give a different graph.
  value_of(g.gemm_with_options(x, wt, {.transpose_left = false, .transpose_right = true}));
  value_of(g.gemm_with_options(w, wt, {.transpose_left = true, .transpose_right = false}));
  value_of(g.gelu(h));
  value_of(g.add(h, bias));
  value_of(g.view(h, {8, 8}));
  value_of(g.flash_attention(x, x, x));
  value_of(g.flash_attention_with_options(x, x, x, {.causal = true}));
  value_of(g.flash_attention_with_options(
      x, x, x, {.causal = false, .scale = AttentionScale::value(0.125F)}));
  // The smallest subnormal and the largest finite float.
  value_of(
      g.flash_attention_with_options(x, x, x, {.scale = AttentionScale::value(float_bits(1))}));
  value_of(g.flash_attention_with_options(
      x, x, x, {.scale = AttentionScale::value(float_bits(0x7f7fffff))}));
  // The order {2, 0, 1} is a three-way rotation and not its own inverse, which is {1, 2, 0}. A
  // plain swap of two axes would not reveal a writer or reader that mixed the two up.
  value_of(g.permute(h, {2, 0, 1}));
  // Addition was already recorded by g.add above, so it is absent from this list. The right
  // operand has shape [8] against [2, 4, 8], so each call also relies on broadcasting over the
  // leading axes.
  for (const BinaryOp op : {BinaryOp::Subtract, BinaryOp::Multiply, BinaryOp::Divide,
                            BinaryOp::Maximum, BinaryOp::Minimum, BinaryOp::Power}) {
    value_of(g.binary(op, h, bias));
  }
  for (const UnaryOp op :
       {UnaryOp::Relu, UnaryOp::Silu, UnaryOp::Sigmoid, UnaryOp::Tanh, UnaryOp::Exp, UnaryOp::Log,
        UnaryOp::Sqrt, UnaryOp::Rsqrt, UnaryOp::Negate, UnaryOp::Erf}) {
    value_of(g.unary(op, h));
  }
  value_of(g.softmax(h, 2));
  value_of(g.layer_norm(h, scale, bias, {.axis = 2, .epsilon = 1e-5F}));
  // The epsilon here is the smallest subnormal float, while 1e-5 and 0.3 on the neighbouring lines
  // have no exact binary form. The text must carry enough digits for each to read back to the same
  // float, or the graphs compare unequal.
  value_of(g.layer_norm(h, scale, bias, {.axis = 2, .epsilon = float_bits(0x00000001)}));
  value_of(g.rms_norm(h, scale, {.axis = 2, .epsilon = 0.3F}));
  for (const ReduceOp op : {ReduceOp::Sum, ReduceOp::Mean, ReduceOp::Max, ReduceOp::Min}) {
    // The axes are listed out of ascending order on purpose, because the text keeps the order the
    // caller gave. keep_dims is true for Mean alone, so both of its values are written and read.
    value_of(g.reduce(h, {.op = op, .axes = {2, 0}, .keep_dims = op == ReduceOp::Mean}));
  }
  // A step of 2 from 1 with stop 4 picks indices 1 and 3 of the four, so start, stop and step are
  // all different numbers and none can stand in for another unnoticed.
  value_of(g.slice(h, {.axis = 1, .start = 1, .stop = 4, .step = 2}));
  // The operand list names h twice and then x, joining 8 + 8 + 8 = 24 along axis 2. The next call
  // has a single operand. Together they check that repeats in the list are kept and that a list of
  // one is still a list.
  value_of(g.concat({h, h, x}, 2));
  value_of(g.concat({h}, 0));
  value_of(g.gather(w, tokens, 0));
  value_of(g.expand(bias, {3, 1, 8}));
  // An empty shape list makes a scalar of rank 0, which is then expanded to [0, 5]. This covers
  // both an annotation with no extents and a shape that holds no elements.
  const ValueId scalar = value_of(g.host_input("scalar", {}));
  value_of(g.expand(scalar, {0, 5}));
  // h is made an output before x, though x is the older value. Outputs are written in the order
  // they were declared, so the reader must not sort them by value number.
  REQUIRE(g.output(h));
  REQUIRE(g.output(x));
  return g;
}

// Values of many element types through every kind that makes or takes
// one: casts, comparisons, logic, selections, a gemm with a wider
// accumulator, and literals at the edges of what a double and a 64-bit
// integer hold.
ComputeGraph typed_kinds() {
  using Limits = std::numeric_limits<std::int64_t>;
  // The graph mixes operands of several types, so each value's annotation has to state its own
  // type. ids is i64 and mask is bool because the comparisons and logic below take them directly.
  ComputeGraph g;
  const ValueId ids = value_of(g.host_input("ids", {2, 3}, ElementType::I64));
  const ValueId mask = value_of(g.host_input("mask", {2, 3}, ElementType::Bool));
  const ValueId a = value_of(g.parameter("a", {4, 8}, ElementType::I8));
  const ValueId b = value_of(g.parameter("b", {8, 2}, ElementType::I8));
  const ValueId h = value_of(g.host_input("h", {2, 3}, ElementType::BF16));
  value_of(g.host_input("f8", {1}, ElementType::F8E4M3FN));
  value_of(g.parameter("bytes", {0}, ElementType::U8));
  // The same i8 operands go through gemm twice, once with a result type of i32 and once without
  // naming one. The option is written only when it is set, so the two lines must stay
  // distinguishable.
  value_of(g.gemm_with_options(a, b, {.result = ElementType::I32}));
  value_of(g.gemm_with_options(a, b, {.transpose_left = false, .transpose_right = false}));
  const ValueId zero = value_of(g.constant(0, ElementType::I64));
  const ValueId h32 = value_of(g.cast(h, ElementType::F32));
  value_of(g.cast(ids, ElementType::U16));
  for (const CompareOp op : {CompareOp::Equal, CompareOp::NotEqual, CompareOp::Less,
                             CompareOp::LessEqual, CompareOp::Greater, CompareOp::GreaterEqual}) {
    value_of(g.compare(op, ids, zero));
  }
  // A comparison gives bool values of the broadcast shape, here bool[2, 3] from ids and a scalar
  // zero. That is what lets `positive` serve as an operand of the logical calls next to mask, and
  // as the output.
  const ValueId positive = value_of(g.compare(CompareOp::Greater, ids, zero));
  for (const LogicalOp op : {LogicalOp::And, LogicalOp::Or, LogicalOp::Xor}) {
    value_of(g.logical(op, mask, positive));
  }
  value_of(g.unary(UnaryOp::Not, mask));
  value_of(g.where(mask, h32, value_of(g.constant(-0.0, ElementType::F32))));
  // These doubles each break a careless printer: 0.1 has no exact binary form, -0.0 loses its sign
  // if treated as zero, and 5e-324 is the smallest subnormal. The last two are NaNs that differ in
  // sign and payload. A NaN is unequal to itself under the ordinary double comparison, so the
  // round trip also needs graph equality to compare literals by something stricter than that.
  for (const double literal :
       {0.1, -0.0, 5e-324, std::numeric_limits<double>::max(),
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::bit_cast<double>(std::uint64_t{0x7ff8000000000000}),
        std::bit_cast<double>(std::uint64_t{0xfff0000000000001})}) {
    value_of(g.constant(literal, ElementType::F64));
  }
  // These two must stay integers all the way through. A double has 53 bits of precision, so
  // 9223372036854775807 passed through one would become 9223372036854775808, which no longer fits
  // 64 signed bits.
  value_of(g.constant(Limits::min(), ElementType::I64));
  value_of(g.constant(Limits::max(), ElementType::I64));
  value_of(g.constant(true, ElementType::Bool));
  value_of(g.constant(-128, ElementType::I8));
  // 65504 is the largest finite f16 value, as -128 on the line above is the lowest i8 value, so
  // both literals sit exactly at the edge of what their type accepts.
  value_of(g.constant(65504.0, ElementType::F16));
  value_of(g.full({2, 3}, Limits::min(), ElementType::I64));
  // An empty shape makes this a scalar `full`, and the next call uses [0, 7], which has no
  // elements but still carries a NaN fill value that must survive the text.
  value_of(g.full({}, -1.5, ElementType::BF16));
  value_of(g.full({0, 7}, std::nan(""), ElementType::F8E5M2));
  value_of(g.iota({2, 3}, 1, ElementType::I32));
  value_of(g.iota({5}, 0, ElementType::F16));
  REQUIRE(g.output(positive));
  return g;
}

// The further element-wise and reshaping kinds, each with its options.
ComputeGraph further_kinds() {
  ComputeGraph g;
  const ValueId x = value_of(g.host_input("x", {2, 3}));
  // LeakyRelu and Elu are the two operations here that carry an alpha. In this loop none is given,
  // so the builder's default is recorded and then written out; the calls after the loop set it
  // explicitly.
  for (const UnaryOp op :
       {UnaryOp::Abs, UnaryOp::Reciprocal, UnaryOp::Sin, UnaryOp::Cos, UnaryOp::Floor,
        UnaryOp::Ceil, UnaryOp::Round, UnaryOp::Sign, UnaryOp::Softplus, UnaryOp::GeluTanh,
        UnaryOp::HardSigmoid, UnaryOp::HardSwish, UnaryOp::LeakyRelu, UnaryOp::Elu}) {
    value_of(g.unary(op, x));
  }
  // Negative zero equals zero under float comparison but prints as -0, so this checks that the
  // sign of an alpha is kept. The two Elu calls below do the same for the largest finite float and
  // the smallest subnormal.
  value_of(g.unary_with_options(x, {UnaryOp::LeakyRelu, -0.0F}));
  value_of(g.unary_with_options(x, {UnaryOp::Abs, -0.0F}));  // recorded as no alpha
  value_of(g.unary_with_options(x, {UnaryOp::Elu, float_bits(0x7f7fffff)}));
  value_of(g.unary_with_options(x, {UnaryOp::Elu, float_bits(1)}));
  for (const ReduceOp op :
       {ReduceOp::Prod, ReduceOp::L1, ReduceOp::L2, ReduceOp::LogSumExp, ReduceOp::SumSquare}) {
    value_of(g.reduce(x, {.op = op, .axes = {1}, .keep_dims = op == ReduceOp::L2}));
  }
  const ValueId low = value_of(g.host_input("low", {3}));
  // The bounds have different shapes: low is [3] and the upper one a scalar 6, both broadcast
  // against x of shape [2, 3]. The three operands are distinct values, so their order in the text
  // matters.
  value_of(g.clamp(x, low, value_of(g.constant(6.0, ElementType::F32))));
  value_of(g.arg_reduce(graph::ArgOp::Max, x, {.axis = 1}));
  value_of(g.arg_reduce(graph::ArgOp::Min, x, {.axis = 0, .keep_dims = true}));
  value_of(g.cumulative(x, {.axis = 1, .exclusive = true}));
  value_of(g.cumulative(x, {.axis = 0, .reverse = true}));
  const ValueId ids = value_of(g.host_input("ids", {4}, ElementType::I32));
  value_of(g.one_hot(ids, 7, 0, ElementType::Bool));
  // The depth becomes an extent of the result. With ids of shape [4] and axis 1 that gives [4,
  // 4294967295], the largest extent 32 bits can hold.
  value_of(g.one_hot(ids, 4294967295U, 1, ElementType::F8E5M2));
  // 4294967295 / 3 is exactly 1431655765, so tiling the axis of extent 3 that many times gives
  // 4294967295 again. One more repeat would pass 32 bits.
  value_of(g.tile(x, {1, 4294967295U / 3}));
  value_of(g.tile(ids, {2}));
  const ValueId deep = value_of(g.host_input("deep", {2, 3, 4, 5}));
  // The amounts before and after differ on each of the four axes, so swapping the two lists would
  // change the graph. The result is [2+0+4, 3+1+2, 4+2+3, 5+3+0] = [6, 6, 9, 8].
  value_of(g.pad(deep, {.before = {0, 1, 2, 3}, .after = {4, 2, 3, 0}, .mode = PadMode::Edge}));
  // This form of pad takes the fill as a second operand and not as an option. The constant is i32
  // to match ids, and one axis of 4 grows by 2 in front to 6.
  value_of(g.pad(ids, value_of(g.constant(-1, ElementType::I32)), {.before = {2}, .after = {0}}));
  value_of(g.resize(deep, {4, 6, 8, 10}));
  return g;
}

// A repeat over two sequences with two carried values and an invariant
// one, whose body holds a repeat of its own (with an invariant argument),
// and sequences listed out of the order of their values.
ComputeGraph nested_repeats() {
  // `late` is made first and so has the lowest value number, yet it is placed last in the sequence
  // below. A sequence keeps the order it was given, which a reader that sorted by number would
  // lose.
  ComputeGraph g;
  const ValueId late = value_of(g.parameter("late", {4}));
  const ValueId x = value_of(g.host_input("x", {2, 4}));
  const ValueId y = value_of(g.host_input("y", {4}));
  const ValueId w0 = value_of(g.parameter("w.0", {4, 4}));
  const ValueId w1 = value_of(g.parameter("w.1", {4, 4}));
  const ValueId w2 = value_of(g.parameter("w.2", {4, 4}));
  const ValueId b0 = value_of(g.parameter("b.0", {4}));
  const ValueId b1 = value_of(g.parameter("b.1", {4}));
  // Made after w, but of values older than w's.
  const auto bias = value_of(g.sequence("b", {b0, b1, late}));
  const auto weights = value_of(g.sequence("w", {w0, w1, w2}));
  // Neither this empty sequence nor the one after it is read by the repeat. They are still part of
  // the graph, so the text must list them for the graphs to compare equal.
  const auto empty = value_of(g.sequence("nothing", {}));
  const auto early = value_of(g.sequence("early", {late}));
  (void)empty;
  (void)early;
  const auto results = value_of(g.repeat(
      {.count = 2, .carried = {x, y}, .invariant = {late}, .iterated = {weights, bias}},
      [](RegionBuilder& body) -> Yields {
        // A body's arguments follow the order of the request: carried values first, then invariant
        // ones, then one element from each iterated sequence. Hence args[3] is the current element
        // of w and args[4] that of b. Reordering the request changes what these indices mean.
        const auto args = body.arguments();  // x, y, late, w, b
        const auto h = body.gemm(args[0], args[3]);
        if (!h) return std::unexpected(h.error());
        // The outer body's element of b becomes an invariant of the inner repeat. The inner body
        // has an argument list of its own, where the carried h is argument 0 and that element is
        // argument 1.
        const auto inner = body.repeat({.count = 3, .carried = {*h}, .invariant = {args[4]}},
                                       [](RegionBuilder& level) -> Yields {
                                         const auto sum =
                                             level.add(level.arguments()[0], level.arguments()[1]);
                                         if (!sum) return std::unexpected(sum.error());
                                         return std::vector{*sum};
                                       });
        if (!inner) return std::unexpected(inner.error());
        const auto z = body.mul(args[1], args[2]);
        if (!z) return std::unexpected(z.error());
        // A body yields one value for each carried one, in the same order and with the same shape.
        // The gemm of [2, 4] by [4, 4] keeps x's shape, the inner repeat passes it on, and z keeps
        // y's shape [4]. Swapping the two yields would be refused for their shapes.
        return std::vector{(*inner)[0], *z};
      }));
  // The results are made outputs in reverse, and the first of them a second time. The list of
  // outputs is therefore an ordered list that may hold duplicates, not a set.
  REQUIRE(g.output(results[1]));
  REQUIRE(g.output(results[0]));
  REQUIRE(g.output(results[1]));
  value_of(g.gelu(results[0]));
  return g;
}

// `levels` repeats, each in the body of the one before, each carrying its
// first argument through a gelu.
template <class Builder>
Yields nest(Builder& builder, ValueId carried, int levels) {
  // The template lets the outermost call run on the graph and the deeper ones on a RegionBuilder,
  // which share the same repeat and gelu calls. `levels` must be at least 1, because the recursion
  // ends when it equals 1 exactly.
  return builder.repeat({1, {carried}, {}, {}}, [&](RegionBuilder& body) -> Yields {
    const auto h = body.gelu(body.arguments()[0]);
    if (!h) return std::unexpected(h.error());
    if (levels == 1) return std::vector{*h};
    // The inner repeat's results are returned directly as this body's yields. That fits because
    // each level carries a single value, and gelu leaves its shape unchanged. An error from a
    // deeper level travels outward the same way.
    return nest(body, *h, levels - 1);
  });
}

}  // namespace

// The expected text fixes the numbering. Values in a body start again at %0 and use up no numbers
// outside it, so the repeat's result is %3 and the next parameter %4. Sequences count separately
// with @. Options left at their defaults, such as the transposes and epsilon, are still written.
// The iterated argument has the shape of one element, [8, 8].
TEST_CASE("to_text writes one line per builder call, with numbers and shapes") {
  ComputeGraph g;
  const ValueId x = value_of(g.host_input("x", {2, 8}));
  const ValueId w0 = value_of(g.parameter("w.0", {8, 8}));
  const ValueId w1 = value_of(g.parameter("w.1", {8, 8}));
  const auto w = value_of(g.sequence("w", {w0, w1}));
  const auto y = value_of(
      g.repeat({.count = 2, .carried = {x}, .iterated = {w}}, [](RegionBuilder& body) -> Yields {
        const auto h = body.gemm(body.arguments()[0], body.arguments()[1]);
        if (!h) return std::unexpected(h.error());
        return std::vector{*h};
      }));
  const ValueId s = value_of(g.parameter("s", {8}));
  const ValueId b = value_of(g.parameter("b", {8}));
  const ValueId n = value_of(g.layer_norm(y[0], s, b, {.axis = 1}));
  REQUIRE(g.output(n));
  CHECK(graph::to_text(g) ==
        "shapegraph-text 1\n"
        "%0 = host_input \"x\" f32[2, 8]\n"
        "%1 = parameter \"w.0\" f32[8, 8]\n"
        "%2 = parameter \"w.1\" f32[8, 8]\n"
        "@0 = sequence \"w\" [%1, %2]\n"
        "%3 = repeat {count: 2, carried: [%0], invariant: [], iterated: [@0]} : f32[2, 8] {\n"
        "  arguments %0: f32[2, 8], %1: f32[8, 8]\n"
        "  %2 = gemm %0, %1 {transpose_left: false, transpose_right: false} : f32[2, 8]\n"
        "  yield %2\n"
        "}\n"
        "%4 = parameter \"s\" f32[8]\n"
        "%5 = parameter \"b\" f32[8]\n"
        "%6 = layer_norm %3, %4, %5 {axis: 1, epsilon: 1e-05} : f32[2, 8]\n"
        "output %6\n");
}

TEST_CASE("every graph reads back from its text equal to itself") {
  // Each case holds a function and not a finished graph, so the graph is built inside the loop,
  // after the case's name has been captured. A failure while building is then reported with that
  // name.
  struct Case {
    std::string_view name;
    std::function<ComputeGraph()> build;
  };
  const std::vector<Case> cases = {
      {"empty", [] { return ComputeGraph{}; }},
      {"every kind and option", every_kind},
      {"element types, casts, comparisons, literals", typed_kinds},
      {"further element-wise and reshaping kinds", further_kinds},
      {"nested repeats, sequences, invariant arguments, outputs", nested_repeats},
      {"bodies 64 deep",
       [] {
         ComputeGraph g;
         const ValueId x = value_of(g.host_input("x", {3}));
         // 64 is the deepest nesting the builder accepts; the test on 10,000 nested repeats shows
         // the 65th being refused. The reader has to reach the same depth as the builder here.
         REQUIRE(g.output(value_of(nest(g, x, 64))[0]));
         return g;
       }},
      {"hostile names",
       [] {
         ComputeGraph g;
         // One name is given to an input, a parameter and a sequence in turn, so the text must
         // escape it alike in all three kinds of line. It also shows that the three may share a
         // name.
         for (const std::string& name : hostile_names) {
           const ValueId v = value_of(g.host_input(name, {1}));
           value_of(g.parameter(name, {}));
           value_of(g.sequence(name, {v}));
         }
         return g;
       }},
      {"extents at their limit",
       [] {
         ComputeGraph g;
         const ValueId x = value_of(g.host_input("x", {4294967295U, 0, 1}));
         // Start and stop both equal the extent, the highest position allowed, so the slice is
         // empty along axis 0. It is legal whatever the step, and its numbers are the largest the
         // text has to hold.
         value_of(g.slice(x, {.axis = 0, .start = 4294967295U, .stop = 4294967295U, .step = 7}));
         return g;
       }},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    check_round_trip(c.build());
  }
}

TEST_CASE("to_text writes element types, new kinds' options and exact literals") {
  ComputeGraph g;
  const ValueId ids = value_of(g.host_input("ids", {2, 3}, ElementType::I64));
  const ValueId a = value_of(g.parameter("a", {4, 8}, ElementType::I8));
  // Transposing the right side turns [4, 8] by [4, 8] into [4, 8] by [8, 4], giving [4, 4]. With
  // the result type set, the line gains `result: i32` and its annotation changes from i8 to i32.
  value_of(g.gemm_with_options(a, a, {.transpose_right = true, .result = ElementType::I32}));
  // A NaN has no decimal spelling that keeps its payload, so it is written as ValueBits with all
  // 16 hexadecimal digits. The lowest bit is set here to show that the payload is not reduced to a
  // standard NaN.
  const ValueId nan = value_of(
      g.constant(std::bit_cast<double>(std::uint64_t{0x7ff8000000000001}), ElementType::F64));
  value_of(g.cast(nan, ElementType::BF16));
  const ValueId zero =
      value_of(g.full({1, 3}, std::numeric_limits<std::int64_t>::min(), ElementType::I64));
  const ValueId less = value_of(g.compare(CompareOp::LessEqual, ids, zero));
  // The inner constant is recorded before the logical call that uses it, so it is %7 and the
  // logical result %8. Nested calls below number the same way: iota is %9 and the `where` around
  // it %10. A bool constant is written as 1, not as true.
  value_of(g.logical(LogicalOp::Xor, less, value_of(g.constant(true, ElementType::Bool))));
  value_of(g.where(less, ids, value_of(g.iota({2, 3}, 1, ElementType::I64))));
  value_of(g.constant(-0.0, ElementType::F16));
  CHECK(graph::to_text(g) ==
        "shapegraph-text 1\n"
        "%0 = host_input \"ids\" i64[2, 3]\n"
        "%1 = parameter \"a\" i8[4, 8]\n"
        "%2 = gemm %1, %1 {transpose_left: false, transpose_right: true, result: i32} : i32[4, 4]\n"
        "%3 = constant {type: f64, value: ValueBits(0x7ff8000000000001)} : f64[]\n"
        "%4 = cast %3 {type: bf16} : bf16[]\n"
        "%5 = full {shape: [1, 3], type: i64, value: -9223372036854775808} : i64[1, 3]\n"
        "%6 = compare %0, %5 {op: less_equal} : bool[2, 3]\n"
        "%7 = constant {type: bool, value: 1} : bool[]\n"
        "%8 = logical %6, %7 {op: xor} : bool[2, 3]\n"
        "%9 = iota {shape: [2, 3], axis: 1, type: i64} : i64[2, 3]\n"
        "%10 = where %6, %0, %9 : i64[2, 3]\n"
        "%11 = constant {type: f16, value: -0} : f16[]\n");
}

TEST_CASE("to_text writes the further kinds' options") {
  ComputeGraph g;
  const ValueId x = value_of(g.host_input("x", {2, 3}));
  value_of(g.unary(UnaryOp::HardSwish, x));
  // No alpha is passed, yet the text shows `alpha: 0.01`, so a default is spelled out and does not
  // depend on the reader knowing it. HardSwish above takes no alpha and its line has none.
  value_of(g.unary(UnaryOp::LeakyRelu, x));
  value_of(g.unary_with_options(x, {UnaryOp::Elu, 0.5F}));
  value_of(g.reduce(x, {.op = ReduceOp::LogSumExp, .axes = {1, 0}, .keep_dims = true}));
  value_of(g.clamp(x, x, x));
  value_of(g.arg_reduce(graph::ArgOp::Min, x, {.axis = 1, .keep_dims = true}));
  value_of(g.cumulative(x, {.axis = 1, .exclusive = false, .reverse = true}));
  // The cast to u8 is recorded first as %8 and is the operand of one_hot. The new axis of 5 is
  // inserted at position 1, turning [2, 3] into [2, 5, 3].
  value_of(g.one_hot(value_of(g.cast(x, ElementType::U8)), 5, 1, ElementType::F16));
  value_of(g.tile(x, {3, 1}));
  // Axis 0 grows by 1 + 0 and axis 1 by 0 + 2, so [2, 3] becomes [3, 5]. The mode is written by
  // name at the end of the options.
  value_of(g.pad(x, {.before = {1, 0}, .after = {0, 2}, .mode = PadMode::Reflect}));
  value_of(g.resize(x, {1, 9}));
  CHECK(graph::to_text(g) ==
        "shapegraph-text 1\n"
        "%0 = host_input \"x\" f32[2, 3]\n"
        "%1 = unary %0 {op: hard_swish} : f32[2, 3]\n"
        "%2 = unary %0 {op: leaky_relu, alpha: 0.01} : f32[2, 3]\n"
        "%3 = unary %0 {op: elu, alpha: 0.5} : f32[2, 3]\n"
        "%4 = reduce %0 {op: log_sum_exp, axes: [1, 0], keep_dims: true} : f32[1, 1]\n"
        "%5 = clamp %0, %0, %0 : f32[2, 3]\n"
        "%6 = arg_reduce %0 {op: min, axis: 1, keep_dims: true} : i64[2, 1]\n"
        "%7 = cumulative %0 {axis: 1, exclusive: false, reverse: true} : f32[2, 3]\n"
        "%8 = cast %0 {type: u8} : u8[2, 3]\n"
        "%9 = one_hot %8 {depth: 5, axis: 1, type: f16} : f16[2, 5, 3]\n"
        "%10 = tile %0 {repeats: [3, 1]} : f32[6, 3]\n"
        "%11 = pad %0 {before: [1, 0], after: [0, 2], mode: reflect} : f32[3, 5]\n"
        "%12 = resize %0 {sizes: [1, 9]} : f32[1, 9]\n");
}

TEST_CASE("names keep every byte through the text") {
  for (const std::string& name : hostile_names) {
    CAPTURE(name);
    ComputeGraph g;
    value_of(g.host_input(name, {1}));
    // The text should hold exactly two line breaks, one after the header and one after the input.
    // A name containing a raw newline would add a third and split its own line.
    const std::string text = graph::to_text(g);
    // The name cannot end its line early.
    CHECK(std::ranges::count(text, '\n') == 2);
    const auto read = graph::parse_text(text);
    REQUIRE(read.has_value());
    CHECK(read->inputs()[0].name == name);
  }
  // Escapes the writer does not use read as what they stand for.
  const auto read = graph::parse_text(
      "shapegraph-text 1\n%0 = host_input \"\\u{41}\\x{42}\\u{1F642}\\x{ff}\" f32[]\n");
  REQUIRE(read.has_value());
  CHECK(read->inputs()[0].name == "AB\xf0\x9f\x99\x82\xff");
}

TEST_CASE("a hand-written text may leave out annotations, and add comments and blank lines") {
  // The text mixes \r\n with \n, indents freely, and has no line break after the last statement.
  // The shapes after gelu, repeat and its arguments are absent, so the reader takes them from the
  // builder.
  const auto read = graph::parse_text(
      "shapegraph-text 1\r\n"
      "# a comment\n"
      "\n"
      "%0 = host_input \"x\" f32[2, 8]\r\n"
      "  %1 = gelu %0\n"
      "%2 = repeat {count: 3, carried: [%1], invariant: [], iterated: []} {\n"
      "  arguments %0\n"
      "    # inside a body\n"
      "  %1 = unary %0 {op: tanh}\n"
      "  yield %1\n"
      "}\n"
      "output %2");
  REQUIRE_MESSAGE(read.has_value(), graph::to_string(read.error()));
  ComputeGraph g;
  const ValueId x = value_of(g.host_input("x", {2, 8}));
  const auto y =
      value_of(g.repeat({3, {value_of(g.gelu(x))}, {}, {}}, [](RegionBuilder& body) -> Yields {
        const auto t = body.unary(UnaryOp::Tanh, body.arguments()[0]);
        if (!t) return std::unexpected(t.error());
        return std::vector{*t};
      }));
  REQUIRE(g.output(y[0]));
  CHECK(*read == g);
}

TEST_CASE("a malformed or refused text names the line, column and fault") {
  const std::string head = "shapegraph-text 1\n%0 = host_input \"x\" f32[2, 3]\n";
  // A line the builder refused; every other fault is Malformed.
  constexpr auto refused = ParseError::Kind::Refused;
  // `expected` holds the line and column, both counted from 1, then the message and the kind of
  // fault. The kind is given only for refusals by the builder; the other cases rely on its
  // default.
  struct Case {
    std::string text;
    ParseError expected;
  };
  // A refusal points at the operation's name, column 6 after `%1 = ` or column 8 inside an
  // indented body. A wrong annotation points at the annotation: in `%1 = gelu %0 : f32[2, 4]` it
  // starts at column 16. Faults in what a body yields are reported on the yield line, not where
  // the repeat opened. Several texts stop right after their fault with the body still open, since
  // the first fault ends the reading.
  const std::vector<Case> cases = {
      {"", {1, 1, "expected the header `shapegraph-text 1`"}},
      {"shapegraph-text\n", {1, 1, "expected the header `shapegraph-text 1`"}},
      {"shapegraph 1\n", {1, 1, "expected the header `shapegraph-text 1`"}},
      {"shapegraph-text 2\n", {1, 17, "unsupported version 2; this reader reads version 1"}},
      {"shapegraph-text 1 x\n", {1, 19, "expected the end of the line, found `x`"}},
      {head + "%1 = gelu %0 : f32[2, 3]\n%1 = gelu %0\n",
       {4, 1, "the builder numbers this value %2, not %1"}},
      {head + "%1 = gelu %0 : f32[2, 4]\n",
       {3, 16, "the builder gives %1 f32[2, 3], not f32[2, 4]"}},
      // Element types: unknown names, annotations the builder disagrees
      // with, refusals of the type rules.
      {head + "%1 = gelu %0 : f16[2, 3]\n",
       {3, 16, "the builder gives %1 f32[2, 3], not f16[2, 3]"}},
      {head + "%1 = cast %0 {type: i32} : i64[2, 3]\n",
       {3, 28, "the builder gives %1 i32[2, 3], not i64[2, 3]"}},
      {head + "%1 = gelu %0 : f33[2, 3]\n", {3, 16, "unknown element type `f33`"}},
      {"shapegraph-text 1\n%0 = parameter \"x\" F32[2]\n", {2, 20, "unknown element type `F32`"}},
      {"shapegraph-text 1\n%0 = parameter \"x\" [2]\n",
       {2, 20, "expected an element type such as f32, found `[`"}},
      {head + "%1 = cast %0 {type: int}\n", {3, 21, "unknown element type `int`"}},
      {head + "%1 = gemm %0, %0 {transpose_left: false, transpose_right: true, result: f128}\n",
       {3, 73, "unknown element type `f128`"}},
      {"shapegraph-text 1\n%0 = host_input \"x\" bool[2]\n%1 = gelu %0\n",
       {3, 6, "gelu refused: InvalidType(\"Gelu input must be float, not bool\")", refused}},
      {head + "%1 = compare %0, %0 {op: lt}\n",
       {3, 26,
        "expected `equal`, `not_equal`, `less`, `less_equal`, `greater` or `greater_equal`, "
        "found `l`"}},
      {head + "%1 = where %0, %0, %0\n",
       {3, 6, "where refused: InvalidType(\"Where condition must be bool, not f32\")", refused}},
      // Literals: read as their type reads them, then checked by the builder.
      {head + "%1 = constant {type: i8, value: 300}\n",
       {3, 6, "constant refused: InvalidType(\"Constant value 300 does not fit i8\")", refused}},
      {head + "%1 = constant {type: i64, value: 1.5}\n",
       {3, 34, "expected an integer such as -1, found `1`"}},
      {head + "%1 = constant {type: i64, value: 9223372036854775808}\n",
       {3, 34, "the number does not fit 64 signed bits"}},
      {head + "%1 = constant {type: f32, value: 1e400}\n",
       {3, 34, "expected a decimal number such as 0.5, or ValueBits(0x...), found `1`"}},
      {head + "%1 = constant {type: f64, value: nan}\n",
       {3, 34, "expected a decimal number such as 0.5, or ValueBits(0x...), found `n`"}},
      {head + "%1 = constant {type: f64, value: ValueBits(7ff8)}\n",
       {3, 44, "expected hexadecimal bits such as 0x7ff8000000000000, found `7`"}},
      {head + "%1 = constant {type: f64, value: ValueBits(0x17ff8000000000000)}\n",
       {3, 44, "expected hexadecimal bits of at most 16 digits"}},
      {head + "%1 = full {shape: [2], value: 1, type: f32}\n",
       {3, 24, "expected `type`, found `v`"}},
      {head + "%1 = constant %0 {type: f32, value: 1}\n",
       {3, 15, "constant takes 0 operands, the line names 1"}},
      {head + "%1 = view %0 {shape: [7]}\n",
       {3, 6, "view refused: InvalidShape(\"view must preserve element count\")", refused}},
      {head + "%1 = gelu %5\n", {3, 6, "gelu refused: UnknownValue(ValueId(5))", refused}},
      {head + "%1 = gemm %0\n", {3, 11, "gemm takes 2 operands, the line names 1"}},
      {head + "%1 = conv %0\n", {3, 6, "unknown operation kind `conv`"}},
      {head + "%1, %2 = gelu %0\n", {3, 1, "gelu makes 1 value, the line names 2"}},
      {head + "%1 = softmax %0 {axis: 4294967296}\n", {3, 24, "the number does not fit 32 bits"}},
      {head + "%1 = softmax %0 {axes: 1}\n", {3, 18, "expected `axis`, found `a`"}},
      {head + "%1 = unary %0 {op: cosh}\n",
       {3, 20,
        "expected `relu`, `silu`, `sigmoid`, `tanh`, `exp`, `log`, `sqrt`, `rsqrt`, `negate`, "
        "`erf`, `not`, `abs`, `reciprocal`, `sin`, `cos`, `floor`, `ceil`, `round`, `sign`, "
        "`softplus`, `gelu_tanh`, `hard_sigmoid`, `hard_swish`, `leaky_relu` or `elu`, found "
        "`c`"}},
      {head + "%1 = unary %0 {op: leaky_relu}\n", {3, 30, "expected `,`, found `}`"}},
      {head + "%1 = unary %0 {op: elu, alpha: inf}\n",
       {3, 6, "unary refused: InvalidShape(\"Unary alpha must be finite\")", refused}},
      {head + "%1 = unary %0 {op: relu, alpha: 1}\n", {3, 24, "expected `}`, found `,`"}},
      {head + "%1 = layer_norm %0, %0, %0 {axis: 0, epsilon: 1e-5x}\n",
       {3, 47, "expected a decimal number such as 1e-05, found `1`"}},
      {head + "%1 = rms_norm %0, %0 {axis: 1, epsilon: 0}\n",
       {3, 6, "rms_norm refused: InvalidShape(\"RmsNorm scale must have the normalized shape\")",
        refused}},
      {head + "%1 = gelu 0\n", {3, 11, "gelu takes 1 operand, the line names 0"}},
      {head + "output %1\n", {3, 1, "output refused: UnknownValue(ValueId(1))", refused}},
      {head + "output 1\n", {3, 8, "expected a value such as %3, found `1`"}},
      {head + "@1 = sequence \"s\" [%0]\n", {3, 1, "the builder numbers this sequence @0, not @1"}},
      {head + "@0 = sequence \"\" [%0]\n", {3, 6, "sequence refused: EmptyName", refused}},
      {head + "@0 = sequence \"s\" [%0,]\n", {3, 23, "expected a value such as %3, found `]`"}},
      {"shapegraph-text 1\n%0 = host_input \"x f32[1]\n",
       {2, 17, "the quoted name is not closed on its line"}},
      {"shapegraph-text 1\n%0 = host_input \"\\q\" f32[1]\n",
       {2, 18,
        "unknown escape; a name escapes only \\\" \\\\ \\n \\r \\t \\0 \\u{hex} and \\x{hex}"}},
      {"shapegraph-text 1\n%0 = host_input \"\\u{d800}\" f32[1]\n",
       {2, 18, "a \\u{...} escape holds a Unicode scalar value"}},
      {"shapegraph-text 1\n%0 = host_input \"\\x{100}\" f32[1]\n",
       {2, 18, "a \\x{...} escape holds one byte, 0 to ff"}},
      {"shapegraph-text 1\n%0 = host_input \"\\u{}\" f32[1]\n",
       {2, 18, "expected {hex} after the escape"}},
      {"shapegraph-text 1\n%0 = host_input \"\" f32[1]\n",
       {2, 6, "host_input refused: EmptyName", refused}},
      {head + "yield %0\n", {3, 1, "`yield` outside a repeat body"}},
      {head + "}\n", {3, 1, "`}` outside a repeat body"}},
      {head + "gelu %0\n",
       {3, 1, "expected a statement (`%N = ...`, `@N = sequence ...` or `output %N`), found `g`"}},
      // Repeats: the request, the body's lines, the yields.
      {head + "%1 = repeat {count: 0, carried: [%0], invariant: [], iterated: []} {\n",
       {3, 6, "repeat refused: EmptyRepeat", refused}},
      {head + "%1 = repeat {count: 1, carried: [%0], invariant: [], iterated: [@0]} {\n",
       {3, 6, "repeat refused: UnknownSequence(ValueSequenceId(0))", refused}},
      {head + "%1 = repeat {count: 1, carried: [%0], invariant: [], iterated: []} {\n"
              "  arguments %0\n  %1 = gelu %0\n",
       {6, 1, "the text ends inside the repeat body opened on line 3"}},
      {head + "%1 = repeat {count: 1, carried: [%0], invariant: [], iterated: []} {\n"
              "  %1 = gelu %0\n",
       {4, 3, "expected `arguments`, found `%`"}},
      {head + "%1 = repeat {count: 1, carried: [%0], invariant: [%0], iterated: []} {\n"
              "  arguments %0\n",
       {4, 3, "the body has 2 arguments, the line names 1"}},
      {head + "%1 = repeat {count: 1, carried: [%0], invariant: [], iterated: []} {\n"
              "  arguments %1\n",
       {4, 13, "the builder numbers this argument %0, not %1"}},
      {head + "%1 = repeat {count: 1, carried: [%0], invariant: [], iterated: []} {\n"
              "  arguments %0: f32[3, 2]\n",
       {4, 17, "the builder gives %0 f32[2, 3], not f32[3, 2]"}},
      {head + "%1 = repeat {count: 1, carried: [%0], invariant: [], iterated: []} {\n"
              "  arguments %0: u8[2, 3]\n",
       {4, 17, "the builder gives %0 f32[2, 3], not u8[2, 3]"}},
      {head + "%1 = repeat {count: 1, carried: [%0], invariant: [], iterated: []} {\n"
              "  arguments %0\n  %1 = host_input \"y\" f32[1]\n",
       {5, 8, "`host_input` in a repeat body; inputs belong to the graph"}},
      {head + "%1 = repeat {count: 1, carried: [%0], invariant: [], iterated: []} {\n"
              "  arguments %0\n  %1 = view %0 {shape: [5]}\n",
       {5, 8, "view refused: InvalidShape(\"view must preserve element count\")", refused}},
      {head + "%1 = repeat {count: 1, carried: [%0], invariant: [], iterated: []} {\n"
              "  arguments %0\n  %1 = view %0 {shape: [3, 2]}\n  yield %1\n}\n",
       {6, 3, "repeat refused: YieldShape { index: 0 }", refused}},
      {head + "%1 = repeat {count: 1, carried: [%0], invariant: [], iterated: []} {\n"
              "  arguments %0\n  yield\n}\n",
       {5, 3, "repeat refused: YieldArity { expected: 1, actual: 0 }", refused}},
      {head + "%2 = repeat {count: 1, carried: [%0], invariant: [], iterated: []} {\n"
              "  arguments %0\n  yield %0\n}\n",
       {3, 1, "the builder numbers this value %1, not %2"}},
      {head + "%1 = repeat {count: 1, carried: [%0], invariant: [], iterated: []} : f32[1] {\n"
              "  arguments %0\n  yield %0\n}\n",
       {3, 70, "the builder gives %1 f32[2, 3], not f32[1]"}},
      {head + "%1 = repeat {count: 1, carried: [%0], invariant: [], iterated: []} {\n"
              "  arguments %0\n  yield %0\n  output %0\n",
       {6, 3, "expected `}`, found `o`"}},
      {head + "%1 = repeat {count: 1, carried: [%0], invariant: [], iterated: []} {\n"
              "  arguments %0\n  output %0\n",
       {5, 3, "outputs and sequences belong to the graph, not to a repeat body"}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.text);
    const auto read = graph::parse_text(c.text);
    // Reading must have failed before error() may be used, so this check ends the test case when a
    // text is accepted by mistake. The captured text tells which case it was.
    REQUIRE_FALSE(read.has_value());
    CHECK(read.error() == c.expected);
  }
}

TEST_CASE("nesting beyond what the builder allows is refused without deep recursion") {
  // 10,000 repeats, each opened in the body of the one before: the builder
  // refuses the 65th before its body is read, so the reader goes no deeper.
  std::string text = "shapegraph-text 1\n%0 = host_input \"x\" f32[1]\n";
  // Each level adds two lines and is never closed. Numbering restarts in each body, where %0 is
  // the argument, so the same `%1 = repeat` line is right at every depth. The first level belongs
  // to the graph and is the only one without indentation.
  for (int level = 0; level < 10000; ++level) {
    text += std::string(level == 0 ? "%1" : "  %1") +
            " = repeat {count: 1, carried: [%0], invariant: [], iterated: []} {\n"
            "  arguments %0\n";
  }
  const auto read = graph::parse_text(text);
  REQUIRE_FALSE(read.has_value());
  CHECK(read.error() ==
        ParseError{2 + 2 * 64 + 1, 8,
                   "repeat refused: InvalidShape(\"Repeat bodies nest at most 64 deep\")",
                   ParseError::Kind::Refused});
}

TEST_CASE("a parse error renders as line:column: message") {
  // The error is built by hand, so this checks the rendering without the parser. The kind does not
  // show in the output, and streaming and to_string must give the same text.
  const ParseError error{3, 14, "gelu refused: EmptyName", ParseError::Kind::Refused};
  std::ostringstream out;
  out << error;
  CHECK(out.str() == "3:14: gelu refused: EmptyName");
  CHECK(graph::to_string(error) == out.str());
}
