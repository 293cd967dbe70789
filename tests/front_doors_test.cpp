// The four shorthand front doors: gelu, add, gemm and flash_attention. Each
// must record the kind with the options it promises, give exactly the
// outcome of that kind's shape rule (the shape, or the same refusal), and
// leave the graph untouched when it refuses.

#include <doctest/doctest.h>

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "graph/graph.hpp"
#include "support/rule_outcome.hpp"
#include "support/value_of.hpp"

namespace {

using graph::ComputeGraph;
using graph::Result;
using graph::TensorShape;
using graph::ValueId;
using graph::op::OpKind;
using graph::testing::refused;
using graph::testing::rule_outcome;
using graph::testing::value_of;

// Calls graph-building methods through a uniform Door and checks them against the shape rule of
// the kind they record. A Door pairs the expected OpKind with a callable that makes the call; a
// Fixture supplies a fresh graph with one host input per shape. The main table feeds the same
// shapes to the bare rule and to the method and holds both to one expected text. Later tests reuse
// four doors for unknown values, and pair callables in BothBuilders to hold a graph and a repeat's
// body to the same refusals.
struct Door {
  const char* name;
  // How many values call reads from its span. The callables index the span without a bounds check,
  // so it must hold at least this many.
  std::size_t arity;
  // What the door must record: the kind with its promised options.
  OpKind kind;
  std::function<Result<ValueId>(ComputeGraph&, std::span<const ValueId>)> call;
  // The inputs' element types, when not all f32.
  std::vector<graph::ElementType> types{};
};

const Door gelu{"gelu", 1, OpKind::gelu(),
                [](ComputeGraph& g, std::span<const ValueId> v) { return g.gelu(v[0]); }};
// The broadcasting mode is spelled out instead of left to a default, so a front door that recorded
// another mode would fail the comparison of kinds.
const Door add{"add", 2, OpKind::add({.broadcasting = graph::BroadcastMode::Numpy}),
               [](ComputeGraph& g, std::span<const ValueId> v) { return g.add(v[0], v[1]); }};
// With both transposes off, the left operand's last extent must equal the right's second to last:
// {8, 128, 512} with {512, 2048} meets at 512 and gives {8, 128, 2048}.
const Door gemm{"gemm", 2, OpKind::gemm({.transpose_left = false, .transpose_right = false}),
                [](ComputeGraph& g, std::span<const ValueId> v) { return g.gemm(v[0], v[1]); }};
// The inputs are query, key and value. Query and key share their last extent, key and value their
// second to last: {16, 8}, {32, 8} and {32, 5} give {16, 5}, with leading axes broadcast.
const Door flash_attention{
    "flash_attention", 3,
    OpKind::flash_attention(
        {.causal = false, .scale = graph::AttentionScale::inverse_sqrt_query_width()}),
    [](ComputeGraph& g, std::span<const ValueId> v) {
      return g.flash_attention(v[0], v[1], v[2]);
    }};

// A graph holding one host input per shape, of the given types (f32 where
// none is given), and their values.
struct Fixture {
  // The ids in values belong to this graph and mean nothing in another. They are handed out in
  // input order from 0, so three shapes give 0, 1 and 2, and the next result is 3.
  ComputeGraph graph;
  std::vector<ValueId> values;

  explicit Fixture(const std::vector<TensorShape>& shapes,
                   const std::vector<graph::ElementType>& types = {}) {
    for (std::size_t i = 0; i < shapes.size(); ++i) {
      // The type list may be shorter than the shapes, or empty; the inputs it does not reach
      // become f32.
      const graph::ElementType type = i < types.size() ? types[i] : graph::ElementType::F32;
      // The inputs all share the name "in"; the tests tell them apart by id, which follows the
      // order of the shapes.
      values.push_back(value_of(graph.host_input("in", shapes[i].dimensions, type)));
    }
  }
};

}  // namespace

namespace {

using graph::BinaryOp;
using graph::NormOptions;
using graph::ReduceOp;
using graph::ReduceOptions;
using graph::SliceOptions;
using graph::UnaryOp;

// Builds a Door from parameters taken by value and moved on. Leaving types out gives an empty
// list, which Fixture reads as f32 throughout.
Door door(const char* name, std::size_t arity, OpKind kind,
          std::function<Result<ValueId>(ComputeGraph&, std::span<const ValueId>)> call,
          std::vector<graph::ElementType> types = {}) {
  return Door{name, arity, std::move(kind), std::move(call), std::move(types)};
}

using V = std::span<const ValueId>;

// Result axis i takes the extent of input axis axes[i], so {2, 3, 4, 5} becomes {2, 4, 3, 5}. An
// input of rank 3 is refused because the list names four axes.
const Door permute = door("permute", 1, OpKind::of(graph::op::Permute{{0, 2, 1, 3}}),
                          [](ComputeGraph& g, V v) { return g.permute(v[0], {0, 2, 1, 3}); });
const Door sub = door("sub", 2, OpKind::of(graph::op::Binary{BinaryOp::Subtract}),
                      [](ComputeGraph& g, V v) { return g.sub(v[0], v[1]); });
const Door mul = door("mul", 2, OpKind::of(graph::op::Binary{BinaryOp::Multiply}),
                      [](ComputeGraph& g, V v) { return g.mul(v[0], v[1]); });
const Door divide = door("div", 2, OpKind::of(graph::op::Binary{BinaryOp::Divide}),
                         [](ComputeGraph& g, V v) { return g.div(v[0], v[1]); });
const Door power = door("binary", 2, OpKind::of(graph::op::Binary{BinaryOp::Power}),
                        [](ComputeGraph& g, V v) { return g.binary(BinaryOp::Power, v[0], v[1]); });
const Door silu = door("unary", 1, OpKind::of(graph::op::Unary{UnaryOp::Silu}),
                       [](ComputeGraph& g, V v) { return g.unary(UnaryOp::Silu, v[0]); });
// Alpha can only be given through the options form. 0.25 is exact in binary, so the listing shows
// it without a rounding tail.
const Door leaky_relu = door(
    "unary_with_options", 1, OpKind::of(graph::op::Unary{UnaryOp::LeakyRelu, 0.25F}),
    [](ComputeGraph& g, V v) { return g.unary_with_options(v[0], {UnaryOp::LeakyRelu, 0.25F}); });
// The plain unary call has no alpha argument, yet the recorded kind must carry 1: this row fixes
// the value Elu gets when the caller names none.
const Door elu = door("unary", 1, OpKind::of(graph::op::Unary{UnaryOp::Elu, 1.0F}),
                      [](ComputeGraph& g, V v) { return g.unary(UnaryOp::Elu, v[0]); });
const Door clamp = door("clamp", 3, OpKind::of(graph::op::Clamp{}),
                        [](ComputeGraph& g, V v) { return g.clamp(v[0], v[1], v[2]); });
// Keeping the reduced axis leaves it with extent 1, so {2, 3, 4} gives {2, 3, 1}. An input of rank
// 2 has no axis 2 and is refused.
const Door arg_max =
    door("arg_reduce", 1, OpKind::of(graph::op::ArgReduce{graph::ArgOp::Max, {2, true}}),
         [](ComputeGraph& g, V v) {
           return g.arg_reduce(graph::ArgOp::Max, v[0], {.axis = 2, .keep_dims = true});
         });
// The call sets only axis and exclusive, while the expected kind also states that reverse is
// false, so a change of that default would show here.
const Door cumulative =
    door("cumulative", 1, OpKind::of(graph::op::Cumulative{{1, true, false}}),
         [](ComputeGraph& g, V v) { return g.cumulative(v[0], {.axis = 1, .exclusive = true}); });
// The depth becomes a new axis at position 2, so {2, 3} gives {2, 3, 10}. The axis may equal the
// input's rank, one past its last axis, but not exceed it: an input {3} is refused.
const Door one_hot =
    door("one_hot", 1, OpKind::of(graph::op::OneHot{10, 2, graph::ElementType::Bool}),
         [](ComputeGraph& g, V v) { return g.one_hot(v[0], 10, 2, graph::ElementType::Bool); },
         {graph::ElementType::I64});
const Door tile = door("tile", 1, OpKind::of(graph::op::Tile{{2, 1}}),
                       [](ComputeGraph& g, V v) { return g.tile(v[0], {2, 1}); });
// Passes the repeats as a named array where the door above passes a braced list; both forms must
// record the same kind of payload. Repeating an empty axis three times leaves it empty.
const Door tile_span = door("tile", 1, OpKind::of(graph::op::Tile{{3}}), [](ComputeGraph& g, V v) {
  const std::uint32_t repeats[] = {3};
  return g.tile(v[0], repeats);
});
// Defined ahead of pad because pad_payload reads it while that door is being initialized, and
// constants in one source file are initialized from top to bottom. On {2, 3} the last axis grows
// to 1 + 3 + 2 = 6; on {2, 2} the width 2 is not smaller than the extent 2, so it is refused.
const graph::PadOptions reflect{.before = {0, 1}, .after = {0, 2}, .mode = graph::PadMode::Reflect};
const Door pad = door("pad", 1, OpKind::of(graph::op::pad_payload(reflect)),
                      [](ComputeGraph& g, V v) { return g.pad(v[0], reflect); });
// No mode is given, and the listing must show Constant. The second input is the fill value and
// must have rank 0: {3} with a scalar gives 1 + 3 + 1 = 5, but a fill of shape {1} is refused.
const graph::PadOptions around{.before = {1}, .after = {1}};
const Door pad_value = door("pad", 2, OpKind::of(graph::op::pad_payload(around)),
                            [](ComputeGraph& g, V v) { return g.pad(v[0], v[1], around); });
const Door resize = door("resize", 1, OpKind::of(graph::op::Resize{{1, 3, 64, 64}}),
                         [](ComputeGraph& g, V v) { return g.resize(v[0], {1, 3, 64, 64}); });
const Door softmax = door("softmax", 1, OpKind::of(graph::op::Softmax{2}),
                          [](ComputeGraph& g, V v) { return g.softmax(v[0], 2); });
// Shared by both norm doors, and defined before them because their payloads copy it during
// initialization. Normalizing from axis 1 of {2, 3, 4} covers {3, 4}, which is the shape that
// scale and bias must have.
const NormOptions norm{.axis = 1, .epsilon = 1e-5F};
const Door layer_norm =
    door("layer_norm", 3, OpKind::of(graph::op::LayerNorm{norm}),
         [](ComputeGraph& g, V v) { return g.layer_norm(v[0], v[1], v[2], norm); });
const Door rms_norm = door("rms_norm", 2, OpKind::of(graph::op::RmsNorm{norm}),
                           [](ComputeGraph& g, V v) { return g.rms_norm(v[0], v[1], norm); });
// The axes are deliberately out of order and must be recorded as [2, 0], not sorted. Keeping
// reduced axes as 1 turns {2, 3, 4} into {1, 3, 1}.
const ReduceOptions mean{.op = ReduceOp::Mean, .axes = {2, 0}, .keep_dims = true};
const Door reduce = door("reduce", 1, OpKind::of(graph::op::Reduce{mean}),
                         [](ComputeGraph& g, V v) { return g.reduce(v[0], mean); });
// Takes positions 1, 3 and 5, as stop is exclusive, so an extent of 8 becomes 3. An extent of 5 is
// refused because stop is 6.
const SliceOptions half{.axis = 1, .start = 1, .stop = 6, .step = 2};
const Door slice = door("slice", 1, OpKind::of(graph::op::Slice{half}),
                        [](ComputeGraph& g, V v) { return g.slice(v[0], half); });
// Hands the whole span on, so the number of inputs comes from the row itself. Along axis 1 the
// extents add up, an empty one included: 3 + 0 + 5 = 8.
const Door concat = door("concat", 3, OpKind::of(graph::op::Concat{1}),
                         [](ComputeGraph& g, V v) { return g.concat(v, 1); });
const Door concat_list = door("concat", 2, OpKind::of(graph::op::Concat{0}),
                              [](ComputeGraph& g, V v) { return g.concat({v[0], v[1]}, 0); });
// The indices' shape replaces the gathered axis: {50257, 768} indexed by {2, 1024} along axis 0
// gives {2, 1024, 768}. Types are listed because the indices are i64 and not the default f32.
const Door gather = door("gather", 2, OpKind::of(graph::op::Gather{0}),
                         [](ComputeGraph& g, V v) { return g.gather(v[0], v[1], 0); },
                         {graph::ElementType::F32, graph::ElementType::I64});
const Door expand = door("expand", 1, OpKind::of(graph::op::Expand{TensorShape{2, 3, 4}}),
                         [](ComputeGraph& g, V v) { return g.expand(v[0], {2, 3, 4}); });
using graph::ElementType;
const Door cast =
    door("cast", 1, OpKind::of(graph::op::Cast{ElementType::BF16}),
         [](ComputeGraph& g, V v) { return g.cast(v[0], ElementType::BF16); }, {ElementType::I32});
const Door compare =
    door("compare", 2, OpKind::of(graph::op::Compare{graph::CompareOp::Less}),
         [](ComputeGraph& g, V v) { return g.compare(graph::CompareOp::Less, v[0], v[1]); });
const Door logical =
    door("logical", 2, OpKind::of(graph::op::Logical{graph::LogicalOp::Xor}),
         [](ComputeGraph& g, V v) { return g.logical(graph::LogicalOp::Xor, v[0], v[1]); },
         {ElementType::Bool, ElementType::Bool});
// The condition is bool and the two branches share a type. The three shapes broadcast together, so
// {4, 1}, {3} and a scalar give {4, 3}.
const Door where = door("where", 3, OpKind::of(graph::op::Where{}),
                        [](ComputeGraph& g, V v) { return g.where(v[0], v[1], v[2]); },
                        {ElementType::Bool, ElementType::F16, ElementType::F16});
// This door and the two after it take no inputs: arity is 0, the span is empty, and the callable
// must not index it.
const Door constant = door(
    "constant", 0, OpKind::of(graph::op::Constant{graph::op::Literal::real(0.5), ElementType::F16}),
    [](ComputeGraph& g, V /*none*/) { return g.constant(0.5, ElementType::F16); });
// The plain 7 must be recorded as an integer literal; the listing then shows it as 7 beside the
// type i64.
const Door full =
    door("full", 0,
         OpKind::of(graph::op::Full{{2, 3}, ElementType::I64, graph::op::Literal::integer(7)}),
         [](ComputeGraph& g, V /*none*/) { return g.full({2, 3}, 7, ElementType::I64); });
const Door iota =
    door("iota", 0, OpKind::of(graph::op::Iota{{2, 3}, 1, ElementType::I32}),
         [](ComputeGraph& g, V /*none*/) { return g.iota({2, 3}, 1, ElementType::I32); });

}  // namespace

TEST_CASE("every front door records its kind and agrees with its shape rule") {
  struct Case {
    // A reference to one of the constants above, which outlive the table, so rows can share a door
    // without copying its callable.
    const Door& door;
    std::vector<TensorShape> inputs;
    // Compared twice per row, with the bare rule's outcome and with the front door's, which is how
    // the two are shown to agree.
    std::string expected;
    // The recorded kind as the listing shows it; not checked when empty.
    std::string rendering{};
  };
  const std::vector<Case> cases = {
      {gelu, {{2, 3}}, "TensorShape([2, 3])"},
      {gelu, {{}}, "TensorShape([])"},
      {gelu, {{0, 7}}, "TensorShape([0, 7])"},
      {add, {{2, 1, 4}, {3, 1}}, "TensorShape([2, 3, 4])"},
      {add, {{16, 256}, {256}}, "TensorShape([16, 256])"},
      {add, {{}, {}}, "TensorShape([])"},
      {add, {{2, 3}, {4, 3}}, refused("dimensions 2 and 4 cannot be broadcast")},
      {gemm, {{8, 128, 512}, {512, 2048}}, "TensorShape([8, 128, 2048])"},
      {gemm, {{2, 1, 3, 4}, {5, 4, 6}}, "TensorShape([2, 5, 3, 6])"},
      // No transposes: a [4, 3] right operand does not fit a [2, 3] left one.
      {gemm, {{2, 3}, {4, 3}}, refused("GEMM inner dimensions do not match")},
      {gemm, {{3}, {3, 4}}, refused("GEMM inputs must have rank at least two")},
      {gemm, {{2, 2, 3}, {3, 3, 4}}, refused("dimensions 2 and 3 cannot be broadcast")},
      {flash_attention,
       {{2, 4, 16, 8}, {2, 4, 32, 8}, {2, 4, 32, 5}},
       "TensorShape([2, 4, 16, 5])"},
      {flash_attention, {{1, 16, 8}, {4, 32, 8}, {32, 5}}, "TensorShape([4, 16, 5])"},
      {flash_attention,
       {{16, 8}, {32, 9}, {32, 5}},
       refused("FlashAttention head or sequence dimensions do not match")},
      {flash_attention,
       {{16, 8}, {8}, {32, 5}},
       refused("FlashAttention inputs must have rank at least two")},
      {permute, {{2, 3, 4, 5}}, "TensorShape([2, 4, 3, 5])", "Permute { axes: [0, 2, 1, 3] }"},
      {permute, {{2, 3, 4}}, refused("Permute axes must list every input axis once"), ""},
      {sub, {{2, 1, 4}, {3, 1}}, "TensorShape([2, 3, 4])", "Binary { op: Subtract }"},
      {mul, {{4, 64}, {64}}, "TensorShape([4, 64])", "Binary { op: Multiply }"},
      {divide, {{2, 3}, {4, 3}}, refused("dimensions 2 and 4 cannot be broadcast"), ""},
      {power, {{}, {5}}, "TensorShape([5])", "Binary { op: Power }"},
      {silu, {{0, 7}}, "TensorShape([0, 7])", "Unary { op: Silu }"},
      {leaky_relu, {{2, 3}}, "TensorShape([2, 3])", "Unary { op: LeakyRelu, alpha: 0.25 }"},
      {elu, {{}}, "TensorShape([])", "Unary { op: Elu, alpha: 1 }"},
      {clamp, {{2, 3}, {3}, {}}, "TensorShape([2, 3])", "Clamp"},
      {arg_max,
       {{2, 3, 4}},
       "TensorShape([2, 3, 1])",
       "ArgReduce { op: Max, axis: 2, keep_dims: true }"},
      {arg_max, {{2, 3}}, refused("ArgReduce axis is out of range"), ""},
      {cumulative,
       {{2, 0}},
       "TensorShape([2, 0])",
       "Cumulative { axis: 1, exclusive: true, reverse: false }"},
      {cumulative, {{2}}, refused("Cumulative axis is out of range"), ""},
      {one_hot, {{2, 3}}, "TensorShape([2, 3, 10])", "OneHot { depth: 10, axis: 2, type: bool }"},
      {one_hot, {{3}}, refused("OneHot axis is out of range"), ""},
      {tile, {{3, 4}}, "TensorShape([6, 4])", "Tile { repeats: [2, 1] }"},
      {tile, {{3}}, refused("Tile repeats must have one entry per input axis"), ""},
      {tile_span, {{0}}, "TensorShape([0])", "Tile { repeats: [3] }"},
      {pad,
       {{2, 3}},
       "TensorShape([2, 6])",
       "Pad { before: [0, 1], after: [0, 2], mode: Reflect }"},
      {pad, {{2, 2}}, refused("Pad reflect widths must be smaller than the extent"), ""},
      {pad_value, {{3}, {}}, "TensorShape([5])", "Pad { before: [1], after: [1], mode: Constant }"},
      {pad_value, {{3}, {1}}, refused("Pad fill value must be a scalar"), ""},
      {resize, {{1, 3, 32, 32}}, "TensorShape([1, 3, 64, 64])", "Resize { sizes: [1, 3, 64, 64] }"},
      {resize, {{3, 32, 32}}, refused("Resize needs one size per input axis"), ""},
      {clamp, {{3}, {2, 3}, {}}, refused("Clamp low must broadcast to the input"), ""},
      {softmax, {{2, 3, 4}}, "TensorShape([2, 3, 4])", "Softmax { axis: 2 }"},
      {softmax, {{2, 3}}, refused("Softmax axis is out of range"), ""},
      {layer_norm,
       {{2, 3, 4}, {3, 4}, {3, 4}},
       "TensorShape([2, 3, 4])",
       "LayerNorm { axis: 1, epsilon: 1e-05 }"},
      {layer_norm,
       {{2, 3, 4}, {3, 4}, {4}},
       refused("LayerNorm scale and bias must have the normalized shape"),
       ""},
      {rms_norm,
       {{2, 3, 4}, {3, 4}},
       "TensorShape([2, 3, 4])",
       "RmsNorm { axis: 1, epsilon: 1e-05 }"},
      {rms_norm, {{2, 3, 4}, {4}}, refused("RmsNorm scale must have the normalized shape"), ""},
      {reduce,
       {{2, 3, 4}},
       "TensorShape([1, 3, 1])",
       "Reduce { op: Mean, axes: [2, 0], keep_dims: true }"},
      {reduce, {{2, 3}}, refused("Reduce axes must be one or more distinct input axes"), ""},
      {slice, {{2, 8}}, "TensorShape([2, 3])", "Slice { axis: 1, start: 1, stop: 6, step: 2 }"},
      {slice, {{2, 5}}, refused("Slice bounds must satisfy start <= stop <= extent"), ""},
      {concat, {{2, 3}, {2, 0}, {2, 5}}, "TensorShape([2, 8])", "Concat { axis: 1 }"},
      {concat,
       {{2, 3}, {3, 3}, {2, 5}},
       refused("Concat inputs must match outside the concatenation axis"),
       ""},
      {concat_list, {{2, 3}, {4, 3}}, "TensorShape([6, 3])", "Concat { axis: 0 }"},
      {gather, {{50257, 768}, {2, 1024}}, "TensorShape([2, 1024, 768])", "Gather { axis: 0 }"},
      {gather, {{}, {2}}, refused("Gather axis is out of range"), ""},
      {expand, {{3, 1}}, "TensorShape([2, 3, 4])", "Expand { shape: TensorShape([2, 3, 4]) }"},
      {expand, {{2, 3, 5}}, refused("Expand target is not a broadcast of the input"), ""},
      {cast, {{2, 0, 3}}, "TensorShape([2, 0, 3])", "Cast { type: bf16 }"},
      {compare, {{2, 1, 4}, {3, 1}}, "TensorShape([2, 3, 4])", "Compare { op: Less }"},
      {compare, {{2, 3}, {4, 3}}, refused("dimensions 2 and 4 cannot be broadcast"), ""},
      {logical, {{4, 1}, {3}}, "TensorShape([4, 3])", "Logical { op: Xor }"},
      {where, {{4, 1}, {3}, {}}, "TensorShape([4, 3])", "Where"},
      {where, {{2}, {3}, {3}}, refused("dimensions 2 and 3 cannot be broadcast"), ""},
      {constant, {}, "TensorShape([])", "Constant { value: 0.5, type: f16 }"},
      {full, {}, "TensorShape([2, 3])", "Full { shape: TensorShape([2, 3]), value: 7, type: i64 }"},
      {iota, {}, "TensorShape([2, 3])", "Iota { shape: TensorShape([2, 3]), axis: 1, type: i32 }"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.door.name);
    CAPTURE(c.expected);
    // Stops the test before a callable could index past the end of the span in a row with too few
    // shapes.
    REQUIRE(c.inputs.size() == c.door.arity);
    Fixture f(c.inputs, c.door.types);
    // Serves both outcomes: a refusal must leave the graph equal to this copy, and an acceptance
    // must return the number this copy would hand out next.
    const ComputeGraph before = f.graph;
    CHECK(rule_outcome(c.door.kind, c.inputs) == c.expected);

    const Result<ValueId> result = c.door.call(f.graph, f.values);
    // The remaining checks dereference the result, so a refused row ends here once its message and
    // the untouched graph are confirmed.
    if (!result) {
      CHECK(graph::to_string(result.error()) == c.expected);
      CHECK(f.graph == before);
      continue;
    }
    // Inputs take the first numbers, so a door with two inputs must return ValueId 2.
    CHECK(*result == ValueId{before.next_value()});
    REQUIRE(f.graph.value_shape(*result) != nullptr);
    CHECK(graph::to_string(*f.graph.value_shape(*result)) == c.expected);
    // Host inputs are not counted as operations, so a single call leaves exactly one. Requiring
    // that also guards the access to element 0 below.
    REQUIRE(f.graph.operations().size() == 1);
    const graph::Operation& op = f.graph.operations()[0];
    CHECK(op.kind == c.door.kind);
    if (!c.rendering.empty()) {
      CHECK(graph::op::to_string(op.kind) == c.rendering);
    }
    // The order counts: two swapped operands of equal shape would pass the shape and kind checks
    // and be caught only here.
    CHECK(op.inputs == graph::InputList(std::span<const ValueId>(f.values)));
    CHECK(op.results == graph::ResultList{*result});
  }
}

TEST_CASE("the shorthand front doors refuse unknown values, first in input order") {
  for (const Door* door : {&gelu, &add, &gemm, &flash_attention}) {
    CAPTURE(door->name);
    // Three 4 by 4 inputs satisfy the shape rules of these four doors, so a refusal below can only
    // come from the unknown value.
    Fixture f({{4, 4}, {4, 4}, {4, 4}});
    const ComputeGraph before = f.graph;

    // Every id is unknown, so the message must name 97, the one in first place, whatever the
    // arity.
    const std::vector<ValueId> unknown = {ValueId{97}, ValueId{98}, ValueId{99}};
    CHECK(graph::to_string(door->call(f.graph, unknown).error()) == "UnknownValue(ValueId(97))");

    std::vector<ValueId> last_unknown = f.values;
    // Replaces the last value the door reads, at index 0 for gelu and 2 for flash_attention, and
    // leaves those before it valid. This shows that the later inputs are looked up too.
    last_unknown[door->arity - 1] = ValueId{3};  // the next number, not yet handed out
    CHECK(graph::to_string(door->call(f.graph, last_unknown).error()) ==
          "UnknownValue(ValueId(3))");
    CHECK(f.graph == before);

    // Nothing was consumed: the next append gets the numbers a refusal would have had.
    CHECK(*door->call(f.graph, f.values) == ValueId{3});
    CHECK(f.graph.operations().back().id == graph::OperationId{0});
  }
}

// The concat doors read a fixed number of values, so the empty call is made directly. Axis 0 does
// not exist either, but the arity must be reported first.
TEST_CASE("concat with no values is refused for its arity") {
  ComputeGraph g;
  const ComputeGraph before = g;
  CHECK(graph::to_string(g.concat(std::span<const ValueId>{}, 0).error()) ==
        graph::testing::refused("wrong input arity"));
  CHECK(g == before);
}

namespace {

// A front door called the same way on a graph and on a repeat's body.
struct BothBuilders {
  std::function<Result<ValueId>(ComputeGraph&, V)> graph;
  std::function<Result<ValueId>(graph::RegionBuilder&, V)> body;
};

// Copies one callable into both function types. It must therefore accept either builder, which the
// tests arrange with a generic lambda taking auto&; a lambda written for ComputeGraph alone would
// not compile.
template <class Call>
BothBuilders on_both(Call call) {
  return {call, call};
}

}  // namespace

TEST_CASE("an op outside its enumeration is refused by both builders, after the shape checks") {
  struct Case {
    std::string name;
    std::vector<TensorShape> inputs;
    BothBuilders door;
    std::string expected;  // empty: accepted
  };
  const std::string binary_op = refused("Binary op is not a known BinaryOp");
  const std::string unary_op = refused("Unary op is not a known UnaryOp");
  const std::string reduce_op = refused("Reduce op is not a known ReduceOp");
  const std::string compare_op = refused("Compare op is not a known CompareOp");
  const std::string logical_op = refused("Logical op is not a known LogicalOp");
  // These makers capture the op by value, since the callable they return is run after the maker's
  // own parameter is gone.
  const auto compare_by = [](graph::CompareOp op) {
    return on_both([op](auto& b, V v) { return b.compare(op, v[0], v[1]); });
  };
  const auto logical_by = [](graph::LogicalOp op) {
    return on_both([op](auto& b, V v) { return b.logical(op, v[0], v[1]); });
  };
  const auto binary = [](BinaryOp op) {
    return on_both([op](auto& b, V v) { return b.binary(op, v[0], v[1]); });
  };
  const auto unary = [](UnaryOp op) {
    return on_both([op](auto& b, V v) { return b.unary(op, v[0]); });
  };
  // The axis list is captured by value along with the op, so each row keeps its own axes until the
  // loop calls it.
  const auto reduce_over = [](ReduceOp op, graph::AxisList axes) {
    return on_both([op, axes](auto& b, V v) { return b.reduce(v[0], ReduceOptions{op, axes}); });
  };
  // Each function family but logical also has a row with a known op, which must be accepted;
  // without it, a builder that refused everything would pass. Logical has none because its inputs
  // here are f32.
  const std::vector<Case> cases = {
      {"binary", {{2, 3}, {3}}, binary(BinaryOp(200)), binary_op},
      {"binary", {{2, 3}, {3}}, binary(BinaryOp(6)), binary_op},
      {"binary", {{2, 3}, {3}}, binary(BinaryOp::Power), ""},
      // The shapes are checked first.
      {"binary",
       {{2}, {3}},
       binary(BinaryOp(200)),
       refused("dimensions 2 and 3 cannot be broadcast")},
      {"unary", {{2, 3}}, unary(UnaryOp(201)), unary_op},
      {"unary", {{}}, unary(UnaryOp(25)), unary_op},
      {"unary", {{}}, unary(UnaryOp::Erf), ""},
      {"reduce", {{2, 3}}, reduce_over(ReduceOp(77), {1}), reduce_op},
      {"reduce", {{2, 3}}, reduce_over(ReduceOp(9), {1, 0}), reduce_op},
      {"reduce", {{2, 3}}, reduce_over(ReduceOp::Min, {1}), ""},
      {"reduce",
       {{2, 3}},
       reduce_over(ReduceOp(77), {2}),
       refused("Reduce axes must be one or more distinct input axes")},
      {"compare", {{2, 3}, {3}}, compare_by(graph::CompareOp(6)), compare_op},
      {"compare", {{2, 3}, {3}}, compare_by(graph::CompareOp::GreaterEqual), ""},
      {"compare",
       {{2}, {3}},
       compare_by(graph::CompareOp(6)),
       refused("dimensions 2 and 3 cannot be broadcast")},
      // Checked before the types, which are wrong too: logical takes bool.
      {"logical", {{2, 3}, {3}}, logical_by(graph::LogicalOp(3)), logical_op},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    CAPTURE(c.expected);

    // On a graph.
    Fixture f(c.inputs);
    const ComputeGraph before = f.graph;
    const Result<ValueId> result = c.door.graph(f.graph, f.values);
    CHECK(result.has_value() == c.expected.empty());
    if (!result) {
      CHECK(graph::to_string(result.error()) == c.expected);
      CHECK(f.graph == before);
    }

    // In a repeat's body, whose arguments are the same values: the body
    // stays as it was, and passing its refusal on refuses the repeat.
    const std::vector<ValueId> invariant(f.values.begin() + 1, f.values.end());
    const auto repeated =
        f.graph.repeat({.count = 1, .carried = {f.values[0]}, .invariant = invariant},
                       [&](graph::RegionBuilder& body) -> Result<std::vector<ValueId>> {
                         // Read before the call, so that a refusal inside the body can be shown to
                         // use up no value number.
                         const std::uint32_t next_value = body.next_value();
                         const Result<ValueId> inner = c.door.body(body, body.arguments());
                         if (!inner) {
                           CHECK(body.operations().empty());
                           CHECK(body.next_value() == next_value);
                           return std::unexpected(inner.error());
                         }
                         CHECK(body.operations().size() == 1);
                         // Yields the carried argument unchanged, not the op's result, so it still
                         // matches what was carried in: reducing {2, 3} over axis 1 would give a
                         // different shape.
                         return std::vector{body.arguments()[0]};
                       });
    CHECK(repeated.has_value() == c.expected.empty());
    if (!repeated) {
      CHECK(graph::to_string(repeated.error()) == c.expected);
      // The copy predates both attempts, so equality here shows that neither the direct call nor
      // the refused repeat, body included, left a trace in the graph.
      CHECK(f.graph == before);
    }
  }
}
