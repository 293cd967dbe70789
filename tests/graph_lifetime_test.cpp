// Moves, self-assignment, shapes that outlive later appends, and reserve.

#include <doctest/doctest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "graph/graph.hpp"

using graph::ComputeGraph;
using graph::TensorShape;
using graph::ValueId;

namespace {

// A graph with inputs of low and high rank (the latter stored on the heap)
// and a few operations.
ComputeGraph sample_graph() {
  ComputeGraph g;
  const ValueId x = *g.host_input("x", {2, 3, 4});
  const ValueId w = *g.parameter("a rather long parameter name", {4, 5});
  const ValueId y = *g.gemm(x, w);
  const ValueId deep = *g.host_input("deep", {1, 2, 1, 2, 1, 2, 1, 2});
  REQUIRE(g.gelu(y));
  REQUIRE(g.view(deep, {2, 2, 2, 2, 1, 1, 1, 1, 1}));
  return g;
}

// What a graph that was just made shows, however it came to be empty.
void check_behaves_as_new(ComputeGraph& g) {
  CHECK(g == ComputeGraph{});
  CHECK(g.values().empty());
  CHECK_FALSE(g.values().contains(ValueId{0}));
  CHECK(g.value_shape(ValueId{0}) == nullptr);
  CHECK(g.shapes().empty());
  CHECK(g.inputs().empty());
  CHECK(g.operations().empty());
  CHECK(graph::to_string(g) == graph::to_string(ComputeGraph{}));
  CHECK(*g.host_input("again", {1}) == ValueId{0});
  CHECK(*g.gelu(ValueId{0}) == ValueId{1});
  CHECK(g.operations().back().id == graph::OperationId{0});
}

}  // namespace

TEST_CASE("a moved-from graph is an empty graph") {
  SUBCASE("move construction") {
    ComputeGraph source = sample_graph();
    const ComputeGraph target = std::move(source);
    CHECK(target == sample_graph());
    check_behaves_as_new(source);  // NOLINT(bugprone-use-after-move)
  }
  SUBCASE("move assignment over a graph with contents of its own") {
    ComputeGraph source = sample_graph();
    ComputeGraph target;
    REQUIRE(target.host_input("old", {7}));
    target = std::move(source);
    CHECK(target == sample_graph());
    check_behaves_as_new(source);  // NOLINT(bugprone-use-after-move)
  }
}

TEST_CASE("assigning a graph to itself leaves it as it was") {
  ComputeGraph g = sample_graph();
  const std::string text = graph::to_string(g);
  ComputeGraph& same = g;  // through a reference, as generic code would
  SUBCASE("by move") { g = std::move(same); }
  SUBCASE("by copy") { g = same; }
  CHECK(g == sample_graph());
  CHECK(graph::to_string(g) == text);
  CHECK(*g.gelu(ValueId{0}) == ValueId{6});
}

TEST_CASE("a copied graph is equal and independent") {
  ComputeGraph original = sample_graph();
  ComputeGraph copy = original;
  CHECK(copy == original);
  REQUIRE(copy.gelu(ValueId{0}));
  CHECK(copy != original);
  CHECK(original == sample_graph());
  original = copy;
  CHECK(original == copy);
  CHECK(original.value_shape(ValueId{3}) != copy.value_shape(ValueId{3}));
}

TEST_CASE("a shape read from a graph stays in place while the graph grows") {
  ComputeGraph g;
  const ValueId x = *g.host_input("x", {2, 3});
  const ValueId deep = *g.host_input("deep", {1, 1, 1, 1, 1, 1, 1, 5});
  const TensorShape& x_shape = *g.value_shape(x);
  const TensorShape* deep_shape = g.value_shape(deep);
  std::vector<const TensorShape*> results;
  ValueId last = x;
  for (int i = 0; i < 5000; ++i) {
    last = *g.gelu(last);
    results.push_back(g.value_shape(last));
  }
  REQUIRE(g.host_input("late", {9}));
  CHECK(g.value_shape(x) == &x_shape);
  CHECK(x_shape == TensorShape{2, 3});
  CHECK(g.value_shape(deep) == deep_shape);
  CHECK(*deep_shape == TensorShape{1, 1, 1, 1, 1, 1, 1, 5});
  for (std::size_t i = 0; i < results.size(); ++i) {
    REQUIRE(g.value_shape(ValueId{static_cast<std::uint32_t>(i + 2)}) == results[i]);
  }
  // A move hands the stored shapes over as they are.
  const ComputeGraph moved = std::move(g);
  CHECK(moved.value_shape(x) == &x_shape);
}

TEST_CASE("operation records keep their lists and payloads while the operation list grows") {
  // Records move to a larger block as their bytes: inline lists, lists on
  // the heap, payloads with lists of their own and a boxed repeat body must
  // all arrive intact, and be freed once, as a graph that never grew holds
  // them.
  const auto build = [](ComputeGraph& g) {
    const ValueId x = *g.host_input("x", {2, 3});
    for (int i = 0; i < 300; ++i) {
      const ValueId deep = *g.view(x, {1, 1, 1, 1, 1, 1, 2, 3});
      REQUIRE(g.permute(deep, {7, 6, 5, 4, 3, 2, 1, 0}));
      REQUIRE(g.concat({x, x, x, x, x}, 0));
      REQUIRE(g.reduce(deep, {graph::ReduceOp::Max, {0, 1, 2, 3, 4}, true}));
      REQUIRE(g.repeat({1, {x}, {}, {}}, [](graph::RegionBuilder& body) {
        return graph::Result<std::vector<ValueId>>(std::vector{*body.gelu(body.arguments()[0])});
      }));
      REQUIRE(g.gemm(x, *g.view(x, {3, 2})));
    }
  };
  ComputeGraph grown;
  build(grown);
  ComputeGraph reserved;
  reserved.reserve(3000, 3000);
  const graph::Operation* const first = reserved.operations().data();
  build(reserved);
  REQUIRE(reserved.operations().data() == first);  // this one never moved its records
  CHECK(grown == reserved);
  CHECK(graph::to_string(grown) == graph::to_string(reserved));
}

TEST_CASE("the shape map finds every key across its blocks and iterates in order") {
  // Keys start at an offset, and the sizes cross several block boundaries.
  for (const std::uint32_t first : {0U, 5U, 4294967000U}) {
    CAPTURE(first);
    graph::ShapeMap shapes;
    for (std::uint32_t i = 0; i < 200; ++i) {
      shapes.make_room(1);
      shapes.insert(ValueId{first + i}, TensorShape{i});
    }
    CHECK(shapes.size() == 200);
    CHECK(shapes.find(ValueId{first + 200}) == nullptr);
    if (first > 0) {
      CHECK(shapes.find(ValueId{first - 1}) == nullptr);
    }
    std::uint32_t expected = 0;
    for (const auto [value, shape] : shapes) {
      REQUIRE(value == ValueId{first + expected});
      REQUIRE(shape == TensorShape{expected});
      REQUIRE(shapes.find(value) == &shape);
      ++expected;
    }
    CHECK(expected == 200);
    graph::ShapeMap copy = shapes;
    CHECK(copy == shapes);
    copy.make_room(1);
    copy.insert(ValueId{first + 200}, TensorShape{});
    CHECK(copy != shapes);
  }
}

TEST_CASE("reserve refuses totals that cannot fit, and changes nothing then") {
  constexpr std::size_t most = std::numeric_limits<std::size_t>::max();
  const ComputeGraph before = sample_graph();
  ComputeGraph g = before;
  for (const auto& [values, operations] : std::vector<std::pair<std::size_t, std::size_t>>{
           {most, 0}, {0, most}, {most, most}, {std::size_t{1} << 32U, 0}}) {
    CAPTURE(values);
    CAPTURE(operations);
    CHECK_THROWS_AS(g.reserve(values, operations), std::length_error);
    CHECK(g == before);
  }
  g.reserve(100, 100);
  CHECK(g == before);
  CHECK(*g.gelu(ValueId{0}) == ValueId{6});
}
