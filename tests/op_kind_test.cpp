#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "graph/graph.hpp"
#include "support/rule_outcome.hpp"

using graph::TensorShape;
using graph::op::OpKind;
using graph::testing::refused;
using graph::testing::rule_outcome;

TEST_CASE("GELU copies its one input's shape and add broadcasts its first two") {
  struct Case {
    OpKind kind;
    std::vector<TensorShape> inputs;
    std::string expected;
  };
  const OpKind gelu = OpKind::gelu();
  const OpKind add = OpKind::add({});
  const std::string arity = refused("wrong input arity");
  const std::vector<Case> cases = {
      {gelu, {{}}, "TensorShape([])"},
      {gelu, {{0, 3}}, "TensorShape([0, 3])"},
      {gelu, {}, arity},
      {gelu, {{2}, {2}}, arity},
      {add, {{2, 1, 4}, {3, 1}}, "TensorShape([2, 3, 4])"},
      {add, {{5}, {}}, "TensorShape([5])"},
      {add, {{}, {}}, "TensorShape([])"},
      // A third input is accepted and plays no part.
      {add, {{2, 3}, {3}, {7, 7, 7}}, "TensorShape([2, 3])"},
      {add, {{2}, {3}}, refused("dimensions 2 and 3 cannot be broadcast")},
      {add, {}, arity},
      {add, {{2}}, arity},
  };
  for (const Case& c : cases) {
    CAPTURE(c.expected);
    CHECK(rule_outcome(c.kind, c.inputs) == c.expected);
  }
}

TEST_CASE("a repeat kind is always refused by the shape dispatch") {
  const OpKind repeat = OpKind::repeat(graph::Repeat{.count = 3});
  const std::string expected = refused("repeat result shapes are defined by carried values");
  CHECK(rule_outcome(repeat, {}) == expected);
  CHECK(rule_outcome(repeat, {{2}, {3}, {}}) == expected);
}

TEST_CASE("constructors store options unexamined and keep them readable") {
  // A zero extent is only refused once shapes are asked for.
  const OpKind view = OpKind::view(graph::ViewOptions{{4, 0}});
  CHECK(view.tag() == OpKind::Tag::View);
  REQUIRE(view.get_if<graph::ViewOptions>() != nullptr);
  CHECK(view.get_if<graph::ViewOptions>()->shape == TensorShape{4, 0});
  CHECK(view.get_if<graph::GemmOptions>() == nullptr);
  CHECK(rule_outcome(view, {{0}}) == refused("view dimensions must be nonzero"));

  // The four transpose settings are distinct and each is kept as given.
  const std::vector<graph::GemmOptions> settings = {
      {false, false}, {true, false}, {false, true}, {true, true}};
  for (std::size_t i = 0; i < settings.size(); ++i) {
    const OpKind gemm = OpKind::gemm(settings[i]);
    CHECK(*gemm.get_if<graph::GemmOptions>() == settings[i]);
    for (std::size_t j = 0; j < i; ++j) {
      CHECK(OpKind::gemm(settings[j]) != gemm);
    }
  }

  graph::Repeat body{.count = 2, .carried_inputs = 1};
  body.body.yields.push_back(graph::ValueId{4});
  const OpKind repeat = OpKind::repeat(body);
  const OpKind copy = repeat;  // deep copy of the boxed body
  REQUIRE(copy.get_if<graph::Repeat>() != nullptr);
  CHECK(copy.get_if<graph::Repeat>() != repeat.get_if<graph::Repeat>());
  CHECK(*copy.get_if<graph::Repeat>() == body);
  CHECK(copy.tag() == OpKind::Tag::Repeat);
  CHECK(graph::op::name(copy.tag()) == "Repeat");
}

TEST_CASE("the arity checks refuse too few and too many inputs alike") {
  const TensorShape a{1};
  const TensorShape b{2};
  const TensorShape* two[] = {&a, &b};
  CHECK(graph::op::exact_arity(two, 2).has_value());
  for (const std::uint64_t count : {0ULL, 1ULL, 3ULL}) {
    const auto result = graph::op::exact_arity(two, count);
    REQUIRE_FALSE(result.has_value());
    CHECK(graph::to_string(result.error()) == refused("wrong input arity"));
  }
  CHECK(*graph::op::input(two, 1) == &b);
  CHECK(graph::to_string(graph::op::input(two, 2).error()) == refused("wrong input arity"));
}
