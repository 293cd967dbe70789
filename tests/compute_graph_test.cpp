/*
 * Checks how a ComputeGraph hands out numbers and keeps its records, by appending to small graphs
 * through the public calls and reading the tables back. Inputs and operation results draw from one
 * value counter and operations from a second, so the expected ids follow from the order of the
 * calls and shift if a call is inserted. Refused calls are compared with a copy of the graph taken
 * beforehand, through the graph's own equality. The last two cases go to the edges: element counts
 * around 32 and 64 bits, and value numbers that start at 4,000,000,000.
 */
#include <doctest/doctest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "graph/graph.hpp"
#include "support/graph_at_limit.hpp"
#include "support/value_of.hpp"

using graph::ComputeGraph;
using graph::GraphError;
using graph::GraphInputKind;
using graph::TensorShape;
using graph::ValueId;
using graph::testing::value_of;

TEST_CASE("graph inputs are numbered from 0 and kept exactly as given") {
  ComputeGraph g;
  CHECK(g == ComputeGraph());
  CHECK(value_of(g.host_input("x", {2, 3})) == ValueId{0});
  CHECK(value_of(g.parameter("w", {3, 4})) == ValueId{1});
  CHECK(value_of(g.host_input(" ", {})) == ValueId{2});     // one space, rank 0
  CHECK(value_of(g.parameter("x", {0, 5})) == ValueId{3});  // a repeated name, a zero extent

  const std::vector<graph::GraphInput> expected = {
      {"x", GraphInputKind::Host, ValueId{0}, {2, 3}},
      {"w", GraphInputKind::Parameter, ValueId{1}, {3, 4}},
      {" ", GraphInputKind::Host, ValueId{2}, {}},
      {"x", GraphInputKind::Parameter, ValueId{3}, {0, 5}},
  };
  REQUIRE(g.inputs().size() == expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    CHECK(g.inputs()[i] == expected[i]);
    CHECK(value_of(g.value_shape(expected[i].value)) == expected[i].shape);
  }
  // Four inputs took 0 to 3, so the next value is 4. Inputs are not operations, so the second
  // counter has not moved.
  CHECK(g.next_value() == 4);
  CHECK(g.next_operation() == 0);
  CHECK(g.values().size() == 4);
  // 4 is the first number not handed out yet. The lookup must answer null there, just past the
  // last stored shape, as well as far beyond it.
  CHECK(g.value_shape(ValueId{4}) == nullptr);
  CHECK(ComputeGraph().value_shape(ValueId{100}) == nullptr);

  // Names may hold anything but must not be empty.
  using namespace std::string_literals;
  // The s suffix builds the string with its length. A plain literal would convert as a C string
  // and stop at the NUL, leaving just "nul".
  CHECK(value_of(g.host_input("nul\0inside"s, {1})) == ValueId{4});
  CHECK(g.inputs().back().name == "nul\0inside"s);
}

TEST_CASE("an empty name is refused without consuming a value number") {
  ComputeGraph g;
  REQUIRE(g.host_input("a", {1}));
  const ComputeGraph before = g;
  const auto refused = g.parameter("", {2});
  REQUIRE_FALSE(refused.has_value());
  CHECK(refused.error() == GraphError(GraphError::EmptyName{}));
  CHECK(g == before);
  // "a" took 0 and the refused parameter took nothing, so "b" gets 1 and not 2.
  CHECK(value_of(g.host_input("b", {1})) == ValueId{1});
}

TEST_CASE("operations take the next numbers and record inputs, results and kind") {
  ComputeGraph g;
  const ValueId x = value_of(g.host_input("x", {2, 3, 4}));
  const ValueId w = value_of(g.parameter("w", {4, 5}));
  const ValueId y = value_of(g.gemm_with_options(x, w, {}));
  CHECK(y == ValueId{2});
  REQUIRE(g.operations().size() == 1);
  const graph::Operation& op = g.operations()[0];
  CHECK(op.id == graph::OperationId{0});
  CHECK(op.inputs == graph::InputList{x, w});
  CHECK(op.results == graph::ResultList{y});
  CHECK(op.kind == graph::op::OpKind::gemm({}));
  // The inner 4 of [2, 3, 4] and [4, 5] cancels and the leading extents stay, which gives [2, 3,
  // 5].
  CHECK(value_of(g.value_shape(y)) == TensorShape{2, 3, 5});

  // One value named twice is validated once per mention and recorded twice.
  const ValueId s = value_of(g.parameter("s", {4, 4}));
  const ValueId ss = value_of(g.gemm_with_options(s, s, {.transpose_left = true}));
  CHECK(g.operations()[1].inputs == graph::InputList{s, s});
  CHECK(g.operations()[1].id == graph::OperationId{1});
  CHECK(value_of(g.value_shape(ss)) == TensorShape{4, 4});

  // The gemm results and s took 2 to 4, so this view is value 5. Its 30 elements are y's 2 x 3 x
  // 5.
  const ValueId v = value_of(g.view(y, {30}));
  const ValueId q = value_of(g.host_input("q", {8, 64}));
  const ValueId k = value_of(g.host_input("k", {16, 64}));
  const ValueId vv = value_of(g.host_input("v", {16, 32}));
  // q, k and vv are values 6, 7 and 8, so the result is 9. It has q's 8 rows and vv's 32 columns;
  // q and k agree on 64, k and vv on 16.
  const ValueId a = value_of(g.flash_attention_with_options(
      q, k, vv, {.causal = true, .scale = graph::AttentionScale::value(0.5F)}));
  CHECK(value_of(g.value_shape(v)) == TensorShape{30});
  CHECK(value_of(g.value_shape(a)) == TensorShape{8, 32});
  CHECK(g.operations().back().inputs == graph::InputList{ValueId{6}, ValueId{7}, ValueId{8}});
  CHECK(g.next_operation() == 4);
  CHECK(g.next_value() == 10);
}

TEST_CASE("a refused operation changes nothing and consumes no identifier") {
  ComputeGraph g;
  const ValueId x = value_of(g.host_input("x", {2, 3}));
  const ValueId w = value_of(g.parameter("w", {3, 4}));
  // This view takes value 2 and operation 0, which makes ValueId(3) the first unassigned number
  // used in the table below.
  REQUIRE(g.view(x, {6}));
  const ComputeGraph before = g;

  struct Case {
    std::string name;
    // The call is stored rather than made in the table, so that each refusal is compared with
    // `before` on its own.
    std::function<graph::Result<ValueId>()> append;
    std::string error;
  };
  const ValueId unknown{12};
  const std::vector<Case> cases = {
      {"right operand unknown", [&] { return g.gemm_with_options(x, unknown, {}); },
       "UnknownValue(ValueId(12))"},
      {"both unknown: the first is reported",
       [&] { return g.gemm_with_options(ValueId{9}, unknown, {}); }, "UnknownValue(ValueId(9))"},
      {"a value not yet handed out", [&] { return g.view(ValueId{3}, {6}); },
       "UnknownValue(ValueId(3))"},
      {"unknown attention value",
       [&] { return g.flash_attention_with_options(x, x, ValueId{3}, {}); },
       "UnknownValue(ValueId(3))"},
      {"view rule", [&] { return g.view(x, {7}); },
       "InvalidShape(\"view must preserve element count\")"},
      {"gemm rule", [&] { return g.gemm_with_options(w, w, {}); },
       "InvalidShape(\"GEMM inner dimensions do not match\")"},
      {"attention rule", [&] { return g.flash_attention_with_options(x, w, w, {}); },
       "InvalidShape(\"FlashAttention head or sequence dimensions do not match\")"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    const graph::Result<ValueId> outcome = c.append();
    REQUIRE_FALSE(outcome.has_value());
    CHECK(graph::to_string(outcome.error()) == c.error);
    CHECK(g == before);
  }
  // The next success gets exactly the numbers a refused append would have had.
  CHECK(value_of(g.gemm_with_options(x, w, {})) == ValueId{3});
  // The accepted view was operation 0. Seven refusals later the next operation is still 1.
  CHECK(g.operations().back().id == graph::OperationId{1});
}

// The view's front door counts its target while it copies it, apart from
// the rule's own count: both must say the same at the 32- and 64-bit edges.
TEST_CASE("the view door counts its target as the view rule does") {
  constexpr std::uint32_t most = 4294967295;
  struct Case {
    std::vector<std::uint32_t> input;
    std::vector<std::uint32_t> target;
    std::string outcome;  // the result shape, or the error
  };
  // most * most is 2^64 - 2^33 + 1, which still fits 64 bits; another factor of 2 does not. A zero
  // target is named as such when the counts agree (0 and 0), while {6} to {2, 3, 0} compares 6
  // with 0 and reports the count.
  const std::vector<Case> cases = {
      {{most, most}, {most, most}, "TensorShape([4294967295, 4294967295])"},
      {{65536, 65536}, {65536, 256, 256}, "TensorShape([65536, 256, 256])"},
      {{most, 2}, {2, most}, "TensorShape([2, 4294967295])"},
      {{1}, {most, most, 2}, "InvalidShape(\"view element count exceeds 64 bits\")"},
      // Past 64 bits the count stays refused, whatever follows.
      {{0}, {most, most, 2, 0}, "InvalidShape(\"view element count exceeds 64 bits\")"},
      {{0}, {most, most, 2, 1}, "InvalidShape(\"view element count exceeds 64 bits\")"},
      {{0}, {most, most, 0, 2}, "InvalidShape(\"view dimensions must be nonzero\")"},
      {{6}, {2, 3, 0}, "InvalidShape(\"view must preserve element count\")"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.outcome);
    ComputeGraph g;
    const ValueId x = value_of(g.host_input("x", c.input));
    const graph::Result<ValueId> viewed = g.view(x, c.target);
    CHECK((viewed ? graph::to_string(*g.value_shape(*viewed)) : graph::to_string(viewed.error())) ==
          c.outcome);
  }
}

TEST_CASE("outputs keep the order of first marking over many values, from any first number") {
  // From 0, and from a first value number far from 0 (the marks are kept
  // relative to it), values marked in a scrambled order and then all again
  // in reverse: the list is the first marking order, each value once.
  for (const std::uint32_t first : {0U, 4000000000U}) {
    CAPTURE(first);
    ComputeGraph g = graph::graph_with_counters(first, 0);
    constexpr std::uint32_t count = 1000;
    std::vector<ValueId> values;
    for (std::uint32_t i = 0; i < count; ++i) {
      values.push_back(value_of(g.host_input("x", {1})));
    }
    std::vector<ValueId> marking;
    for (std::uint32_t i = 0; i < count; ++i) {
      // The order runs 0, 7, 14 up to 994, then i = 143 gives 1001 % 1000 = 1. Without a shared
      // factor, no value comes up twice in the 1,000 steps.
      marking.push_back(values[(i * 7U) % count]);  // 7 and 1000 share no factor
    }
    for (const ValueId value : marking) {
      REQUIRE(g.output(value));
    }
    const ComputeGraph marked = g;
    for (auto at = marking.rbegin(); at != marking.rend(); ++at) {
      REQUIRE(g.output(*at));
    }
    CHECK(g == marked);
    CHECK(std::vector<ValueId>(g.outputs().begin(), g.outputs().end()) == marking);
    // The first number past the inputs, 1000 or 4000001000, names no value and must be refused.
    CHECK(!g.output(ValueId{first + count}).has_value());
  }
}
