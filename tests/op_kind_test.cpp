/*
 * Checks how an operation kind infers result shapes, keeps its options, and behaves when copied,
 * moved and printed. Shape rules are run through one helper that turns either a shape or an error
 * into text, so a table can hold both outcomes as plain strings. Options are stored without being
 * checked, and bad ones come to light when a shape is requested. The last test covers kinds and
 * whole operation records after a move, which must remain usable values.
 */
#include <doctest/doctest.h>

#include <sstream>
#include <string>
#include <utility>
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
  // A mode outside BroadcastMode, refused once the shapes have broadcast.
  const OpKind unknown_mode = OpKind::add({graph::BroadcastMode(3)});
  // refused gives the text that an error with this message prints as, so successes and refusals
  // are compared in the same way.
  const std::string arity = refused("wrong input arity");
  // {{}} is one input of rank 0, while {} is no input at all and fails the arity check. Add aligns
  // from the right: [2, 1, 4] with [3, 1] gives [2, 3, 4]. The two unknown_mode rows fix the order
  // of the checks, since incompatible shapes are reported before the mode is.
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
      {unknown_mode, {{2, 3}, {3}}, refused("Add broadcasting is not a known BroadcastMode")},
      {unknown_mode, {{2}, {3}}, refused("dimensions 2 and 3 cannot be broadcast")},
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
  // The refusal is the same with no inputs and with three, so it does not depend on the arity or
  // the shapes.
  CHECK(rule_outcome(repeat, {}) == expected);
  CHECK(rule_outcome(repeat, {{2}, {3}, {}}) == expected);
}

TEST_CASE("constructors store options unexamined and keep them readable") {
  // A zero extent is only refused once shapes are asked for.
  const OpKind view = OpKind::view(graph::ViewOptions{{4, 0}});
  CHECK(view.tag() == OpKind::Tag::View);
  // get_if points at the stored options when the type matches the kind and is null otherwise, as
  // the GemmOptions request below shows.
  REQUIRE(view.get_if<graph::ViewOptions>() != nullptr);
  CHECK(view.get_if<graph::ViewOptions>()->shape == TensorShape{4, 0});
  CHECK(view.get_if<graph::GemmOptions>() == nullptr);
  // The input [0] and the view [4, 0] both have zero elements, so the counts agree and the zero
  // extent is what gets refused.
  CHECK(rule_outcome(view, {{0}}) == refused("view dimensions must be nonzero"));

  // The four transpose settings are distinct and each is kept as given.
  const std::vector<graph::GemmOptions> settings = {
      {false, false}, {true, false}, {false, true}, {true, true}};
  for (std::size_t i = 0; i < settings.size(); ++i) {
    const OpKind gemm = OpKind::gemm(settings[i]);
    CHECK(*gemm.get_if<graph::GemmOptions>() == settings[i]);
    // Each setting is compared with those before it, which covers all six pairs of the four.
    for (std::size_t j = 0; j < i; ++j) {
      CHECK(OpKind::gemm(settings[j]) != gemm);
    }
  }

  graph::Repeat body{.count = 2, .carried_inputs = 1};
  body.body.yields.push_back(graph::ValueId{4});
  const OpKind repeat = OpKind::repeat(body);
  const OpKind copy = repeat;  // deep copy of the boxed body
  REQUIRE(copy.get_if<graph::Repeat>() != nullptr);
  // Different addresses show that the copy owns its own body, and the next check shows that the
  // contents are equal.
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
  // Both sides of the correct count are tried, 0 and 1 below and 3 above.
  for (const std::uint64_t count : {0ULL, 1ULL, 3ULL}) {
    const auto result = graph::op::exact_arity(two, count);
    REQUIRE_FALSE(result.has_value());
    CHECK(graph::to_string(result.error()) == refused("wrong input arity"));
  }
  // The result is the caller's own pointer, not a copy of the shape. Index 2 is one past the end
  // and gives an arity error instead of reading beyond the array.
  CHECK(*graph::op::input(two, 1) == &b);
  CHECK(graph::to_string(graph::op::input(two, 2).error()) == refused("wrong input arity"));
}

TEST_CASE("a kind or an operation moved from can still be copied, compared and printed") {
  graph::Repeat body{.count = 2, .carried_inputs = 1};
  body.body.yields.push_back(graph::ValueId{0});
  // The three kinds hold their options differently: a boxed body, a list of axes, and a list
  // inside a larger record.
  const std::vector<OpKind> kinds = {
      OpKind::repeat(body), OpKind::of(graph::op::Permute{{1, 0}}),
      OpKind::of(graph::op::Reduce{{graph::ReduceOp::Max, {0, 1, 2, 3, 4, 5}, true}})};
  for (const OpKind& kind : kinds) {
    CAPTURE(graph::op::to_string(kind));
    // Moved by construction and by assignment, as a kind and inside an
    // operation record.
    OpKind source = kind;
    const OpKind constructed = std::move(source);
    CHECK(constructed == kind);
    const OpKind copy = source;  // NOLINT(bugprone-use-after-move): the point of the test
    // What a moved-from kind holds is left open here. It must merely equal its own copy and print
    // as something.
    CHECK(copy == source);
    CHECK(!graph::op::to_string(source).empty());

    OpKind assigned = OpKind::gelu();
    OpKind assigned_from = kind;
    assigned = std::move(assigned_from);
    CHECK(assigned == kind);
    CHECK(OpKind(assigned_from) == assigned_from);
    CHECK(!graph::op::to_string(assigned_from).empty());

    graph::Operation record{graph::OperationId{0}, {graph::ValueId{0}}, {graph::ValueId{1}}, kind};
    const graph::Operation moved_to = std::move(record);
    CHECK(moved_to.kind == kind);
    // The record's operand lists were moved from along with its kind, so the copy and the
    // comparison cover all its members.
    const graph::Operation record_copy = record;
    CHECK(record_copy == record);
    std::ostringstream text;
    text << record.kind;
    CHECK(!text.str().empty());
  }
  // A repeat's box is emptied by the move: the kind moved from is a Gelu.
  OpKind repeat = OpKind::repeat(body);
  const OpKind taken = std::move(repeat);
  // Here the state after the move is fixed, unlike in the loop: without its box the kind cannot
  // remain a repeat.
  CHECK(repeat == OpKind::gelu());
  CHECK(graph::op::to_string(repeat) == "Gelu");
  CHECK(repeat != taken);
}
