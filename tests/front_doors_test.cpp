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

struct Door {
  const char* name;
  std::size_t arity;
  // What the door must record: the kind with its promised options.
  OpKind kind;
  std::function<Result<ValueId>(ComputeGraph&, std::span<const ValueId>)> call;
};

const Door gelu{"gelu", 1, OpKind::gelu(),
                [](ComputeGraph& g, std::span<const ValueId> v) { return g.gelu(v[0]); }};
const Door add{"add", 2, OpKind::add({.broadcasting = graph::BroadcastMode::Numpy}),
               [](ComputeGraph& g, std::span<const ValueId> v) { return g.add(v[0], v[1]); }};
const Door gemm{"gemm", 2, OpKind::gemm({.transpose_left = false, .transpose_right = false}),
                [](ComputeGraph& g, std::span<const ValueId> v) { return g.gemm(v[0], v[1]); }};
const Door flash_attention{
    "flash_attention", 3,
    OpKind::flash_attention(
        {.causal = false, .scale = graph::AttentionScale::inverse_sqrt_query_width()}),
    [](ComputeGraph& g, std::span<const ValueId> v) {
      return g.flash_attention(v[0], v[1], v[2]);
    }};

// A graph holding one host input per shape, and their values.
struct Fixture {
  ComputeGraph graph;
  std::vector<ValueId> values;

  explicit Fixture(const std::vector<TensorShape>& shapes) {
    for (const TensorShape& shape : shapes) {
      values.push_back(value_of(graph.host_input("in", shape.dimensions)));
    }
  }
};

}  // namespace

TEST_CASE("the shorthand front doors record their kind and agree with its shape rule") {
  struct Case {
    const Door& door;
    std::vector<TensorShape> inputs;
    std::string expected;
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
  };
  for (const Case& c : cases) {
    CAPTURE(c.door.name);
    CAPTURE(c.expected);
    REQUIRE(c.inputs.size() == c.door.arity);
    Fixture f(c.inputs);
    const ComputeGraph before = f.graph;
    CHECK(rule_outcome(c.door.kind, c.inputs) == c.expected);

    const Result<ValueId> result = c.door.call(f.graph, f.values);
    if (!result) {
      CHECK(graph::to_string(result.error()) == c.expected);
      CHECK(f.graph == before);
      continue;
    }
    CHECK(*result == ValueId{before.next_value()});
    REQUIRE(f.graph.value_shape(*result) != nullptr);
    CHECK(graph::to_string(*f.graph.value_shape(*result)) == c.expected);
    REQUIRE(f.graph.operations().size() == 1);
    const graph::Operation& op = f.graph.operations()[0];
    CHECK(op.kind == c.door.kind);
    CHECK(op.inputs == graph::InputList(std::span<const ValueId>(f.values)));
    CHECK(op.results == graph::ResultList{*result});
  }
}

TEST_CASE("the shorthand front doors refuse unknown values, first in input order") {
  for (const Door* door : {&gelu, &add, &gemm, &flash_attention}) {
    CAPTURE(door->name);
    Fixture f({{4, 4}, {4, 4}, {4, 4}});
    const ComputeGraph before = f.graph;

    const std::vector<ValueId> unknown = {ValueId{97}, ValueId{98}, ValueId{99}};
    CHECK(graph::to_string(door->call(f.graph, unknown).error()) == "UnknownValue(ValueId(97))");

    std::vector<ValueId> last_unknown = f.values;
    last_unknown[door->arity - 1] = ValueId{3};  // the next number, not yet handed out
    CHECK(graph::to_string(door->call(f.graph, last_unknown).error()) ==
          "UnknownValue(ValueId(3))");
    CHECK(f.graph == before);

    // Nothing was consumed: the next append gets the numbers a refusal would have had.
    CHECK(*door->call(f.graph, f.values) == ValueId{3});
    CHECK(f.graph.operations().back().id == graph::OperationId{0});
  }
}
