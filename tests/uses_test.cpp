// Reading a graph back: producer and users on graphs, on bodies under
// construction (RegionBuilder) and on stored bodies (UseIndex), including
// an index extended by later appends, copies and moves of a graph whose
// index was built, and concurrent readers.

#include <doctest/doctest.h>

#include <algorithm>
#include <cstdint>
#include <ranges>
#include <thread>
#include <utility>
#include <vector>

#include "graph/graph.hpp"
#include "support/graph_at_limit.hpp"

namespace {

using graph::ComputeGraph;
using graph::OperationId;
using graph::RegionBuilder;
using graph::Result;
using graph::ValueId;
using Yields = Result<std::vector<ValueId>>;

static_assert(std::ranges::forward_range<graph::UserRange>);
static_assert(std::ranges::sized_range<graph::UserRange>);

// The ids of the operations in a users() range, in its order.
std::vector<std::uint32_t> ids(const graph::UserRange& users) {
  std::vector<std::uint32_t> numbers;
  for (const graph::Operation& operation : users) {
    numbers.push_back(operation.id.number);
  }
  CHECK(numbers.size() == users.size());
  CHECK(users.empty() == numbers.empty());
  return numbers;
}

// The id of the producer, or -1 for none.
std::int64_t producer_id(const graph::Operation* producer) {
  return producer == nullptr ? -1 : std::int64_t{producer->id.number};
}

// x [2, 4], w [4, 4]; y = gemm(x, w); z = gelu(y); s = add(y, y); b [4]
// added late; t = add(z, b). Values 0 to 6, operations 0 to 3.
struct Fixture {
  ComputeGraph graph;
  ValueId x = *graph.host_input("x", {2, 4});
  ValueId w = *graph.parameter("w", {4, 4});
  ValueId y = *graph.gemm(x, w);
  ValueId z = *graph.gelu(y);
  ValueId s = *graph.add(y, y);
  ValueId b = *graph.parameter("b", {4});
  ValueId t = *graph.add(z, b);
};

}  // namespace

TEST_CASE("producer and users of every value of a graph") {
  Fixture f;
  struct Case {
    ValueId value;
    std::int64_t producer;
    std::vector<std::uint32_t> users;
  };
  const std::vector<Case> cases = {
      {f.x, -1, {0}}, {f.w, -1, {0}},       {f.y, 0, {1, 2}},  // y: add(y, y) listed once
      {f.z, 1, {3}},  {f.s, 2, {}},         {f.b, -1, {3}},    // b: an input after operations
      {f.t, 3, {}},   {ValueId{7}, -1, {}}, {ValueId{4294967295U}, -1, {}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.value);
    CHECK(producer_id(f.graph.producer(c.value)) == c.producer);
    CHECK(ids(f.graph.users(c.value)) == c.users);
  }
  CHECK(f.graph.producer(f.t) == &f.graph.operations()[3]);
  CHECK(ComputeGraph().producer(ValueId{0}) == nullptr);
  CHECK(ComputeGraph().users(ValueId{0}).empty());
}

TEST_CASE("users follow appends made after the index was built") {
  Fixture f;
  CHECK(ids(f.graph.users(f.t)).empty());  // builds the index
  const ValueId u = *f.graph.add(f.t, f.y);
  CHECK(ids(f.graph.users(f.t)) == std::vector<std::uint32_t>{4});
  CHECK(ids(f.graph.users(f.y)) == std::vector<std::uint32_t>{1, 2, 4});
  CHECK(ids(f.graph.users(u)).empty());
  (void)*f.graph.gelu(u);
  (void)*f.graph.gelu(f.x);
  CHECK(ids(f.graph.users(u)) == std::vector<std::uint32_t>{5});
  CHECK(ids(f.graph.users(f.x)) == std::vector<std::uint32_t>{0, 6});
  CHECK(producer_id(f.graph.producer(u)) == 4);
}

TEST_CASE("a copy or a move of a graph answers for its own operations") {
  Fixture f;
  CHECK(f.graph.users(f.y).size() == 2);
  ComputeGraph copy = f.graph;
  CHECK(copy == f.graph);
  (void)*copy.gelu(f.y);
  CHECK(ids(copy.users(f.y)) == std::vector<std::uint32_t>{1, 2, 4});
  CHECK(ids(f.graph.users(f.y)) == std::vector<std::uint32_t>{1, 2});
  // The range walks the copy's own operations, not the original's.
  CHECK(&*copy.users(f.y).begin() == &copy.operations()[1]);

  ComputeGraph moved = std::move(copy);
  CHECK(ids(moved.users(f.y)) == std::vector<std::uint32_t>{1, 2, 4});
  copy = f.graph;  // a moved-from graph may be assigned and read again
  CHECK(ids(copy.users(f.y)) == std::vector<std::uint32_t>{1, 2});
  moved = f.graph;
  CHECK(ids(moved.users(f.y)) == std::vector<std::uint32_t>{1, 2});
  CHECK(moved == f.graph);
}

TEST_CASE("producer and users with value and operation numbers far from 0") {
  ComputeGraph g = graph::graph_with_counters(4000000000U, 3000000000U);
  const ValueId x = *g.host_input("x", {3});
  const ValueId y = *g.gelu(x);
  const ValueId z = *g.add(x, y);
  CHECK(producer_id(g.producer(y)) == 3000000000);
  CHECK(producer_id(g.producer(z)) == 3000000001);
  CHECK(g.producer(x) == nullptr);
  CHECK(ids(g.users(x)) == std::vector<std::uint32_t>{3000000000U, 3000000001U});
  CHECK(g.users(ValueId{0}).empty());
  CHECK(g.users(ValueId{x.number - 1}).empty());
}

TEST_CASE("a repeat is the producer of all its results and a user of its inputs") {
  Fixture f;
  const auto results =
      f.graph.repeat({2, {f.z, f.t}, {f.b}, {}}, [](RegionBuilder& body) -> Yields {
        const auto a = body.arguments();
        const ValueId sum = *body.add(a[0], a[2]);  // ValueId(3)
        const ValueId g = *body.gelu(sum);          // ValueId(4)
        // Inside a body, producer and users read the body's own operations.
        CHECK(producer_id(body.producer(g)) == 1);
        CHECK(body.producer(a[0]) == nullptr);
        CHECK(ids(body.users(a[2])) == std::vector<std::uint32_t>{0});
        CHECK(ids(body.users(sum)) == std::vector<std::uint32_t>{1});
        CHECK(body.users(a[1]).empty());
        const ValueId twice = *body.add(sum, sum);  // ValueId(5)
        CHECK(ids(body.users(sum)) == std::vector<std::uint32_t>{1, 2});
        return std::vector{g, twice};
      });
  REQUIRE(results);
  CHECK(producer_id(f.graph.producer((*results)[0])) == 4);
  CHECK(producer_id(f.graph.producer((*results)[1])) == 4);
  CHECK(ids(f.graph.users(f.b)) == std::vector<std::uint32_t>{3, 4});
  CHECK(ids(f.graph.users(f.z)) == std::vector<std::uint32_t>{3, 4});

  // The stored body answers through a UseIndex.
  const graph::Region& body = f.graph.operations()[4].kind.get_if<graph::Repeat>()->body;
  const graph::UseIndex index(body.operations);
  CHECK(producer_id(index.producer(body.yields[0])) == 1);
  CHECK(producer_id(index.producer(body.yields[1])) == 2);
  CHECK(index.producer(ValueId{0}) == nullptr);
  CHECK(index.producer(ValueId{6}) == nullptr);
  CHECK(ids(index.users(ValueId{3})) == std::vector<std::uint32_t>{1, 2});
  CHECK(ids(index.users(ValueId{0})) == std::vector<std::uint32_t>{0});
  CHECK(index.users(ValueId{1}).empty());
  CHECK(index.users(ValueId{99}).empty());
}

TEST_CASE("concurrent readers of one graph see the same users") {
  ComputeGraph g;
  ValueId last = *g.host_input("x", {4});
  const ValueId w = *g.parameter("w", {4});
  for (int i = 0; i < 2000; ++i) {
    last = *g.add(last, w);
  }
  const ComputeGraph& shared = g;
  std::vector<std::size_t> seen(4);
  std::vector<std::thread> readers;
  for (std::size_t r = 0; r < seen.size(); ++r) {
    readers.emplace_back([&shared, &seen, w, r] { seen[r] = shared.users(w).size(); });
  }
  for (std::thread& reader : readers) {
    reader.join();
  }
  CHECK(seen == std::vector<std::size_t>(4, 2000));
}

TEST_CASE("producer and users agree with a scan of the operations on an irregular graph") {
  // Inputs between operations, operations with several results (repeats) and
  // long runs of inputs put values far from their operation's share, which
  // is where producer starts its search.
  ComputeGraph g;
  std::vector<ValueId> values;
  const auto keep = [&](ValueId value) {
    values.push_back(value);
    return value;
  };
  const ValueId w = keep(*g.parameter("w", {3}));
  for (int i = 0; i < 40; ++i) {
    keep(*g.host_input("x", {3}));
  }
  for (int round = 0; round < 30; ++round) {
    const ValueId a = values[values.size() - 1 - static_cast<std::size_t>(round % 7)];
    keep(*g.add(a, w));
    if (round % 4 == 0) {
      for (int i = 0; i < round; ++i) {
        keep(*g.host_input("late", {3}));
      }
    }
    if (round % 5 == 0) {
      const std::vector<ValueId> carried(static_cast<std::size_t>(round % 6 + 1), a);
      const auto results = g.repeat({2, carried, {w}, {}}, [&](RegionBuilder& body) -> Yields {
        return std::vector<ValueId>(body.arguments().begin(), body.arguments().end() - 1);
      });
      REQUIRE(results);
      for (const ValueId result : *results) {
        keep(result);
      }
    }
  }
  for (std::uint32_t v = 0; v <= g.next_value(); ++v) {
    CAPTURE(v);
    const graph::Operation* made = nullptr;
    std::vector<std::uint32_t> readers;
    for (const graph::Operation& operation : g.operations()) {
      if (std::ranges::find(operation.results, ValueId{v}) != operation.results.end()) {
        made = &operation;
      }
      if (std::ranges::find(operation.inputs, ValueId{v}) != operation.inputs.end()) {
        readers.push_back(operation.id.number);
      }
    }
    CHECK(g.producer(ValueId{v}) == made);
    CHECK(ids(g.users(ValueId{v})) == readers);
  }
}

TEST_CASE("a use index over a hand-made operation list counts every value it names") {
  // Made by hand rather than by a builder, the list need not start at value
  // 0 nor name its largest value as a result: the index is sized by the
  // largest number named anywhere, an input's or a result's.
  const auto op = [](std::uint32_t id, graph::InputList inputs, graph::ResultList results) {
    return graph::Operation{OperationId{id}, std::move(inputs), std::move(results),
                            graph::op::OpKind::gelu()};
  };
  SUBCASE("the largest value is an input") {
    const std::vector<graph::Operation> operations{op(0, {ValueId{2}}, {ValueId{0}}),
                                                   op(1, {ValueId{0}, ValueId{2}}, {ValueId{1}})};
    const graph::UseIndex index(operations);
    CHECK(ids(index.users(ValueId{2})) == std::vector<std::uint32_t>{0, 1});
    CHECK(ids(index.users(ValueId{0})) == std::vector<std::uint32_t>{1});
    CHECK(index.users(ValueId{3}).empty());
    CHECK(producer_id(index.producer(ValueId{1})) == 1);
    CHECK(index.producer(ValueId{2}) == nullptr);
  }
  SUBCASE("the largest value is a result") {
    const std::vector<graph::Operation> operations{op(0, {}, {ValueId{0}})};
    const graph::UseIndex index(operations);
    CHECK(producer_id(index.producer(ValueId{0})) == 0);
    CHECK(index.users(ValueId{0}).empty());
  }
}
