// The kinds with several results, top_k and split: each table row is one
// call on a graph of typed host inputs and what it must give, every result's
// type and shape, or the refusal in check order (shape refusals first, so
// that they keep their variant when the types are wrong too). Then what
// several results mean beyond the rules: consecutive numbers, a refusal that
// consumes none, the public append step, the text form, the listing, DOT,
// the summary, users and producer, and a repeat's body.

#include <doctest/doctest.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "graph/building/pipeline.hpp"
#include "graph/graph.hpp"
#include "graph/vocabulary/typed_shape.hpp"
#include "support/rule_outcome.hpp"
#include "support/typed_call.hpp"
#include "support/value_of.hpp"

namespace {

using graph::ComputeGraph;
using graph::Result;
using graph::TensorShape;
using graph::TopKOptions;
using graph::ValueId;
using graph::testing::refused;
using graph::testing::refused_type;
using graph::testing::value_of;
using E = graph::ElementType;

// A call's results as a list, or its refusal.
using Made = Result<std::vector<ValueId>>;

Made as_list(const Result<graph::TopKResults>& made) {
  if (!made) {
    return std::unexpected(made.error());
  }
  return std::vector{made->values, made->indices};
}

struct Case {
  TensorShape shape;
  E type;
  std::function<Made(ComputeGraph&, ValueId)> call;
  // "f32[2, 3] i64[2, 3]" when accepted, else the refusal's rendering.
  std::string expected;
  // The recorded kind as the listing shows it; checked when accepted.
  std::string rendering{};
};

void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    CAPTURE(c.expected);
    ComputeGraph g;
    const ValueId x = value_of(g.host_input("x", c.shape.dimensions, c.type));
    const ComputeGraph before = g;
    const Made made = c.call(g, x);
    if (!made) {
      CHECK(graph::to_string(made.error()) == c.expected);
      CHECK(g == before);
      // A refusal consumes no number.
      CHECK(value_of(g.host_input("y", {1})) == ValueId{1});
      continue;
    }
    std::string typed;
    std::string shapes;
    std::vector<E> result_types;
    for (std::size_t i = 0; i < made->size(); ++i) {
      // Numbered consecutively after the input, in result order.
      CHECK((*made)[i] == ValueId{static_cast<std::uint32_t>(1 + i)});
      const TensorShape& shape = value_of(g.value_shape((*made)[i]));
      const E type = g.value_type((*made)[i]).value_or(E(255));
      // Appended piece by piece: g++ 12 gives a false -Wrestrict warning
      // for `"literal" + std::string&&`.
      if (i != 0) {
        typed += ' ';
        shapes += ' ';
      }
      typed += graph::to_string(graph::TypedShape{type, shape});
      shapes += graph::to_string(shape);
      result_types.push_back(type);
    }
    CHECK(typed == c.expected);
    REQUIRE(g.operations().size() == 1);
    const graph::Operation& operation = g.operations()[0];
    CHECK(operation.results.size() == made->size());
    const graph::op::OpKind& kind = operation.kind;
    CHECK(graph::op::to_string(kind) == c.rendering);

    // The kind's rules, run on their own, agree with the append.
    CHECK(kind.result_count() == made->size());
    CHECK(graph::testing::rule_outcome(kind, {c.shape}) == shapes);
    const E input_types[] = {c.type};
    const auto rule_types = kind.result_types(input_types);
    REQUIRE(rule_types.has_value());
    CHECK(std::vector<E>(rule_types->begin(), rule_types->end()) == result_types);
  }
}

std::function<Made(ComputeGraph&, ValueId)> top_k(TopKOptions options) {
  return [options](ComputeGraph& g, ValueId x) { return as_list(g.top_k(x, options)); };
}

std::function<Made(ComputeGraph&, ValueId)> split(std::uint32_t axis,
                                                  std::vector<std::uint32_t> sizes) {
  return [axis, sizes](ComputeGraph& g, ValueId x) { return g.split(x, axis, sizes); };
}

}  // namespace

TEST_CASE("top_k gives the values in the input's type and i64 indices, k along the axis") {
  run({
      {{2, 10},
       E::F32,
       top_k({.axis = 1, .k = 3}),
       "f32[2, 3] i64[2, 3]",
       "TopK { axis: 1, k: 3, largest: true, sorted: true }"},
      {{7},
       E::I8,
       top_k({.axis = 0, .k = 7, .largest = false, .sorted = false}),
       "i8[7] i64[7]",
       "TopK { axis: 0, k: 7, largest: false, sorted: false }"},
      // k = 0 gives a zero extent, as a zero-extent axis allows only k = 0.
      {{4, 5},
       E::BF16,
       top_k({.axis = 0, .k = 0}),
       "bf16[0, 5] i64[0, 5]",
       "TopK { axis: 0, k: 0, largest: true, sorted: true }"},
      {{3, 0},
       E::U16,
       top_k({.axis = 1, .k = 0}),
       "u16[3, 0] i64[3, 0]",
       "TopK { axis: 1, k: 0, largest: true, sorted: true }"},
      // The shapes first, then the type.
      {{}, E::Bool, top_k({.axis = 0, .k = 0}), refused("TopK axis is out of range")},
      {{2, 3}, E::Bool, top_k({.axis = 2, .k = 1}), refused("TopK axis is out of range")},
      {{2, 3}, E::Bool, top_k({.axis = 1, .k = 4}), refused("TopK k 4 exceeds axis extent 3")},
      {{3, 0}, E::F32, top_k({.axis = 1, .k = 1}), refused("TopK k 1 exceeds axis extent 0")},
      {{2, 3},
       E::Bool,
       top_k({.axis = 1, .k = 3}),
       refused_type("TopK input must be numeric, not bool")},
  });
}

TEST_CASE("split makes one result per size, each of the input's type") {
  run({
      {{4, 10},
       E::F16,
       split(1, {2, 3, 5}),
       "f16[4, 2] f16[4, 3] f16[4, 5]",
       "Split { axis: 1, sizes: [2, 3, 5] }"},
      {{6}, E::Bool, split(0, {6}), "bool[6]", "Split { axis: 0, sizes: [6] }"},
      // A size of 0 gives a zero extent; a zero extent splits into zeros.
      {{2, 3},
       E::I64,
       split(0, {0, 2, 0}),
       "i64[0, 3] i64[2, 3] i64[0, 3]",
       "Split { axis: 0, sizes: [0, 2, 0] }"},
      {{0}, E::F32, split(0, {0, 0}), "f32[0] f32[0]", "Split { axis: 0, sizes: [0, 0] }"},
      // More sizes than the kind keeps inline, and more results than the
      // record keeps inline.
      {{1, 7},
       E::F32,
       split(1, {1, 1, 1, 1, 1, 1, 1}),
       "f32[1, 1] f32[1, 1] f32[1, 1] f32[1, 1] f32[1, 1] f32[1, 1] f32[1, 1]",
       "Split { axis: 1, sizes: [1, 1, 1, 1, 1, 1, 1] }"},
      {{4}, E::F32, split(0, {}), refused("Split needs at least one size")},
      {{}, E::F32, split(0, {1}), refused("Split axis is out of range")},
      {{4, 10}, E::F32, split(2, {10}), refused("Split axis is out of range")},
      {{4, 10}, E::F32, split(1, {2, 3}), refused("Split sizes sum to 5, not axis extent 10")},
      {{4, 10}, E::F32, split(1, {8, 3}), refused("Split sizes sum to 11, not axis extent 10")},
      // The sum is not taken modulo 2^32.
      {{4, 1},
       E::F32,
       split(1, {4294967295U, 2}),
       refused("Split sizes sum to 4294967297, not axis extent 1")},
  });
}

TEST_CASE("several results read back through users, producer, the text form, listing and DOT") {
  ComputeGraph g;
  const ValueId x = value_of(g.host_input("x", {4, 6}));
  const auto top = value_of(g.top_k(x, {.axis = 1, .k = 2}));
  const auto pieces = value_of(g.split(top.values, 1, {1, 1}));
  const ValueId sum = value_of(g.add(top.values, pieces[1]));
  CHECK(top == graph::TopKResults{ValueId{1}, ValueId{2}});
  CHECK(pieces == std::vector{ValueId{3}, ValueId{4}});
  CHECK(sum == ValueId{5});
  REQUIRE(g.output(sum).has_value());

  // Both results of each operation lead back to it, and each is read by
  // the operation that names it.
  for (const ValueId value : {top.values, top.indices}) {
    REQUIRE(g.producer(value) != nullptr);
    CHECK(g.producer(value)->id == graph::OperationId{0});
  }
  REQUIRE(g.producer(pieces[1]) != nullptr);
  CHECK(g.producer(pieces[1])->id == graph::OperationId{1});
  const auto users_of = [&](ValueId value) {
    std::vector<std::uint32_t> ids;
    for (const graph::Operation& user : g.users(value)) {
      ids.push_back(user.id.number);
    }
    return ids;
  };
  CHECK(users_of(top.values) == std::vector<std::uint32_t>{1, 2});
  CHECK(users_of(top.indices).empty());
  CHECK(users_of(pieces[0]).empty());
  CHECK(users_of(pieces[1]) == std::vector<std::uint32_t>{2});

  const std::string text = graph::to_text(g);
  CHECK(text.find("%1, %2 = top_k %0 {axis: 1, k: 2, largest: true, sorted: true} : f32[4, 2], "
                  "i64[4, 2]\n") != std::string::npos);
  CHECK(text.find("%3, %4 = split %1 {axis: 1, sizes: [1, 1]} : f32[4, 1], f32[4, 1]\n") !=
        std::string::npos);
  const auto read = graph::parse_text(text);
  REQUIRE(read.has_value());
  CHECK(*read == g);

  // A line that names too few results is refused.
  std::string short_line = text;
  short_line.replace(short_line.find("%3, %4 = split"), 14, "%3 = split");
  CHECK_FALSE(graph::parse_text(short_line).has_value());

  const std::string listing = graph::to_string(g);
  CHECK(listing.find("ValueId(1): f32[4, 2], ValueId(2): i64[4, 2]") != std::string::npos);
  const std::string dot = graph::to_dot(g);
  CHECK(dot.find("ValueId(3): f32[4, 1], ValueId(4): f32[4, 1]") != std::string::npos);

  // Each result counts its own bytes: 32 + 64 for top_k, 16 + 16 for
  // split, 32 for the sum.
  CHECK(graph::summary(g).result_bytes == 160);
}

TEST_CASE("a repeat's body appends the kinds with several results") {
  ComputeGraph g;
  const ValueId x = value_of(g.host_input("x", {3, 8}));
  const auto results = g.repeat({.count = 2, .carried = {x}},
                                [](graph::RegionBuilder& body) -> Result<std::vector<ValueId>> {
                                  const auto halves = body.split(body.arguments()[0], 1, {4, 4});
                                  if (!halves) {
                                    return std::unexpected(halves.error());
                                  }
                                  const auto top = body.top_k((*halves)[1], {.axis = 1, .k = 4});
                                  if (!top) {
                                    return std::unexpected(top.error());
                                  }
                                  const auto joined = body.concat({(*halves)[0], top->values}, 1);
                                  if (!joined) {
                                    return std::unexpected(joined.error());
                                  }
                                  return std::vector{*joined};
                                });
  REQUIRE(results.has_value());
  const auto read = graph::parse_text(graph::to_text(g));
  REQUIRE(read.has_value());
  CHECK(*read == g);
}

TEST_CASE("the kind's own steps: counts, lists, and the one-result forms refused") {
  using graph::op::OpKind;
  const OpKind top = OpKind::of(graph::op::TopK{{.axis = 0, .k = 1}});
  const OpKind split = OpKind::of(graph::op::Split{graph::op::SplitSizes{1, 2}, 0});
  CHECK(top.result_count() == 2);
  CHECK(split.result_count() == 2);
  CHECK(OpKind::gelu().result_count() == 1);
  const TensorShape three{3};
  const TensorShape* inputs[] = {&three};
  TensorShape out;
  CHECK(graph::to_string(top.result_shape_into(inputs, out).error()) ==
        refused("TopK has several results"));
  const E types[] = {E::F32};
  CHECK(graph::to_string(split.result_type(types).error()) ==
        refused_type("Split has several results"));
  CHECK(graph::testing::rule_outcome(split, {three}) == "TensorShape([1]) TensorShape([2])");

  // The public append step takes one shape per result from a kind with
  // several, and records them with the rule's types.
  graph::OperationList operations;
  graph::ValueSet values;
  graph::ShapeMap shapes;
  std::uint32_t next_operation = 0;
  std::uint32_t next_value = 1;
  values.insert(ValueId{0});
  shapes.insert(ValueId{0}, TensorShape{3}, E::I32);
  graph::ShapeList two;
  two.push_back(TensorShape{1});
  two.push_back(TensorShape{1});
  const auto refused_count = graph::append_operation(
      operations, values, shapes, next_operation, next_value, top, graph::InputList{ValueId{0}},
      graph::ShapeList{TensorShape{1}, TensorShape{1}, TensorShape{1}});
  CHECK(graph::to_string(refused_count.error()) == refused("TopK makes 2 results, not 3"));
  CHECK(next_value == 1);
  const auto made = graph::append_operation(operations, values, shapes, next_operation, next_value,
                                            top, graph::InputList{ValueId{0}}, two);
  REQUIRE(made.has_value());
  CHECK(*made == graph::ResultList{ValueId{1}, ValueId{2}});
  CHECK(shapes.known_type(ValueId{1}) == E::I32);
  CHECK(shapes.known_type(ValueId{2}) == E::I64);
}
