// The type rules of the kinds that existed before element types: for each,
// the types it accepts and the result's type, every InvalidType refusal,
// and a shape refusal that keeps its variant when the types are wrong too.
// Each row is one call on a graph of typed host inputs.

#include <doctest/doctest.h>

#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "graph/graph.hpp"
#include "support/typed_call.hpp"
#include "support/value_of.hpp"

namespace {

using graph::ComputeGraph;
using graph::Result;
using graph::TensorShape;
using graph::ValueId;
using graph::testing::Typed;
using graph::testing::value_of;
using E = graph::ElementType;
using V = std::span<const ValueId>;

// Drives table tests: each row names typed inputs, a call that builds one node from them, and the
// text its outcome must render to. The refusal helpers build the expected error text, the lambdas
// below wrap one graph method each, and run() hands every row to the shared checker. A row such as
// gemm on bf16 [2, 3] and bf16 [3, 4] expects "bf16[2, 4]", so one string pins both the element
// type and the shape.
struct Case {
  const char* kind;
  std::vector<Typed> inputs;
  // The ids in the span stand in the order of the row's inputs, so v[0] is the first listed. A
  // callback indexes without a bounds check, so a row must list at least as many inputs as its
  // callback reads.
  std::function<Result<ValueId>(ComputeGraph&, V)> call;
  // "bf16[2, 3]" when accepted, else the refusal's rendering.
  std::string expected;
};

// The message is wrapped in quotes with no escaping, and the text must match in full. Rewording a
// refusal in the graph therefore means updating the rows that quote it.
std::string type_refusal(const std::string& message) { return "InvalidType(\"" + message + "\")"; }
std::string shape_refusal(const std::string& message) {
  return "InvalidShape(\"" + message + "\")";
}

// Both captures are printed only when an assertion fails. Many rows share a kind, so the expected
// text is what tells the failing row from its neighbours.
void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    CAPTURE(c.kind);
    CAPTURE(c.expected);
    graph::testing::check_typed_call(c.inputs, c.call, c.expected);
  }
}

const auto gemm = [](ComputeGraph& g, V v) { return g.gemm(v[0], v[1]); };
// A factory: it returns the callback for one result type. The type is captured by value because
// the returned lambda is stored in a row and runs after this call has ended; a reference would
// dangle.
const auto gemm_into = [](E result) {
  return [result](ComputeGraph& g, V v) {
    return g.gemm_with_options(v[0], v[1], {.result = result});
  };
};
const auto attention = [](ComputeGraph& g, V v) { return g.flash_attention(v[0], v[1], v[2]); };
const auto add = [](ComputeGraph& g, V v) { return g.add(v[0], v[1]); };
const auto power = [](ComputeGraph& g, V v) {
  return g.binary(graph::BinaryOp::Power, v[0], v[1]);
};
const auto unary = [](graph::UnaryOp op) {
  return [op](ComputeGraph& g, V v) { return g.unary(op, v[0]); };
};
const auto clamp = [](ComputeGraph& g, V v) { return g.clamp(v[0], v[1], v[2]); };
// Axis 1 needs an input of rank two or more, which is why the rows using this pass [2, 3].
const auto cumulative = [](ComputeGraph& g, V v) { return g.cumulative(v[0], {.axis = 1}); };
// Depth 5 goes in at axis 1, so indices of shape [2] give [2, 5]. The rows also pass E(15) as a
// value that is no known ElementType; if an enumerator ever takes the value 15, those rows need
// another number.
const auto one_hot = [](E type) {
  return [type](ComputeGraph& g, V v) { return g.one_hot(v[0], 5, 1, type); };
};
// The second input is the fill value and must be a scalar. One element is added on each side of a
// single axis, so [2] becomes 1 + 2 + 1 = [4].
const auto pad_with_value = [](ComputeGraph& g, V v) {
  return g.pad(v[0], v[1], {.before = {1}, .after = {1}});
};
const auto resize = [](ComputeGraph& g, V v) { return g.resize(v[0], {4, 6}); };
// The result holds positions, not elements, so it is i64 whatever numeric type goes in. Axis 0 is
// dropped: [2, 3] gives [3].
const auto arg_min = [](ComputeGraph& g, V v) {
  return g.arg_reduce(graph::ArgOp::Min, v[0], {.axis = 0});
};
// Reduces over axis 0 and drops it, so the [2, 3] inputs of the rows come out as [3].
const auto reduce = [](graph::ReduceOp op) {
  return [op](ComputeGraph& g, V v) { return g.reduce(v[0], graph::ReduceOptions{op, {0}}); };
};

// A body's yields: its one result, or the refusal that ended it.
Result<std::vector<ValueId>> yield_of(const Result<ValueId>& result) {
  // The error has to be wrapped again because the two Result types differ in their value, and a
  // body must return a vector even when it yields one id. Passing the error on unchanged lets the
  // caller see the refusal that the inner call made.
  if (!result) {
    return std::unexpected(result.error());
  }
  return std::vector{*result};
}

}  // namespace

// Without a named result, gemm keeps the operand type. With one, the accepted pairs here are bf16
// and f8e4m3fn to f32, i8 and u8 to i32, and f32 to itself; f32 to f64, f16 to i32 and i16 to i32
// are refused. The bool row that asks for i32 expects the operand message, which fixes the order:
// operand types are judged before the result type.
TEST_CASE("gemm takes one numeric type and may name a wider accumulator") {
  // The shared extent 3 makes the product [2, 4]. The shape row swaps the second operand for [4,
  // 5], so 3 meets 4, and also makes it i32 to prove that the shape refusal wins.
  const TensorShape a{2, 3};
  const TensorShape b{3, 4};
  run({
      {"gemm", {{a, E::BF16}, {b, E::BF16}}, gemm, "bf16[2, 4]"},
      {"gemm", {{a, E::I8}, {b, E::I8}}, gemm, "i8[2, 4]"},
      {"gemm",
       {{a, E::Bool}, {b, E::Bool}},
       gemm,
       type_refusal("Gemm operands must be numeric, not bool")},
      {"gemm",
       {{a, E::F32}, {b, E::BF16}},
       gemm,
       type_refusal("Gemm operands must have one element type, not f32 and bf16")},
      // The shapes are checked first.
      {"gemm",
       {{a, E::F32}, {{4, 5}, E::I32}},
       gemm,
       shape_refusal("GEMM inner dimensions do not match")},
      {"gemm result", {{a, E::BF16}, {b, E::BF16}}, gemm_into(E::F32), "f32[2, 4]"},
      {"gemm result", {{a, E::F8E4M3FN}, {b, E::F8E4M3FN}}, gemm_into(E::F32), "f32[2, 4]"},
      {"gemm result", {{a, E::I8}, {b, E::I8}}, gemm_into(E::I32), "i32[2, 4]"},
      {"gemm result", {{a, E::U8}, {b, E::U8}}, gemm_into(E::I32), "i32[2, 4]"},
      {"gemm result", {{a, E::F32}, {b, E::F32}}, gemm_into(E::F32), "f32[2, 4]"},
      {"gemm result",
       {{a, E::F32}, {b, E::F32}},
       gemm_into(E::F64),
       type_refusal("Gemm result type f64 is not an accumulator for f32")},
      {"gemm result",
       {{a, E::F16}, {b, E::F16}},
       gemm_into(E::I32),
       type_refusal("Gemm result type i32 is not an accumulator for f16")},
      {"gemm result",
       {{a, E::I16}, {b, E::I16}},
       gemm_into(E::I32),
       type_refusal("Gemm result type i32 is not an accumulator for i16")},
      {"gemm result",
       {{a, E::Bool}, {b, E::Bool}},
       gemm_into(E::I32),
       type_refusal("Gemm operands must be numeric, not bool")},
  });
}

// Two type faults are kept apart: operands that agree but are not float, and float operands that
// differ. In the mixed attention and layer_norm rows only the last operand differs, so a check
// that stopped at the first two would fail them.
TEST_CASE("attention, softmax and the norms take floats") {
  const TensorShape q{2, 4, 8};
  // Axis 1 exists for [2, 3] but not for [2]. The rank-one row is also i64, so it shows the axis
  // is checked before the type.
  const auto softmax = [](ComputeGraph& g, V v) { return g.softmax(v[0], 1); };
  // Normalizing from axis 1 of [2, 3] leaves a normalized shape of [3], which is the shape the
  // rows give both weights.
  const auto layer_norm = [](ComputeGraph& g, V v) {
    return g.layer_norm(v[0], v[1], v[2], {.axis = 1, .epsilon = 1e-5F});
  };
  // The scale must also be [3] here. The last row passes [2] with a differing type as well, and
  // expects the shape message.
  const auto rms_norm = [](ComputeGraph& g, V v) {
    return g.rms_norm(v[0], v[1], {.axis = 1, .epsilon = 1e-5F});
  };
  run({
      {"attention", {{q, E::F16}, {q, E::F16}, {q, E::F16}}, attention, "f16[2, 4, 8]"},
      {"attention",
       {{q, E::I32}, {q, E::I32}, {q, E::I32}},
       attention,
       type_refusal("FlashAttention operands must be float, not i32")},
      {"attention",
       {{q, E::F16}, {q, E::F16}, {q, E::F32}},
       attention,
       type_refusal("FlashAttention operands must have one element type, not f16 and f32")},
      {"attention",
       {{q, E::I32}, {{2, 4, 9}, E::F16}, {q, E::Bool}},
       attention,
       shape_refusal("FlashAttention head or sequence dimensions do not match")},
      {"softmax", {{{2, 3}, E::BF16}}, softmax, "bf16[2, 3]"},
      {"softmax",
       {{{2, 3}, E::I64}},
       softmax,
       type_refusal("Softmax input must be float, not i64")},
      {"softmax", {{{2}, E::I64}}, softmax, shape_refusal("Softmax axis is out of range")},
      {"layer_norm", {{{2, 3}, E::F64}, {{3}, E::F64}, {{3}, E::F64}}, layer_norm, "f64[2, 3]"},
      {"layer_norm",
       {{{2, 3}, E::I32}, {{3}, E::I32}, {{3}, E::I32}},
       layer_norm,
       type_refusal("LayerNorm input must be float, not i32")},
      {"layer_norm",
       {{{2, 3}, E::F32}, {{3}, E::F32}, {{3}, E::BF16}},
       layer_norm,
       type_refusal("LayerNorm input and weights must have one element type, not f32 and bf16")},
      {"rms_norm", {{{2, 3}, E::BF16}, {{3}, E::BF16}}, rms_norm, "bf16[2, 3]"},
      {"rms_norm",
       {{{2, 3}, E::BF16}, {{3}, E::F32}},
       rms_norm,
       type_refusal("RmsNorm input and weights must have one element type, not bf16 and f32")},
      {"rms_norm",
       {{{2, 3}, E::BF16}, {{2}, E::F32}},
       rms_norm,
       shape_refusal("RmsNorm scale must have the normalized shape")},
  });
}

// The class each operator needs is part of the rule. Relu takes i32 but not bool; Negate, Abs and
// Sign need signed numbers, so u8, u32 and bool are refused among them; Not takes bool; Exp,
// Round, Reciprocal and LeakyRelu refuse integers. Reductions split likewise: Sum, Prod and
// SumSquare accept integers, while Mean, L1, L2 and LogSumExp need floats. Shapes may broadcast,
// types may not: i32 with u32 is refused although both are 32 bits wide.
TEST_CASE("element-wise kinds check their classes, with no promotion") {
  using graph::UnaryOp;
  run({
      {"add", {{{2, 3}, E::U8}, {{3}, E::U8}}, add, "u8[2, 3]"},
      {"add",
       {{{2}, E::Bool}, {{2}, E::Bool}},
       add,
       type_refusal("Add operands must be numeric, not bool")},
      {"add",
       {{{2}, E::F32}, {{2}, E::F64}},
       add,
       type_refusal("Add operands must have one element type, not f32 and f64")},
      {"add",
       {{{2}, E::F32}, {{3}, E::I64}},
       add,
       shape_refusal("dimensions 2 and 3 cannot be broadcast")},
      {"binary", {{{}, E::I32}, {{4}, E::I32}}, power, "i32[4]"},
      {"binary",
       {{{}, E::I32}, {{4}, E::U32}},
       power,
       type_refusal("Binary operands must have one element type, not i32 and u32")},
      {"gelu",
       {{{2}, E::I32}},
       [](ComputeGraph& g, V v) { return g.gelu(v[0]); },
       type_refusal("Gelu input must be float, not i32")},
      {"gelu", {{{2}, E::F8E5M2}}, [](ComputeGraph& g, V v) { return g.gelu(v[0]); }, "f8e5m2[2]"},
      {"unary Exp", {{{2}, E::F16}}, unary(UnaryOp::Exp), "f16[2]"},
      {"unary Exp",
       {{{2}, E::I64}},
       unary(UnaryOp::Exp),
       type_refusal("Unary input must be float, not i64")},
      {"unary Relu", {{{2}, E::I32}}, unary(UnaryOp::Relu), "i32[2]"},
      {"unary Relu",
       {{{2}, E::Bool}},
       unary(UnaryOp::Relu),
       type_refusal("Unary input must be numeric, not bool")},
      {"unary Negate", {{{2}, E::I8}}, unary(UnaryOp::Negate), "i8[2]"},
      {"unary Negate", {{{2}, E::BF16}}, unary(UnaryOp::Negate), "bf16[2]"},
      {"unary Negate",
       {{{2}, E::U8}},
       unary(UnaryOp::Negate),
       type_refusal("Unary input must be signed numeric, not u8")},
      {"unary Not", {{{2}, E::Bool}}, unary(UnaryOp::Not), "bool[2]"},
      {"unary Not",
       {{{2}, E::F32}},
       unary(UnaryOp::Not),
       type_refusal("Unary input must be bool, not f32")},
      {"unary Abs", {{{2}, E::I16}}, unary(UnaryOp::Abs), "i16[2]"},
      {"unary Abs",
       {{{2}, E::U32}},
       unary(UnaryOp::Abs),
       type_refusal("Unary input must be signed numeric, not u32")},
      {"unary Sign", {{{2}, E::I64}}, unary(UnaryOp::Sign), "i64[2]"},
      {"unary Sign",
       {{{2}, E::Bool}},
       unary(UnaryOp::Sign),
       type_refusal("Unary input must be signed numeric, not bool")},
      {"unary Floor", {{{2}, E::BF16}}, unary(UnaryOp::Floor), "bf16[2]"},
      {"unary Round",
       {{{2}, E::I32}},
       unary(UnaryOp::Round),
       type_refusal("Unary input must be float, not i32")},
      {"unary Reciprocal",
       {{{2}, E::I8}},
       unary(UnaryOp::Reciprocal),
       type_refusal("Unary input must be float, not i8")},
      {"unary HardSwish", {{{2}, E::F16}}, unary(UnaryOp::HardSwish), "f16[2]"},
      {"unary LeakyRelu", {{{2}, E::F64}}, unary(UnaryOp::LeakyRelu), "f64[2]"},
      {"unary LeakyRelu",
       {{{2}, E::I32}},
       unary(UnaryOp::LeakyRelu),
       type_refusal("Unary input must be float, not i32")},
      // The alpha is an option: refused before the type.
      {"unary_with_options Elu",
       {{{2}, E::I32}},
       [](ComputeGraph& g, V v) {
         // The input is i32 as well, so this row has two faults and pins which one is reported.
         // The bad option comes back as InvalidShape, though no dimension is involved.
         return g.unary_with_options(v[0], {UnaryOp::Elu, std::numeric_limits<float>::infinity()});
       },
       shape_refusal("Unary alpha must be finite")},
      {"clamp", {{{2, 3}, E::U8}, {{3}, E::U8}, {{}, E::U8}}, clamp, "u8[2, 3]"},
      {"clamp",
       {{{2, 3}, E::F32}, {{3}, E::F32}, {{}, E::F16}},
       clamp,
       type_refusal("Clamp operands must have one element type, not f32 and f16")},
      {"clamp",
       {{{2}, E::Bool}, {{2}, E::Bool}, {{2}, E::Bool}},
       clamp,
       type_refusal("Clamp operands must be numeric, not bool")},
      // The shapes are checked first.
      {"clamp",
       {{{2}, E::Bool}, {{3}, E::F32}, {{2}, E::Bool}},
       clamp,
       shape_refusal("Clamp low must broadcast to the input")},
      {"arg_reduce", {{{2, 3}, E::F16}}, arg_min, "i64[3]"},
      {"arg_reduce", {{{2, 3}, E::U8}}, arg_min, "i64[3]"},
      {"arg_reduce",
       {{{2, 3}, E::Bool}},
       arg_min,
       type_refusal("ArgReduce input must be numeric, not bool")},
      {"arg_reduce",
       {{{0, 3}, E::Bool}},
       arg_min,
       shape_refusal("ArgReduce axis must not be empty")},
      {"cumulative", {{{2, 3}, E::I8}}, cumulative, "i8[2, 3]"},
      {"cumulative", {{{2, 3}, E::BF16}}, cumulative, "bf16[2, 3]"},
      {"cumulative",
       {{{2, 3}, E::Bool}},
       cumulative,
       type_refusal("Cumulative input must be numeric, not bool")},
      {"one_hot", {{{2}, E::U8}}, one_hot(E::BF16), "bf16[2, 5]"},
      {"one_hot", {{{2}, E::I64}}, one_hot(E::Bool), "bool[2, 5]"},
      {"one_hot",
       {{{2}, E::F32}},
       one_hot(E::F32),
       type_refusal("OneHot indices must be integer, not f32")},
      {"one_hot",
       {{{2}, E::F32}},
       one_hot(E(15)),
       type_refusal("OneHot indices must be integer, not f32")},
      {"one_hot",
       {{{2}, E::I32}},
       one_hot(E(15)),
       type_refusal("OneHot type is not a known ElementType")},
      {"tile",
       {{{2, 3}, E::Bool}},
       [](ComputeGraph& g, V v) { return g.tile(v[0], {1, 2}); },
       "bool[2, 6]"},
      {"pad",
       {{{2}, E::U16}},
       [](ComputeGraph& g, V v) { return g.pad(v[0], {.before = {1}, .after = {0}}); },
       "u16[3]"},
      {"pad", {{{2}, E::I8}, {{}, E::I8}}, pad_with_value, "i8[4]"},
      {"pad",
       {{{2}, E::F32}, {{}, E::F16}},
       pad_with_value,
       type_refusal("Pad input and fill value must have one element type, not f32 and f16")},
      {"pad",
       {{{2}, E::F32}, {{1}, E::F16}},
       pad_with_value,
       shape_refusal("Pad fill value must be a scalar")},
      {"resize", {{{2, 3}, E::BF16}}, resize, "bf16[4, 6]"},
      {"resize", {{{2, 3}, E::U8}}, resize, type_refusal("Resize input must be float, not u8")},
      {"reduce Sum", {{{2, 3}, E::I32}}, reduce(graph::ReduceOp::Sum), "i32[3]"},
      {"reduce Max",
       {{{2, 3}, E::Bool}},
       reduce(graph::ReduceOp::Max),
       type_refusal("Reduce input must be numeric, not bool")},
      {"reduce Mean",
       {{{2, 3}, E::I32}},
       reduce(graph::ReduceOp::Mean),
       type_refusal("Reduce input must be float, not i32")},
      {"reduce Mean", {{{2, 3}, E::F64}}, reduce(graph::ReduceOp::Mean), "f64[3]"},
      {"reduce Prod", {{{2, 3}, E::U8}}, reduce(graph::ReduceOp::Prod), "u8[3]"},
      {"reduce Prod",
       {{{2, 3}, E::Bool}},
       reduce(graph::ReduceOp::Prod),
       type_refusal("Reduce input must be numeric, not bool")},
      {"reduce SumSquare", {{{2, 3}, E::I64}}, reduce(graph::ReduceOp::SumSquare), "i64[3]"},
      {"reduce L1", {{{2, 3}, E::BF16}}, reduce(graph::ReduceOp::L1), "bf16[3]"},
      {"reduce L1",
       {{{2, 3}, E::I32}},
       reduce(graph::ReduceOp::L1),
       type_refusal("Reduce input must be float, not i32")},
      {"reduce L2",
       {{{2, 3}, E::U16}},
       reduce(graph::ReduceOp::L2),
       type_refusal("Reduce input must be float, not u16")},
      {"reduce LogSumExp", {{{2, 3}, E::F16}}, reduce(graph::ReduceOp::LogSumExp), "f16[3]"},
      {"reduce LogSumExp",
       {{{2, 3}, E::I8}},
       reduce(graph::ReduceOp::LogSumExp),
       type_refusal("Reduce input must be float, not i8")},
  });
}

// Data that is only moved may have any type, bool included, and keeps it. Gather judges just its
// indices: bf16 data with i32 indices stays bf16, and bool data with u8 indices stays bool.
TEST_CASE("layout kinds keep any type, concat one, gather integer indices") {
  // Axis 0 of the data is replaced by the shape of the indices: [50, 8] gathered by [2, 3] gives
  // [2, 3, 8]. Scalar data has no axis 0, so that row gets the shape refusal even though its
  // indices are f32.
  const auto gather = [](ComputeGraph& g, V v) { return g.gather(v[0], v[1], 0); };
  // The whole span is passed on, so the row decides how many operands there are. Extents add along
  // axis 0: 2 + 3 + 1 = 6. In the refused row the odd type is the third operand, so every operand
  // must be compared.
  const auto concat = [](ComputeGraph& g, V v) { return g.concat(v, 0); };
  run({
      {"view",
       {{{2, 3}, E::Bool}},
       [](ComputeGraph& g, V v) { return g.view(v[0], {6}); },
       "bool[6]"},
      {"permute",
       {{{2, 3}, E::U16}},
       [](ComputeGraph& g, V v) { return g.permute(v[0], {1, 0}); },
       "u16[3, 2]"},
      {"expand",
       {{{3, 1}, E::I16}},
       [](ComputeGraph& g, V v) { return g.expand(v[0], {2, 3, 4}); },
       "i16[2, 3, 4]"},
      {"concat", {{{2}, E::I64}, {{3}, E::I64}, {{1}, E::I64}}, concat, "i64[6]"},
      {"concat",
       {{{2}, E::I64}, {{3}, E::I64}, {{1}, E::I32}},
       concat,
       type_refusal("Concat operands must have one element type, not i64 and i32")},
      {"gather", {{{50, 8}, E::BF16}, {{2, 3}, E::I32}}, gather, "bf16[2, 3, 8]"},
      {"gather", {{{50, 8}, E::Bool}, {{4}, E::U8}}, gather, "bool[4, 8]"},
      {"gather",
       {{{50, 8}, E::F32}, {{4}, E::F32}},
       gather,
       type_refusal("Gather indices must be integer, not f32")},
      {"gather",
       {{{}, E::F32}, {{4}, E::F32}},
       gather,
       shape_refusal("Gather axis is out of range")},
  });
}

TEST_CASE("sequences hold one type, and yields keep their carried type") {
  ComputeGraph g;
  // The two parameters share the shape [4, 4] and differ only in type, so the refusal below can
  // come from nothing but the type.
  const ValueId a = value_of(g.parameter("a", {4, 4}, E::BF16));
  const ValueId b = value_of(g.parameter("b", {4, 4}, E::F32));
  // [2, 4] times [4, 4] is [2, 4] again, so the carried value keeps its shape through each step
  // and only its type is left to test.
  const ValueId x = value_of(g.host_input("x", {2, 4}, E::BF16));
  const Result<graph::ValueSequenceId> mixed = g.sequence("w", {a, b});
  // REQUIRE ends the test case on failure, which matters because error() may only be read when the
  // result holds no value.
  REQUIRE_FALSE(mixed.has_value());
  // Entry 1 is b, the first entry that disagrees with entry 0. The variant is named for shape but
  // covers the element type too.
  CHECK(graph::to_string(mixed.error()) == "SequenceShape { entry: 1 }");

  // The same parameter may fill both entries. Two entries match the repeat count of 2 used below.
  const graph::ValueSequenceId w = value_of(g.sequence("w", {a, a}));
  // A body argument has its source's type: the gemm of bf16 with bf16 is
  // bf16, so the carried type holds.
  const auto body = [](graph::RegionBuilder& r) -> Result<std::vector<ValueId>> {
    // The carried value comes first and the entry of w second. The order matters to gemm: swapped,
    // [4, 4] times [2, 4] would not match on the inner dimension.
    const auto args = r.arguments();
    // CHECK records a failure and carries on, whereas REQUIRE would throw out of the body through
    // repeat.
    CHECK(r.value_type(args[0]) == E::BF16);
    CHECK(r.value_type(args[1]) == E::BF16);
    return yield_of(r.gemm(args[0], args[1]));
  };
  const auto looped = g.repeat({2, {x}, {}, {w}}, body);
  // The result must be known to hold a value before front() is read from it on the next line.
  REQUIRE(looped.has_value());
  CHECK(g.value_type(looped->front()) == E::BF16);

  // A body whose yield widens the carried value to f32 is refused.
  const ComputeGraph before = g;
  const auto widened =
      g.repeat({2, {x}, {}, {w}}, [](graph::RegionBuilder& r) -> Result<std::vector<ValueId>> {
        // The gemm itself is legal, since bf16 may accumulate into f32, and its shape is still [2,
        // 4]. The refusal therefore comes from comparing the yield with the carried type, not from
        // the body.
        const auto args = r.arguments();
        return yield_of(r.gemm_with_options(args[0], args[1], {.result = E::F32}));
      });
  REQUIRE_FALSE(widened.has_value());
  // Index 0 is the position of the yield, the only one here. As with sequences, a type mismatch is
  // reported under a variant named for shape.
  CHECK(graph::to_string(widened.error()) == "YieldShape { index: 0 }");
  // The body had already built a gemm when its yield was refused, so equality shows that the
  // refused call leaves nothing behind in the graph.
  CHECK(g == before);
  // This graph holds far fewer than 999 values, so the id is unknown. The lookup answers with an
  // empty optional, and comparing one with a type, as done above for the loop result, gives false.
  CHECK_FALSE(g.value_type(ValueId{999}).has_value());
}
