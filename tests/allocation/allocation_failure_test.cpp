// Every public call, with std::bad_alloc thrown at each of its allocations
// in turn: the 1st, the 2nd, ... until the call runs through without
// reaching the failure. After each failed call the graph must equal its
// copy from before the call, nothing may leak, and the same call must then
// succeed exactly as it does when no allocation fails. A call whose failure
// was swallowed must still give the full result.
//
// The calls are a table: a new call is one line in it.

#include <doctest/doctest.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <ios>
#include <new>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "allocation/failing_allocator.hpp"
#include "graph/graph.hpp"

namespace {

using graph::ComputeGraph;
using graph::TensorShape;
using graph::ValueId;
using graph::testing::PauseFailures;

// One call under test: the state it starts from, and the call itself, which
// returns a rendering of its outcome to compare with the undisturbed run.
template <class State>
struct Call {
  // The name is a view, so a table entry must name text that outlives it; the string literals used
  // below do.
  std::string_view name;
  // Called afresh for each run, since a run may change its state. It must build an equal state
  // every time, because the states of separate runs are compared with each other.
  std::function<State()> start;
  // Allocations made in here are the ones that get failed, those of the test's own lines included,
  // unless a PauseFailures is in scope.
  std::function<std::string(State&)> run;
};

// The outcome of a front door or an input call, rendered with failures
// paused: the rendering is the test's, not the call's.
std::string outcome(const graph::Result<void>& result) {
  // Without the pause, a string built here could be the allocation that throws, and the loop would
  // count it as one more failure point of the call.
  const PauseFailures pause;
  return result ? std::string("done") : graph::to_string(result.error());
}

// Success and refusal both become text, so a call that is meant to be refused is tested like one
// that succeeds: the refusal itself must come out the same after a failed allocation.
std::string outcome(const graph::Result<graph::ValueSequenceId>& result) {
  const PauseFailures pause;
  return result ? graph::to_string(*result) : graph::to_string(result.error());
}

// The ids are joined in order with nothing between them, so a missing, extra or reordered result
// changes the text.
std::string outcome(const graph::Result<std::vector<ValueId>>& result) {
  const PauseFailures pause;
  std::string text;
  if (!result) {
    return graph::to_string(result.error());
  }
  for (const ValueId value : *result) {
    text += graph::to_string(value);
  }
  return text;
}

std::string outcome(const graph::Result<ValueId>& result) {
  const PauseFailures pause;
  return result ? graph::to_string(*result) : graph::to_string(result.error());
}

// Both lists are rendered, so a result that is right in its values but wrong in its indices still
// differs from the expected text.
std::string outcome(const graph::Result<graph::TopKResults>& result) {
  const PauseFailures pause;
  return result ? graph::to_string(result->values) + graph::to_string(result->indices)
                : graph::to_string(result.error());
}

// Runs `call` failing at its 1st, 2nd, ... allocation, and checks each run.
template <class State>
void fail_each_allocation_unguarded(const Call<State>& call) {
  // The reference run comes first, while no failure is armed: it records the text and the final
  // state that every later run is measured against.
  std::string expected;
  // Only a first value, replaced by the move below. Taking it from start() means State needs no
  // default constructor.
  State expected_after = call.start();
  {
    State state = call.start();
    expected = call.run(state);
    expected_after = std::move(state);
  }
  // There is no upper bound: the loop ends when a run finishes without reaching its failure. A
  // call that makes three allocations is run four times, with numbers 1, 2 and 3 hit and number 4
  // not.
  for (std::uint64_t number = 1;; ++number) {
    CAPTURE(number);
    // Counted before the block creates its state, and compared after the block has destroyed it,
    // so the two counts differ only by what a run left behind.
    const std::int64_t live_before = graph::testing::live_allocations();
    bool threw = false;
    bool hit = false;
    // Starts as true because a run that does not throw has nothing to prove here: it is allowed to
    // change the state.
    bool unchanged = true;
    bool same_outcome = false;
    {
      State state = call.start();
      // Both the state and its copy are made before the failure is armed, so their allocations do
      // not shift the numbering of the call's own.
      const State before = state;
      std::string result;
      // Counting starts here, with 1 meaning the next allocation. Nothing that allocates for the
      // test's sake may stand between this line and stop_failing, or it would be failed in the
      // call's place.
      graph::testing::fail_allocation(number);
      try {
        result = call.run(state);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      // Disarm before comparing or calling again, since both may allocate. The return value tells
      // whether the armed allocation was reached, which also decides whether the loop goes on.
      hit = graph::testing::stop_failing();
      if (threw) {
        // Compared before the second attempt, because that attempt changes the state when it
        // succeeds.
        unchanged = state == before;
        // Still usable: the same call now gives what it always gives.
        result = call.run(state);
      }
      // One comparison serves three cases: the repeat after a throw, a run that swallowed its
      // failure, and the last run, which no failure touched. The state is compared as well as the
      // text, so a call that reports success but records something else is caught.
      same_outcome = result == expected && state == expected_after;
    }
    // The flags carry the verdicts out of the block, so the state, its copy and the result text
    // are already destroyed when the live allocations are counted.
    CHECK(unchanged);
    CHECK(same_outcome);
    CHECK(graph::testing::live_allocations() == live_before);
    // A std::bad_alloc is accepted only if the armed failure was reached. The reverse, reached but
    // not thrown, is allowed: the call handled the failure, and same_outcome has checked its
    // result.
    CHECK((hit || !threw));
    if (!hit) {
      return;
    }
  }
}

// fail_each_allocation_unguarded, with any other exception reported as a
// failure of this call alone, so that the calls after it still run.
template <class State>
void fail_each_allocation(const Call<State>& call) {
  // The table runs inside a single test case, so a failed check needs the entry's name to show
  // which call it belongs to.
  CAPTURE(call.name);
  try {
    fail_each_allocation_unguarded(call);
  } catch (const std::exception& error) {
    // The exception may have left between arming and disarming, which would leave a failure
    // waiting for the next call. It must be disarmed before the message below is built, since that
    // allocates too.
    graph::testing::stop_failing();
    // FAIL_CHECK records the failure and returns, where FAIL would end the test case and skip the
    // rest of the table.
    FAIL_CHECK("threw " << std::string(error.what()));
  }
}

// Inputs of low and high rank, long names, and operations whose records
// and results hold shapes beyond the inline rank.
ComputeGraph start_graph() {
  // The trailing numbers are the value ids, handed out in order of creation. The call table names
  // its operands by these literal ids, so inserting or reordering a line here silently gives many
  // entries other operands.
  ComputeGraph g;
  const ValueId x = *g.host_input("x", {2, 3, 4});                                // 0
  REQUIRE(g.parameter("a parameter name too long to be stored inline", {4, 5}));  // 1
  const ValueId deep = *g.host_input("deep", {1, 2, 1, 2, 1, 2, 1, 2});           // 2
  REQUIRE(g.parameter("m", {2, 3}));                                              // 3
  const ValueId wide = *g.view(deep, {2, 2, 2, 2, 1, 1, 1, 1, 1});                // 4
  const ValueId gelu = *g.gelu(wide);                                             // 5
  REQUIRE(g.view(gelu, {16, 1, 1, 1, 1, 1, 1, 1}));                               // 6
  REQUIRE(g.host_input("q", {1, 1, 1, 1, 2, 8, 4}));                              // 7
  REQUIRE(g.host_input("k", {1, 1, 1, 1, 2, 16, 4}));                             // 8
  REQUIRE(g.host_input("v", {1, 1, 1, 1, 1, 16, 6}));                             // 9
  REQUIRE(g.gelu(x));                                                             // 10
  REQUIRE(g.host_input("mask", {1}, graph::ElementType::Bool));                   // 11
  return g;
}

// The start graph with the operands of the windowed kinds: x [1, 4, 5, 5]
// (11), weights [6, 2, 3, 3] (12), a bias [6] (13), a convolution of them
// (14), whose boxed kind copies and renderings must copy too, and [4] (15)
// for the channel normalizations.
ComputeGraph start_windowed_graph() {
  ComputeGraph g = start_graph();
  const ValueId x = *g.host_input("x", {1, 4, 5, 5});
  const ValueId w = *g.parameter("w", {6, 2, 3, 3});
  REQUIRE(g.parameter("b", {6}));
  REQUIRE(g.convolution(x, w, {.stride = {2, 2}, .groups = 2}));
  REQUIRE(g.parameter("c", {4}));
  return g;
}

// The start graph with its operations named, one name beyond inline and
// one renamed until most of the names' bytes are unused: the next rename
// rebuilds them.
ComputeGraph start_named_graph() {
  ComputeGraph g = start_graph();
  // Operation ids count operations only, not inputs or parameters: 0 is the view that makes value
  // 4, 1 the gelu of it, 2 the view that makes value 6, and 3 the gelu that makes value 10.
  // Operation 3 stays unnamed, so that the table can give it its first name.
  REQUIRE(g.name_operation(graph::OperationId{0}, "/encoder/layer.0/attention/View"));
  REQUIRE(g.name_operation(graph::OperationId{2}, "v"));
  for (int i = 0; i < 4; ++i) {
    REQUIRE(g.name_operation(graph::OperationId{1}, "a renamed operation, over and over"));
  }
  return g;
}

// A larger graph, to assign over the start graph.
ComputeGraph other_graph() {
  // Ends with 33 values: the 12 of the start graph, 20 views and one input. Each view moves the 16
  // elements of value 6 from the first axis to the last, so the element count is kept.
  ComputeGraph g = start_graph();
  for (int i = 0; i < 20; ++i) {
    REQUIRE(g.view(ValueId{6}, {1, 1, 1, 1, 1, 1, 1, 16}));
  }
  REQUIRE(g.host_input("a late input with a name longer than inline", {1, 2, 3, 4, 5, 6, 7}));
  return g;
}

// Gives text because a call's run must return a string. Unless the caller pauses failures,
// allocations made by the comparison count as part of the call.
std::string equality(const ComputeGraph& left, const ComputeGraph& right) {
  return left == right ? "equal" : "different";
}

// Passing this vector selects the span overloads, while a braced list in the call selects the list
// ones. It is built before any test runs, so it is never among the counted allocations.
const std::vector<std::uint32_t> rank_eight{1, 2, 3, 4, 5, 6, 7, 8};

// Every public call of ComputeGraph; one line each.
const std::vector<Call<ComputeGraph>>& graph_calls() {
  using G = ComputeGraph;
  // Built once, on the first use, which comes before any failure is armed. Each entry starts from
  // a state of its own, so the order of the entries does not matter.
  static const std::vector<Call<ComputeGraph>> calls = {
      {"host_input, rank 2", start_graph, [](G& g) { return outcome(g.host_input("h", {2, 3})); }},
      {"host_input, rank 8 span, long name", start_graph,
       [](G& g) { return outcome(g.host_input("a host input name beyond inline", rank_eight)); }},
      {"host_input, rank 7 list", start_graph,
       [](G& g) { return outcome(g.host_input("h7", {1, 2, 3, 4, 5, 6, 7})); }},
      {"host_input, empty name", start_graph, [](G& g) { return outcome(g.host_input("", {1})); }},
      {"parameter, rank 0", start_graph, [](G& g) { return outcome(g.parameter("p", {})); }},
      {"parameter, rank 8 span, long name", start_graph,
       [](G& g) { return outcome(g.parameter("a parameter name beyond inline", rank_eight)); }},
      {"parameter, rank 10 list, empty graph", [] { return G{}; },
       [](G& g) { return outcome(g.parameter("p", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1})); }},
      {"value_shape", start_graph,
       [](G& g) { return g.value_shape(ValueId{6}) != nullptr ? "found" : "missing"; }},
      {"view, rank 9 span", start_graph,
       [](G& g) {
         // This vector's own allocation is inside the call too, so one of the failures strikes
         // before the graph is touched at all.
         const std::vector<std::uint32_t> shape{4, 4, 1, 1, 1, 1, 1, 1, 1};
         return outcome(g.view(ValueId{6}, shape));
       }},
      {"view, list", start_graph, [](G& g) { return outcome(g.view(ValueId{0}, {24})); }},
      {"view, refused count", start_graph,
       [](G& g) { return outcome(g.view(ValueId{2}, {1, 2, 3, 4, 5, 6, 7, 8})); }},
      {"view, unknown value", start_graph, [](G& g) { return outcome(g.view(ValueId{99}, {1})); }},
      {"gemm, rank 8", start_graph, [](G& g) { return outcome(g.gemm(ValueId{2}, ValueId{3})); }},
      {"gemm_with_options, transposed", start_graph,
       [](G& g) {
         // Value 3 is [2, 3], so it multiplies itself only with the right side transposed: [2, 3]
         // by [3, 2].
         return outcome(g.gemm_with_options(ValueId{3}, ValueId{3}, {.transpose_right = true}));
       }},
      {"gemm, refused", start_graph, [](G& g) { return outcome(g.gemm(ValueId{2}, ValueId{2})); }},
      {"flash_attention, rank 7", start_graph,
       [](G& g) { return outcome(g.flash_attention(ValueId{7}, ValueId{8}, ValueId{9})); }},
      {"flash_attention_with_options, causal", start_graph,
       [](G& g) {
         return outcome(g.flash_attention_with_options(
             ValueId{7}, ValueId{8}, ValueId{9},
             {.causal = true, .scale = graph::AttentionScale::value(0.25F)}));
       }},
      {"flash_attention, refused", start_graph,
       [](G& g) { return outcome(g.flash_attention(ValueId{7}, ValueId{7}, ValueId{9})); }},
      {"flash_attention_with_options, rank 8, a bias and a mask: five inputs", start_graph,
       [](G& g) {
         // Query, key and value are three inputs; the bias and the mask make five. The same value
         // may serve in several roles, and value 6 has rank 8, so the shapes are long as well.
         return outcome(g.flash_attention_with_options(ValueId{6}, ValueId{6}, ValueId{6},
                                                       {.causal = true,
                                                        .grouped_heads = true,
                                                        .bias = ValueId{6},
                                                        .mask = ValueId{11},
                                                        .window = 2}));
       }},
      {"flash_attention_with_options, a mask that does not broadcast", start_graph,
       [](G& g) {
         // Eight queries against sixteen keys give a weight matrix of [8, 16], to which a mask of
         // [2, 3] cannot be broadcast.
         return outcome(g.flash_attention_with_options(ValueId{7}, ValueId{8}, ValueId{9},
                                                       {.mask = ValueId{3}}));
       }},
      {"gelu, rank 9", start_graph, [](G& g) { return outcome(g.gelu(ValueId{4})); }},
      {"add, rank 8 broadcast", start_graph,
       [](G& g) { return outcome(g.add(ValueId{2}, ValueId{6})); }},
      {"add, refused broadcast", start_graph,
       [](G& g) { return outcome(g.add(ValueId{0}, ValueId{2})); }},
      {"permute, rank 8", start_graph,
       [](G& g) { return outcome(g.permute(ValueId{2}, {7, 6, 5, 4, 3, 2, 1, 0})); }},
      {"mul, rank 8 broadcast", start_graph,
       [](G& g) { return outcome(g.mul(ValueId{2}, ValueId{6})); }},
      {"unary, rank 9", start_graph,
       [](G& g) { return outcome(g.unary(graph::UnaryOp::Exp, ValueId{4})); }},
      {"softmax, rank 9", start_graph, [](G& g) { return outcome(g.softmax(ValueId{4}, 8)); }},
      {"tile, rank 8", start_graph,
       [](G& g) { return outcome(g.tile(ValueId{2}, {1, 2, 1, 2, 1, 2, 1, 2})); }},
      {"pad, rank 8", start_graph,
       [](G& g) {
         // Each axis grows by exactly one, at its end for the even axes and at its start for the
         // odd ones: [1, 2, 1, 2, 1, 2, 1, 2] becomes [2, 3, 2, 3, 2, 3, 2, 3].
         return outcome(g.pad(ValueId{2}, {.before = {0, 1, 0, 1, 0, 1, 0, 1},
                                           .after = {1, 0, 1, 0, 1, 0, 1, 0},
                                           .mode = graph::PadMode::Edge}));
       }},
      {"resize, rank 8", start_graph,
       [](G& g) { return outcome(g.resize(ValueId{2}, {3, 2, 3, 2, 3, 2, 3, 2})); }},
      {"arg_reduce, rank 9", start_graph,
       [](G& g) { return outcome(g.arg_reduce(graph::ArgOp::Max, ValueId{4}, {.axis = 3})); }},
      {"layer_norm", start_graph,
       [](G& g) {
         // With the axis at 0 the whole shape is normalized, so the scale and the bias have the
         // shape of the input, and value 0 can stand for all three.
         return outcome(
             g.layer_norm(ValueId{0}, ValueId{0}, ValueId{0}, {.axis = 0, .epsilon = 1e-5F}));
       }},
      {"rms_norm, refused scale", start_graph,
       [](G& g) {
         // Normalizing [2, 3, 4] from axis 1 leaves [3, 4] for the scale, which the [4, 5] of
         // value 1 does not fit.
         return outcome(g.rms_norm(ValueId{0}, ValueId{1}, {.axis = 1, .epsilon = 1e-5F}));
       }},
      {"reduce, seven axes of rank 9", start_graph,
       [](G& g) {
         return outcome(g.reduce(
             ValueId{4},
             {.op = graph::ReduceOp::Sum, .axes = {0, 1, 2, 3, 4, 5, 6}, .keep_dims = true}));
       }},
      {"slice, rank 9", start_graph,
       [](G& g) {
         return outcome(g.slice(ValueId{4}, {.axis = 0, .start = 0, .stop = 2, .step = 1}));
       }},
      {"concat of five values", start_graph,
       [](G& g) {
         // Five operands of [2, 3, 4] joined on axis 0 make [10, 3, 4]. Repeating an operand is
         // deliberate use of the input list: each mention takes a place of its own.
         return outcome(
             g.concat({ValueId{0}, ValueId{10}, ValueId{0}, ValueId{10}, ValueId{0}}, 0));
       }},
      {"gather, rank 9 result", start_graph,
       [](G& g) { return outcome(g.gather(ValueId{1}, ValueId{2}, 0)); }},
      {"expand, rank 9", start_graph,
       [](G& g) { return outcome(g.expand(ValueId{6}, {3, 16, 1, 1, 1, 1, 1, 1, 1})); }},
      {"gather_elements, rank 9, refused indices type", start_graph,
       [](G& g) { return outcome(g.gather_elements(ValueId{4}, ValueId{4}, 0)); }},
      {"scatter_add, rank 9, refused indices type", start_graph,
       [](G& g) { return outcome(g.scatter_add(ValueId{4}, ValueId{4}, ValueId{4}, 0)); }},
      {"index_add, rank 9, refused index rank", start_graph,
       [](G& g) { return outcome(g.index_add(ValueId{4}, ValueId{4}, ValueId{4}, 0)); }},
      {"top_k, rank 9", start_graph,
       [](G& g) { return outcome(g.top_k(ValueId{4}, {.axis = 0, .k = 1})); }},
      {"top_k, refused", start_graph,
       [](G& g) { return outcome(g.top_k(ValueId{4}, {.axis = 9, .k = 1})); }},
      {"split into two, rank 9", start_graph,
       [](G& g) { return outcome(g.split(ValueId{4}, 0, {1, 1})); }},
      {"split into seven, rank 8", start_graph,
       [](G& g) { return outcome(g.split(ValueId{6}, 0, {1, 2, 3, 4, 5, 1, 0})); }},
      {"split, refused", start_graph, [](G& g) { return outcome(g.split(ValueId{6}, 0, {1})); }},
      {"convolution", start_windowed_graph,
       [](G& g) {
         return outcome(
             g.convolution(ValueId{11}, ValueId{12},
                           {.padding_before = {1, 1}, .padding_after = {1, 1}, .groups = 2}));
       }},
      {"convolution with a bias", start_windowed_graph,
       [](G& g) {
         return outcome(g.convolution(ValueId{11}, ValueId{12}, ValueId{13}, {.groups = 2}));
       }},
      {"transposed_convolution with a bias", start_windowed_graph,
       [](G& g) {
         return outcome(
             g.transposed_convolution(ValueId{11}, ValueId{12}, ValueId{13},
                                      {.stride = {2, 2}, .output_padding = {1, 1}, .groups = 2}));
       }},
      {"transposed_convolution, refused output padding", start_windowed_graph,
       [](G& g) {
         return outcome(
             g.transposed_convolution(ValueId{11}, ValueId{12}, {.output_padding = {1, 1}}));
       }},
      {"pool", start_windowed_graph,
       [](G& g) {
         return outcome(g.pool(graph::PoolOp::Max, ValueId{11},
                               {.window = {3, 3}, .stride = {2, 2}, .ceil_mode = true}));
       }},
      {"pool, refused padding", start_windowed_graph,
       [](G& g) {
         return outcome(g.pool(graph::PoolOp::Average, ValueId{11},
                               {.window = {2, 2}, .padding_before = {2, 2}}));
       }},
      {"batch_norm, five inputs", start_windowed_graph,
       [](G& g) {
         const ValueId c{15};
         return outcome(g.batch_norm(ValueId{11}, c, c, c, c, 1e-5F));
       }},
      {"batch_norm, refused statistics", start_windowed_graph,
       [](G& g) {
         const ValueId c{15};
         return outcome(g.batch_norm(ValueId{11}, c, c, c, ValueId{13}, 1e-5F));
       }},
      {"group_norm", start_windowed_graph,
       [](G& g) {
         return outcome(g.group_norm(ValueId{11}, ValueId{15}, ValueId{15}, {.groups = 2}));
       }},
      {"convolution, refused groups", start_windowed_graph,
       [](G& g) { return outcome(g.convolution(ValueId{11}, ValueId{12}, {.groups = 4})); }},
      {"copy construction of a graph with a convolution", start_windowed_graph,
       [](G& g) {
         const G copy(g);
         return equality(copy, g);
       }},
      {"parse_text of a graph with a convolution", start_windowed_graph,
       [](G& g) {
         std::string text;
         {
           // The text is only material for parse_text here, so making it is not disturbed. The
           // pause ends with this block, so that the parsing after it is.
           const PauseFailures pause;
           text = graph::to_text(g);
         }
         const auto read = graph::parse_text(text);
         const PauseFailures pause;
         return read ? graph::to_text(*read) : graph::to_string(read.error());
       }},
      {"output", start_graph, [](G& g) { return outcome(g.output(ValueId{10})); }},
      {"sequence, long name", start_graph,
       [](G& g) {
         return outcome(
             g.sequence("a sequence name beyond inline storage", {ValueId{0}, ValueId{10}}));
       }},
      {"repeat with a body", start_graph,
       [](G& g) {
         // The body receives the carried values first and the invariant ones after them, so its
         // argument 0 stands for value 0 and argument 1 for value 10, both [2, 3, 4].
         const graph::RepeatRequest request{
             .count = 2, .carried = {ValueId{0}}, .invariant = {ValueId{10}}, .iterated = {}};
         return outcome(g.repeat(
             request, [](graph::RegionBuilder& body) -> graph::Result<std::vector<ValueId>> {
               // The return type is spelled out because the body returns either std::unexpected or
               // a vector, from which none could be deduced. A refusal travels as a value, while a
               // std::bad_alloc passes through the body and then through repeat.
               auto sum = body.add(body.arguments()[0], body.arguments()[1]);
               if (!sum) {
                 return std::unexpected(sum.error());
               }
               auto wide = body.view(*sum, {2, 3, 4, 1, 1, 1, 1});
               if (!wide) {
                 return std::unexpected(wide.error());
               }
               // The detour over rank 7 gives the body a long shape to store. Viewing it back
               // restores [2, 3, 4], so the yielded value has the shape of the carried one it
               // replaces on the next turn.
               auto back = body.view(*wide, {2, 3, 4});
               if (!back) {
                 return std::unexpected(back.error());
               }
               return std::vector{*back};
             }));
       }},
      // Five inputs and four results: the record's lists and the answer
      // spill from inline storage to the heap.
      {"repeat carrying four values", start_graph,
       [](G& g) {
         const graph::RepeatRequest request{
             .count = 3,
             .carried = {ValueId{0}, ValueId{1}, ValueId{3}, ValueId{10}},
             .invariant = {ValueId{2}},
             .iterated = {}};
         return outcome(g.repeat(
             request, [](graph::RegionBuilder& body) -> graph::Result<std::vector<ValueId>> {
               // Arguments 0 to 3 are the carried values in order; argument 4, the invariant one,
               // is left unread but still counts as an input.
               const auto a = body.arguments();
               auto h = body.gelu(a[0]);
               if (!h) {
                 return std::unexpected(h.error());
               }
               // One result for each carried value, in the same order. Only the first is computed;
               // the other three are passed on as they came.
               return std::vector{*h, a[1], a[2], a[3]};
             }));
       }},
      {"name_operation, the first name", start_graph,
       [](G& g) {
         return outcome(g.name_operation(graph::OperationId{1}, "a name beyond a string's inline"));
       }},
      {"name_operation, a name among others", start_named_graph,
       [](G& g) { return outcome(g.name_operation(graph::OperationId{3}, "/gelu")); }},
      {"name_operation, a rename that rebuilds the names", start_named_graph,
       [](G& g) { return outcome(g.name_operation(graph::OperationId{1}, "short")); }},
      {"name_operation, refused", start_named_graph,
       [](G& g) { return outcome(g.name_operation(graph::OperationId{9}, "none")); }},
      {"copy construction of a named graph", start_named_graph,
       [](G& g) {
         const G copy(g);
         return equality(copy, g);
       }},
      {"to_text and parse_text of a named graph", start_named_graph,
       [](G& g) {
         // The text is written and read back in one call without a pause, so the failures strike
         // the writer first and then the parser.
         auto read = graph::parse_text(graph::to_text(g));
         return read ? equality(*read, g) : graph::to_string(read.error());
       }},
      {"to_dot of a named graph", start_named_graph, [](G& g) { return graph::to_dot(g); }},
      {"repeat naming its body's operation", start_graph,
       [](G& g) {
         return outcome(g.repeat(
             {.count = 1, .carried = {ValueId{0}}},
             [](graph::RegionBuilder& body) -> graph::Result<std::vector<ValueId>> {
               // The body numbers its operations by itself, from 0, so this gelu is operation 0
               // below even though the outer graph already has an operation 0.
               auto h = body.gelu(body.arguments()[0]);
               if (!h) {
                 return std::unexpected(h.error());
               }
               if (auto named = body.name_operation(graph::OperationId{0}, "a body's gelu, named");
                   !named) {
                 return std::unexpected(named.error());
               }
               return std::vector{*h};
             }));
       }},
      {"reserve", start_graph,
       [](G& g) {
         // There is no outcome to render, so this entry rests on the comparison of the states.
         g.reserve(1000, 1000);
         return std::string();
       }},
      {"copy construction", start_graph,
       [](G& g) {
         const G copy(g);
         return equality(copy, g);
       }},
      {"copy assignment of a larger graph", start_graph,
       [](G& g) {
         // The lambda limits the pause to building the source. Were the source built undisturbed
         // by no pause, its many allocations would be failed one by one before the assignment was
         // ever reached.
         const G source = [] {
           const PauseFailures pause;
           return other_graph();
         }();
         // If this throws, the graph must still hold all it held before, so the assignment may not
         // give up its old contents until the copy is complete.
         g = source;
         return equality(g, source);
       }},
      {"copy assignment of a smaller graph", other_graph,
       [](G& g) {
         const G source = [] {
           const PauseFailures pause;
           return start_graph();
         }();
         g = source;
         return equality(g, source);
       }},
      {"move construction", start_graph,
       [](G& g) {
         G moved(std::move(g));
         // The pause starts only after the move, so the move is under test while the comparison
         // graph and the move back are not.
         const PauseFailures pause;
         const std::string result = equality(moved, start_graph());
         // Hands the contents back, so the state ends as it began; otherwise the caller would
         // compare a graph that had been moved from.
         g = std::move(moved);
         return result;
       }},
      {"to_string", start_graph, [](G& g) { return graph::to_string(g); }},
      {"operator<< into a stream that throws", start_graph,
       [](G& g) {
         std::ostringstream out;
         // With badbit in the mask, an exception thrown during output leaves the stream instead of
         // being kept as a flag.
         out.exceptions(std::ios::badbit);
         try {
           out << g;
         } catch (const std::ios_base::failure&) {
           // libc++'s string buffer swallows its std::bad_alloc and the
           // stream's mask throws this instead: the same failure.
           throw std::bad_alloc();
         }
         // Calling str() on an rvalue lets the stream give up its buffer instead of copying the
         // text.
         return std::move(out).str();
       }},
      {"operator<< into a stream checked after", start_graph,
       [](G& g) {
         std::ostringstream out;
         // With the default mask the stream catches the exception, sets badbit and returns
         // normally, leaving the text cut short. Only the check below tells that apart from a
         // finished run.
         out << g;
         if (out.bad()) {
           throw std::bad_alloc();  // what a caller that checks its stream reports
         }
         return std::move(out).str();
       }},
      {"to_dot", start_graph, [](G& g) { return graph::to_dot(g); }},
      {"to_dot of a repeat, parameters folded, its body drawn and as one box", start_graph,
       [](G& /*g*/) {
         // The graph drawn here is a local one, so the state passed in stays untouched and must
         // compare equal after every run.
         G looped;
         {
           const PauseFailures pause;
           // Inside the braces the numbering starts again at %0, with the arguments in the order
           // carried, invariant, iterated. So %1 there is the bias [8] and %2 is the [8, 8]
           // element taken from the sequence @0.
           auto read = graph::parse_text(
               "shapegraph-text 1\n"
               "%0 = host_input \"x\" f32[2, 8]\n"
               "%1 = parameter \"a name longer than a string keeps inline\" f32[8, 8]\n"
               "@0 = sequence \"weights\" [%1]\n"
               "%2 = parameter \"b\" f32[8]\n"
               "%3 = repeat {count: 1, carried: [%0], invariant: [%2], iterated: [@0]} {\n"
               "  arguments %0: f32[2, 8], %1: f32[8], %2: f32[8, 8]\n"
               "  %3 = gemm %0, %2 {transpose_left: false, transpose_right: false} : f32[2, 8]\n"
               "  yield %3\n"
               "}\n");
           REQUIRE(read);
           looped = std::move(*read);
         }
         graph::DotOptions options;
         options.fold_parameters = graph::DotOptions::Fold::EveryReader;
         options.body_depth = 0;
         options.shapes = false;
         // Drawn twice with opposite settings, first as one box without shapes, then with the body
         // and the shapes. Joining the texts lets one comparison cover both, and a failure in the
         // second drawing must also release the first text.
         std::string dot = graph::to_dot(looped, options);
         options.body_depth = 1;
         options.shapes = true;
         options.longest_label_line = 100;
         return dot + graph::to_dot(looped, options);
       }},
      {"to_text", start_graph, [](G& g) { return graph::to_text(g); }},
      {"parse_text of the graph's text", start_graph,
       [](G& g) {
         std::string text;
         {
           const PauseFailures pause;
           text = graph::to_text(g);
         }
         const auto read = graph::parse_text(text);
         const PauseFailures pause;
         return read ? graph::to_text(*read) : graph::to_string(read.error());
       }},
      {"parse_text of a repeat and a refusal", start_graph,
       [](G& /*g*/) {
         // The last line is refused, since %2 has 2 * 8 = 16 elements and the requested shape
         // 40320. By then the sequence and the repeat have been read, so the failures also strike
         // a parser that holds a partly built graph, and then the making of its error.
         const auto read = graph::parse_text(
             "shapegraph-text 1\n"
             "%0 = host_input \"a name longer than a string keeps inline\" f32[2, 8]\n"
             "%1 = parameter \"w.0\" f32[8, 8]\n"
             "@0 = sequence \"weights of every layer\" [%1]\n"
             "%2 = repeat {count: 1, carried: [%0], invariant: [], iterated: [@0]} {\n"
             "  arguments %0: f32[2, 8], %1: f32[8, 8]\n"
             "  %2 = gemm %0, %1 {transpose_left: false, transpose_right: false} : f32[2, 8]\n"
             "  yield %2\n"
             "}\n"
             "%3 = view %2 {shape: [1, 2, 3, 4, 5, 6, 7, 8]}\n");
         const PauseFailures pause;
         return read ? graph::to_text(*read) : graph::to_string(read.error());
       }},
      {"to_string of a shape, rank 8", start_graph,
       [](G& g) { return graph::to_string(*g.value_shape(ValueId{6})); }},
  };
  return calls;
}

using Strings = graph::SmallVector<std::string, 2>;

// Forty characters exceed a std::string's inline storage, so each copy of an element allocates.
// Three elements exceed the two that Strings holds inline, so the list needs a heap buffer as
// well.
Strings long_strings() {
  return Strings{std::string(40, 'a'), std::string(40, 'b'), std::string(40, 'c')};
}

// SmallVector's copies, with elements whose copy allocates.
const std::vector<Call<Strings>>& small_vector_calls() {
  static const std::vector<Call<Strings>> calls = {
      {"copy construction", long_strings,
       [](Strings& list) {
         // When the copy of the third string fails, the two already copied must be destroyed and
         // the buffer released, or the live count shows a leak.
         const Strings copy(list);
         return copy == list ? "equal" : "different";
       }},
      {"copy assignment", [] { return Strings{"x"}; },
       [](Strings& list) {
         // The target starts with one short string held inline and the source needs the heap.
         // After a failure, the target must still hold just its "x".
         const Strings source = [] {
           const PauseFailures pause;
           return long_strings();
         }();
         list = source;
         return list == source ? "equal" : "different";
       }},
      {"span construction", long_strings,
       [](Strings& list) {
         const Strings copy{std::span<const std::string>(list)};
         return copy == list ? "equal" : "different";
       }},
      {"list construction", long_strings,
       [](Strings& list) {
         // The braces first copy each string into a temporary array, and the constructor copies
         // them from there, so the failures fall on both rounds of copies.
         const Strings made{list[0], list[1], list[2]};
         return made == list ? "equal" : "different";
       }},
      {"list assignment", long_strings,
       [](Strings& list) {
         // The braced strings are copies made before the assignment starts, so the list may safely
         // be filled from its own elements. It grows from three to four, with the first and third
         // changing places.
         list = {list[2], list[1], list[0], list[1]};
         // The first letter is only a quick sign, 'c' after a full assignment. The comparison of
         // the states covers the whole list.
         return std::string(1, list[0][0]);
       }},
  };
  return calls;
}

}  // namespace

TEST_CASE("every graph call survives a failed allocation at any point") {
  for (const Call<ComputeGraph>& call : graph_calls()) {
    fail_each_allocation(call);
  }
}

TEST_CASE("small vector copies survive a failed allocation at any point") {
  for (const Call<Strings>& call : small_vector_calls()) {
    fail_each_allocation(call);
  }
}

TEST_CASE("reserving before each append grows the graph geometrically") {
  ComputeGraph g;
  ValueId last = *g.host_input("x", {4});
  // Taken after the input is made, so only the loop's allocations are counted.
  const std::uint64_t before = graph::testing::allocations_made();
  for (int i = 0; i < 10000; ++i) {
    // Each gelu adds one value and one operation, so this asks for just the room of the next
    // append. With doubling, an array reaches ten thousand entries in about fourteen steps, as
    // 2^14 is 16384. The shape has rank 1, since one beyond the inline rank would add allocations
    // of its own.
    g.reserve(1, 1);
    last = *g.gelu(last);
  }
  // Doubling needs a few dozen allocations for ten thousand values; an
  // exact-size reserve would need one per append.
  CHECK(graph::testing::allocations_made() - before < 100);
}
