// Appends that find their room made allocate nothing: after reserve, an
// accepted append of any operation kind with short shapes and short option
// lists (a rank, a permutation, a target shape or reduced axes of a few
// entries; up to three inputs) keeps everything inline or in the room made.
// A repeat is the exception: its body is a graph of its own. So is a full or
// an iota of more axes than its payload keeps inline (op/constant.hpp,
// op/iota.hpp), whose extents are allocated before the append, and a
// convolution (transposed or not) or a pool, whose per-axis lists are kept
// in a box (OpKind::boxed) that the append allocates, once, before its
// first change, and a batch_norm, whose five inputs are more than a record
// keeps inline: their list is allocated, once, as a concat's of four or
// more values is.

#include <doctest/doctest.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "allocation/failing_allocator.hpp"
#include "graph/graph.hpp"

namespace {

using graph::ComputeGraph;
using graph::Result;
using graph::TensorShape;
using graph::ValueId;
using V = std::span<const ValueId>;

// A repeat body that yields its first argument unchanged.
graph::Result<std::vector<ValueId>> pass_through(graph::RegionBuilder& body) {
  // The index is not checked, so a repeat that uses this body must carry at least one value. Both
  // repeats in the last test do, with {x} and {deep}.
  return std::vector<ValueId>{body.arguments()[0]};
}

}  // namespace

// Each row gets a graph of its own, and the counter is read on both sides of one append. The
// expected count is zero, so no allocations_counted guard is needed: where another operator new is
// in place the counter stands still and the check holds trivially.
TEST_CASE("after reserve, an accepted append of every kind allocates nothing") {
  // One append to measure. append receives the ids of the host inputs in the order of inputs;
  // types is matched to inputs by position and may be shorter or empty.
  struct Case {
    std::string name;
    std::vector<TensorShape> inputs;
    std::function<Result<ValueId>(ComputeGraph&, V)> append;
    std::vector<graph::ElementType> types{};  // f32 where none is given
  };
  // Both norm rows capture this by reference, so it has to outlive the table. With axis 1, an
  // input of {2, 3, 4} is normalized over its last two axes, which is why the other inputs of
  // those rows are {3, 4}.
  const graph::NormOptions norm{.axis = 1, .epsilon = 1e-5F};
  const std::vector<Case> cases = {
      {"view", {{2, 3, 4}}, [](ComputeGraph& g, V v) { return g.view(v[0], {6, 4}); }},
      {"view of a span",
       {{2, 3, 4}},
       [](ComputeGraph& g, V v) {
         const std::uint32_t target[] = {4, 3, 2};
         return g.view(v[0], target);
       }},
      {"gemm", {{8, 4, 16}, {16, 32}}, [](ComputeGraph& g, V v) { return g.gemm(v[0], v[1]); }},
      {"gemm_with_options",
       {{8, 16, 4}, {32, 16}},
       [](ComputeGraph& g, V v) { return g.gemm_with_options(v[0], v[1], {true, true}); }},
      {"flash_attention",
       {{2, 4, 16, 8}, {2, 4, 32, 8}, {2, 4, 32, 5}},
       [](ComputeGraph& g, V v) { return g.flash_attention(v[0], v[1], v[2]); }},
      {"flash_attention_with_options",
       {{1, 16, 8}, {4, 32, 8}, {32, 5}},
       [](ComputeGraph& g, V v) {
         return g.flash_attention_with_options(
             v[0], v[1], v[2], {.causal = true, .scale = graph::AttentionScale::value(0.5F)});
       }},
      {"flash_attention_with_options, grouped heads and a window",
       {{2, 32, 16, 8}, {2, 8, 32, 8}, {2, 8, 32, 5}},
       [](ComputeGraph& g, V v) {
         // 32 query heads over 8 key and value heads is a whole multiple, 4 to 1, as grouped heads
         // require. The window of 4096 is wider than the 32 key rows and is accepted all the same.
         return g.flash_attention_with_options(v[0], v[1], v[2],
                                               {.grouped_heads = true, .window = 4096});
       }},
      {"gelu", {{2, 3}}, [](ComputeGraph& g, V v) { return g.gelu(v[0]); }},
      {"add", {{2, 1, 4}, {3, 1}}, [](ComputeGraph& g, V v) { return g.add(v[0], v[1]); }},
      {"permute",
       {{2, 3, 4, 5, 6, 7}},
       [](ComputeGraph& g, V v) { return g.permute(v[0], {5, 4, 3, 2, 1, 0}); }},
      {"binary",
       {{2, 3}, {3}},
       [](ComputeGraph& g, V v) { return g.binary(graph::BinaryOp::Power, v[0], v[1]); }},
      {"sub", {{2, 3}, {3}}, [](ComputeGraph& g, V v) { return g.sub(v[0], v[1]); }},
      {"mul", {{2, 3}, {3}}, [](ComputeGraph& g, V v) { return g.mul(v[0], v[1]); }},
      {"div", {{2, 3}, {3}}, [](ComputeGraph& g, V v) { return g.div(v[0], v[1]); }},
      {"unary", {{2, 3}}, [](ComputeGraph& g, V v) { return g.unary(graph::UnaryOp::Tanh, v[0]); }},
      {"softmax", {{2, 3}}, [](ComputeGraph& g, V v) { return g.softmax(v[0], 1); }},
      {"layer_norm",
       {{2, 3, 4}, {3, 4}, {3, 4}},
       [&](ComputeGraph& g, V v) { return g.layer_norm(v[0], v[1], v[2], norm); }},
      {"rms_norm",
       {{2, 3, 4}, {3, 4}},
       [&](ComputeGraph& g, V v) { return g.rms_norm(v[0], v[1], norm); }},
      {"reduce of one axis",
       {{2, 3, 4}},
       [](ComputeGraph& g, V v) { return g.reduce(v[0], {graph::ReduceOp::Mean, {1}, false}); }},
      {"reduce of four axes",
       {{2, 3, 4, 5, 6}},
       [](ComputeGraph& g, V v) {
         return g.reduce(v[0], {graph::ReduceOp::Sum, {4, 0, 2, 1}, true});
       }},
      {"slice",
       {{4, 10}},
       [](ComputeGraph& g, V v) {
         // Takes indices 1, 4 and 7 of the ten, so the axis shrinks to 3.
         return g.slice(v[0], {.axis = 1, .start = 1, .stop = 8, .step = 3});
       }},
      {"concat of one", {{2, 3}}, [](ComputeGraph& g, V v) { return g.concat(v, 1); }},
      {"concat of two", {{2, 3}, {2, 5}}, [](ComputeGraph& g, V v) { return g.concat(v, 1); }},
      {"concat of three",
       {{2, 3}, {2, 5}, {2, 1}},
       [](ComputeGraph& g, V v) { return g.concat(v, 1); }},
      {"concat of a braced list",
       {{2, 3}, {4, 3}, {1, 3}},
       [](ComputeGraph& g, V v) { return g.concat({v[0], v[1], v[2]}, 0); }},
      {"gather",
       {{50, 8}, {2, 3}},
       [](ComputeGraph& g, V v) { return g.gather(v[0], v[1], 0); },
       {graph::ElementType::F32, graph::ElementType::I64}},
      {"scatter_add",
       {{4, 10}, {4, 3}, {4, 3}},
       [](ComputeGraph& g, V v) { return g.scatter_add(v[0], v[1], v[2], 1); },
       {graph::ElementType::F32, graph::ElementType::I64, graph::ElementType::F32}},
      {"index_add",
       {{10, 4}, {3}, {3, 4}},
       [](ComputeGraph& g, V v) { return g.index_add(v[0], v[1], v[2], 0); },
       {graph::ElementType::F32, graph::ElementType::I64, graph::ElementType::F32}},
      {"gather_elements",
       {{4, 10}, {4, 3}},
       [](ComputeGraph& g, V v) { return g.gather_elements(v[0], v[1], 1); },
       {graph::ElementType::F32, graph::ElementType::I64}},
      {"expand", {{3, 1}}, [](ComputeGraph& g, V v) { return g.expand(v[0], {2, 3, 4}); }},
      {"expand of a span",
       {{3, 1}},
       [](ComputeGraph& g, V v) {
         const std::uint32_t target[] = {5, 2, 3, 4};
         return g.expand(v[0], target);
       }},
      {"cast", {{2, 3}}, [](ComputeGraph& g, V v) { return g.cast(v[0], graph::ElementType::I8); }},
      {"compare",
       {{2, 1, 4}, {3, 1}},
       [](ComputeGraph& g, V v) { return g.compare(graph::CompareOp::Less, v[0], v[1]); }},
      {"logical",
       {{2, 3}, {3}},
       [](ComputeGraph& g, V v) { return g.logical(graph::LogicalOp::Or, v[0], v[1]); },
       {graph::ElementType::Bool, graph::ElementType::Bool}},
      {"where",
       {{4, 1}, {3}, {4, 3}},
       [](ComputeGraph& g, V v) { return g.where(v[0], v[1], v[2]); },
       {graph::ElementType::Bool}},
      {"constant",
       {},
       [](ComputeGraph& g, V /*none*/) { return g.constant(-2.5, graph::ElementType::BF16); }},
      {"full of four axes",
       {},
       [](ComputeGraph& g, V /*none*/) {
         return g.full({1, 1, 8, 8}, 0, graph::ElementType::Bool);
       }},
      {"iota of five axes",
       {},
       [](ComputeGraph& g, V /*none*/) {
         return g.iota({2, 3, 4, 5, 6}, 4, graph::ElementType::I64);
       }},
      {"unary_with_options",
       {{2, 3}},
       [](ComputeGraph& g, V v) {
         return g.unary_with_options(v[0], {graph::UnaryOp::LeakyRelu, 0.2F});
       }},
      {"clamp",
       {{2, 3, 4}, {4}, {1, 1}},
       [](ComputeGraph& g, V v) { return g.clamp(v[0], v[1], v[2]); }},
      {"cumulative",
       {{2, 3}},
       [](ComputeGraph& g, V v) {
         return g.cumulative(v[0], {.axis = 1, .exclusive = true, .reverse = true});
       }},
      {"one_hot",
       {{2, 3}},
       [](ComputeGraph& g, V v) { return g.one_hot(v[0], 10, 1, graph::ElementType::F16); },
       {graph::ElementType::I32}},
      {"tile of six axes",
       {{2, 3, 1, 1, 4, 5}},
       [](ComputeGraph& g, V v) { return g.tile(v[0], {1, 2, 3, 4, 1, 1}); }},
      // A pad keeps its before and after widths inline up to rank 3; a pad
      // of a higher rank allocates its widths (the one kind that does).
      {"pad of three axes",
       {{2, 3, 4}},
       [](ComputeGraph& g, V v) {
         // The result is {5, 4, 7}: 0 + 2 + 3, 1 + 3 + 0 and 2 + 4 + 1. Edge mode repeats border
         // values, so this pad has no fill value input, unlike the next row.
         return g.pad(v[0],
                      {.before = {0, 1, 2}, .after = {3, 0, 1}, .mode = graph::PadMode::Edge});
       }},
      {"pad with a fill value",
       {{2, 3}, {}},
       [](ComputeGraph& g, V v) { return g.pad(v[0], v[1], {.before = {1, 1}, .after = {1, 1}}); }},
      {"resize of four axes",
       {{1, 3, 8, 8}},
       [](ComputeGraph& g, V v) { return g.resize(v[0], {1, 3, 16, 16}); }},
      {"arg_reduce",
       {{2, 3, 4, 5, 6, 7}},
       [](ComputeGraph& g, V v) {
         return g.arg_reduce(graph::ArgOp::Min, v[0], {.axis = 3, .keep_dims = false});
       }},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    // A new graph per row, so spare room left by one append cannot hide an allocation made by
    // another.
    ComputeGraph g;
    std::vector<ValueId> inputs;
    for (std::size_t i = 0; i < c.inputs.size(); ++i) {
      // The where row lists only Bool, so input 0 is Bool and inputs 1 and 2 fall back to F32.
      const auto type = i < c.types.size() ? c.types[i] : graph::ElementType::F32;
      inputs.push_back(*g.host_input("x", c.inputs[i].dimensions, type));
    }
    // Room is made after the inputs are in, so that they cannot use it up, and before the counter
    // is read, so that its own allocations are not counted.
    g.reserve(1, 1);
    // This counter only grows, so a temporary that is allocated and freed inside the append is
    // caught too; live_allocations would miss it.
    const std::uint64_t before = graph::testing::allocations_made();
    const Result<ValueId> result = c.append(g, inputs);
    // The difference is stored before any doctest macro runs, since a macro may allocate for its
    // own use.
    const std::uint64_t made = graph::testing::allocations_made() - before;
    // A refused append could also leave the count at zero, so the count means something only once
    // the append is known to be accepted.
    REQUIRE(result.has_value());
    CHECK(made == 0);
  }
}

// The two appends are counted one after the other on the same graph, each with its own reserve and
// its own starting count.
TEST_CASE("after reserve, top_k and a split into two allocate nothing") {
  // The split is expected to allocate exactly once, so without a working counter the test would
  // fail through no doing of the graph.
  if (!graph::testing::allocations_counted()) {
    MESSAGE("allocations are not counted here (another operator new is in place)");
    return;
  }
  ComputeGraph g;
  const ValueId x = *g.host_input("x", {4, 6});
  g.reserve(1, 2);
  std::uint64_t before = graph::testing::allocations_made();
  // The call sits inside REQUIRE here, within the counted stretch, so the check also relies on a
  // passing REQUIRE allocating nothing.
  REQUIRE(g.top_k(x, {.axis = 1, .k = 2}));
  CHECK(graph::testing::allocations_made() == before);
  g.reserve(2, 4);
  before = graph::testing::allocations_made();
  // The sizes 2 and 4 add up to the 6 entries of axis 1.
  REQUIRE(g.split(x, 1, {2, 4}).has_value());
  // The one allocation is the list of results that split returns.
  CHECK(graph::testing::allocations_made() == before + 1);
}

// Forms 0 and 1 are a convolution without and with a bias, 2 and 3 a transposed one without and
// with a bias, and 4 is a max pool. The count must be exactly one, so a box that is no longer
// allocated fails the check just as an extra allocation does.
TEST_CASE("after reserve, an accepted convolution or pool allocates its options' box and no more") {
  if (!graph::testing::allocations_counted()) {
    MESSAGE("allocations are not counted here (another operator new is in place)");
    return;
  }
  for (const int form : {0, 1, 2, 3, 4}) {
    CAPTURE(form);
    ComputeGraph g;
    const ValueId x = *g.host_input("x", {1, 4, 9, 9});
    // [C_out, C_in / groups, ...] for a convolution, [C_in, C_out / groups,
    // ...] for a transposed one: 8 output channels either way.
    const TensorShape weights = form < 2 ? TensorShape{8, 2, 3, 3} : TensorShape{4, 4, 3, 3};
    // With 4 input channels, 8 output channels and 2 groups, the second extent is 4 / 2 = 2 for a
    // convolution and 8 / 2 = 4 for a transposed one. The pool of form 4 gets the transposed shape
    // here but uses neither w nor b.
    const ValueId w = *g.parameter("w", weights.dimensions);
    const ValueId b = *g.parameter("b", {8});
    g.reserve(1, 1);
    // These options and the transposed ones are built before the counter is read, so building them
    // is not measured. The pool's options are written in the call itself and do fall inside the
    // count.
    const graph::ConvolutionOptions options{
        .stride = {2, 2}, .padding_before = {1, 1}, .padding_after = {1, 1}, .groups = 2};
    const graph::TransposedConvolutionOptions transposed{
        .stride = {2, 2}, .output_padding = {1, 1}, .groups = 2};
    const std::uint64_t before = graph::testing::allocations_made();
    // A lambda called on the spot lets the switch return straight into a const result. Form 3
    // lands in default, so every path returns.
    const Result<ValueId> result = [&] {
      switch (form) {
        case 0: return g.convolution(x, w, options);
        case 1: return g.convolution(x, w, b, options);
        case 2: return g.transposed_convolution(x, w, transposed);
        case 4: return g.pool(graph::PoolOp::Max, x, {.window = {3, 3}, .stride = {2, 2}});
        default: return g.transposed_convolution(x, w, b, transposed);
      }
    }();
    const std::uint64_t made = graph::testing::allocations_made() - before;
    REQUIRE(result.has_value());
    CHECK(made == 1);
  }
}

// batch_norm takes x and four more inputs, group_norm x and two. The same c serves for all the
// others, since its 8 entries match axis 1 of x.
TEST_CASE("after reserve, batch_norm allocates its input list and group_norm nothing") {
  if (!graph::testing::allocations_counted()) {
    MESSAGE("allocations are not counted here (another operator new is in place)");
    return;
  }
  ComputeGraph g;
  const ValueId x = *g.host_input("x", {2, 8, 4, 4});
  const ValueId c = *g.parameter("c", {8});
  g.reserve(2, 2);
  std::uint64_t before = graph::testing::allocations_made();
  REQUIRE(g.batch_norm(x, c, c, c, c, 1e-5F));
  CHECK(graph::testing::allocations_made() - before == 1);
  // Starts a new count, so the list allocated by batch_norm is not charged to group_norm.
  before = graph::testing::allocations_made();
  REQUIRE(g.group_norm(x, c, c, {.groups = 4, .epsilon = 1e-5F}));
  CHECK(graph::testing::allocations_made() - before == 0);
}

// The number of live allocations must be the same before a graph is built and after it and its
// copies are gone. No allocations_counted guard is needed, since a counter that stands still also
// compares equal.
TEST_CASE("a graph frees every operation that owns memory, among operations that own none") {
  // A graph whose operations own no memory is taken down without running
  // their destructors; one operation whose lists or payload are on the heap
  // must make every destructor run, in the graph and in its copies, and so
  // must the operations left after a refused repeat removed what its body
  // wrongly appended to the graph.
  struct Case {
    std::string name;
    std::function<void(ComputeGraph&, ValueId)> append;
  };
  const std::vector<Case> cases{
      {"view to rank 8",
       [](ComputeGraph& g, ValueId x) { REQUIRE(g.view(x, {1, 1, 1, 1, 1, 1, 2, 3})); }},
      {"permute of rank 8",
       [](ComputeGraph& g, ValueId x) {
         const ValueId deep = *g.view(x, {1, 1, 1, 1, 1, 1, 2, 3});
         REQUIRE(g.permute(deep, {7, 6, 5, 4, 3, 2, 1, 0}));
       }},
      {"expand to rank 9",
       [](ComputeGraph& g, ValueId x) { REQUIRE(g.expand(x, {4, 1, 1, 1, 1, 1, 1, 2, 3})); }},
      {"reduce over five axes",
       [](ComputeGraph& g, ValueId x) {
         const ValueId deep = *g.view(x, {1, 1, 1, 2, 3});
         REQUIRE(g.reduce(deep, {graph::ReduceOp::Sum, {0, 1, 2, 3, 4}, false}));
       }},
      {"concat of five", [](ComputeGraph& g, ValueId x) { REQUIRE(g.concat({x, x, x, x, x}, 0)); }},
      {"flash attention with a bias and a mask, five inputs",
       [](ComputeGraph& g, ValueId x) {
         // With x of {2, 3} as query, key and value the scores are {2, 2}, so a bias of {2} and a
         // mask of {2, 2} both broadcast to them.
         const ValueId bias = *g.host_input("bias", {2});
         const ValueId mask = *g.host_input("mask", {2, 2}, graph::ElementType::Bool);
         REQUIRE(g.flash_attention_with_options(x, x, x, {.bias = bias, .mask = mask}));
       }},
      {"split into six",
       [](ComputeGraph& g, ValueId x) { REQUIRE(g.split(x, 1, {1, 1, 1, 0, 0, 0})); }},
      {"batch_norm",
       [](ComputeGraph& g, ValueId x) {
         const ValueId c = *g.parameter("c", {3});
         REQUIRE(g.batch_norm(x, c, c, c, c, 1e-5F));
       }},
      {"convolution",
       [](ComputeGraph& g, ValueId x) {
         // The view adds a spatial axis of extent 1. The kernel is 2 wide, so it fits only with
         // the one entry of padding in front: 1 + 1 = 2.
         const ValueId wide = *g.view(x, {2, 3, 1});
         const ValueId w = *g.parameter("w", {1, 3, 2});
         REQUIRE(g.convolution(wide, w, {.padding_before = {1}}));
       }},
      {"repeat",
       [](ComputeGraph& g, ValueId x) { REQUIRE(g.repeat({1, {x}, {}, {}}, pass_through)); }},
      {"view to rank 8, then a refused repeat whose body appended to the graph",
       [](ComputeGraph& g, ValueId x) {
         const ValueId deep = *g.view(x, {1, 1, 1, 1, 1, 1, 2, 3});
         // The body appends to g, captured by reference, instead of to body. That is what gets the
         // repeat refused, since pass_through alone is accepted in the row above.
         REQUIRE_FALSE(g.repeat({1, {deep}, {}, {}}, [&](graph::RegionBuilder& body) {
           (void)g.gelu(deep);
           return pass_through(body);
         }));
       }},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    // Read inside the loop, after CAPTURE, so that only what the inner block allocates and keeps
    // can change the count.
    const std::int64_t live_before = graph::testing::live_allocations();
    {
      ComputeGraph g;
      g.reserve(16, 16);
      const ValueId x = *g.host_input("x", {2, 3});
      // Operations that own nothing are placed on both sides of the one under test, here and after
      // append, so freeing cannot depend on it being first or last.
      const ValueId y = *g.gelu(x);
      c.append(g, y);
      REQUIRE(g.gelu(y));
      const ComputeGraph copy = g;
      const ComputeGraph moved = ComputeGraph(copy);
      CHECK(moved == g);
    }
    // A higher count means memory was left behind, a lower one that something was freed more than
    // once.
    CHECK(graph::testing::live_allocations() == live_before);
  }
}
