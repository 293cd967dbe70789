// The generic append, append(kind, inputs): any kind but Repeat, on a graph
// and in a repeat's body, recorded and refused exactly as its typed door
// records and refuses it.

#include <doctest/doctest.h>

#include <functional>
#include <string>
#include <vector>

#include "graph/graph.hpp"

namespace {

using graph::ComputeGraph;
using graph::ElementType;
using graph::GraphError;
using graph::Result;
using graph::ResultList;
using graph::ValueId;
using graph::op::OpKind;

// The values every case starts from: x f32[2, 3], w f32[3, 4], b f32[2, 3],
// scores f32[2, 2] (an attention of x over b's rows) and an unknown value.
struct Start {
  // The members are in the order inputs_of creates them, since it fills the struct by position.
  ValueId x;
  ValueId w;
  ValueId b;
  ValueId scores;
  // inputs_of supplies only four initialisers, so this default stays. Its graphs hold ids 0 to 3,
  // which leaves 99 naming nothing.
  ValueId unknown{99};
};

// Braced initialisers run left to right, so each fresh graph numbers x 0, w 1, b 2 and scores 3.
// The tests rely on this when they compare ids taken from two graphs.
Start inputs_of(ComputeGraph& g) {
  return {*g.host_input("x", {2, 3}), *g.parameter("w", {3, 4}), *g.host_input("b", {2, 3}),
          *g.host_input("scores", {2, 2})};
}

// The results a typed door made, as a list.
ResultList listed(const Result<ValueId>& made) {
  // A refusal ends the test case here, so the dereference below is reached only when there is a
  // value.
  REQUIRE(made);
  return ResultList{*made};
}
ResultList listed(const Result<graph::TopKResults>& made) {
  REQUIRE(made);
  // Values come before indices, and the list from the generic append must have the same order to
  // compare equal.
  return ResultList{made->values, made->indices};
}
ResultList listed(const Result<std::vector<ValueId>>& made) {
  REQUIRE(made);
  return ResultList(std::span<const ValueId>(*made));
}

}  // namespace

// Each case runs twice from the same inputs, once through the typed door and once through append,
// each in its own graph. The result ids, the graphs and their texts must then agree.
TEST_CASE("append(kind, inputs) records what the kind's typed door records") {
  struct Case {
    std::string name;
    // The door unwraps its own result through listed, while generic hands back the Result so that
    // the loop can print the error it holds.
    std::function<ResultList(ComputeGraph&, const Start&)> door;
    std::function<Result<ResultList>(ComputeGraph&, const Start&)> generic;
  };
  const Case cases[] = {
      {"gemm", [](ComputeGraph& g, const Start& s) { return listed(g.gemm(s.x, s.w)); },
       [](ComputeGraph& g, const Start& s) { return g.append(OpKind::gemm({}), {s.x, s.w}); }},
      {"view, whose door takes a fast path",
       [](ComputeGraph& g, const Start& s) { return listed(g.view(s.x, {3, 2})); },
       [](ComputeGraph& g, const Start& s) {
         // Both shapes hold six elements, 2 * 3 and 3 * 2, as a view must preserve the count.
         return g.append(OpKind::view({graph::TensorShape{3, 2}}), {s.x});
       }},
      {"concat of three",
       [](ComputeGraph& g, const Start& s) { return listed(g.concat({s.x, s.b, s.x}, 0)); },
       [](ComputeGraph& g, const Start& s) {
         // x is passed twice, so a repeated input must keep both of its places in the list.
         return g.append(OpKind::of(graph::op::Concat{.axis = 0}), {s.x, s.b, s.x});
       }},
      {"a constant, which takes no input",
       [](ComputeGraph& g, const Start& /*s*/) {
         return listed(g.constant(std::int64_t{7}, ElementType::I32));
       },
       [](ComputeGraph& g, const Start& /*s*/) {
         // The kind carries the literal and its element type, so the input list is an empty span.
         return g.append(
             OpKind::of(graph::op::Constant{graph::op::Literal::integer(7), ElementType::I32}),
             std::span<const ValueId>());
       }},
      {"top_k, two results",
       [](ComputeGraph& g, const Start& s) { return listed(g.top_k(s.x, {.axis = 1, .k = 2})); },
       [](ComputeGraph& g, const Start& s) {
         return g.append(OpKind::of(graph::op::TopK{{.axis = 1, .k = 2}}), {s.x});
       }},
      {"split into three",
       [](ComputeGraph& g, const Start& s) { return listed(g.split(s.x, 1, {1, 1, 1})); },
       [](ComputeGraph& g, const Start& s) {
         // The sizes 1 + 1 + 1 cover the 3 columns of x. The kind takes its sizes before the axis,
         // the door the axis first.
         return g.append(OpKind::of(graph::op::Split{graph::op::SplitSizes{1, 1, 1}, 1}), {s.x});
       }},
      {"attention with a bias its options name",
       [](ComputeGraph& g, const Start& s) {
         return listed(g.flash_attention_with_options(s.x, s.b, s.b, {.bias = s.scores}));
       },
       [](ComputeGraph& g, const Start& s) {
         // The bias travels in the options only. The input list stays at three, and append has to
         // find scores through the kind.
         return g.append(OpKind::flash_attention({.bias = s.scores}), {s.x, s.b, s.b});
       }},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    // Two graphs are needed: in a shared one the second append would get new ids, and the
    // comparison of results would fail.
    ComputeGraph by_door;
    const ResultList made_by_door = c.door(by_door, inputs_of(by_door));
    ComputeGraph generic;
    const Result<ResultList> made = c.generic(generic, inputs_of(generic));
    REQUIRE_MESSAGE(made.has_value(), graph::to_string(made.error()));
    CHECK(*made == made_by_door);
    CHECK(generic == by_door);
    CHECK(graph::to_text(generic) == graph::to_text(by_door));
  }
}

// Each case starts from a fresh graph, so one refusal can't affect the next. The error must match
// in variant and in content, message text included.
TEST_CASE("append(kind, inputs) refuses as the typed door does, and changes nothing") {
  struct Case {
    std::string name;
    std::function<Result<ResultList>(ComputeGraph&, const Start&)> generic;
    GraphError expected;
  };
  const Case cases[] = {
      {"an unknown input",
       [](ComputeGraph& g, const Start& s) { return g.append(OpKind::gelu(), {s.unknown}); },
       GraphError::UnknownValue{ValueId{99}}},
      {"the shape rule's refusal",
       [](ComputeGraph& g, const Start& s) { return g.append(OpKind::gemm({}), {s.x, s.b}); },
       GraphError::InvalidShape{"GEMM inner dimensions do not match"}},
      {"too many inputs for a kind with several results",
       [](ComputeGraph& g, const Start& s) {
         // The same kind with x alone is accepted in the test above, so the extra b is what brings
         // the refusal.
         return g.append(OpKind::of(graph::op::TopK{{.axis = 1, .k = 2}}), {s.x, s.b});
       },
       GraphError::InvalidShape{"wrong input arity"}},
      {"the type rule's refusal",
       [](ComputeGraph& g, const Start& s) {
         // x and b have equal shapes, [2, 3], so only their f32 element type is left to refuse.
         return g.append(OpKind::of(graph::op::Logical{graph::LogicalOp::And}), {s.x, s.b});
       },
       GraphError::InvalidType{"Logical operands must be bool, not f32"}},
      {"a repeat, which takes its body",
       [](ComputeGraph& g, const Start& s) {
         // One input matches carried_inputs = 1, so the refusal is about the missing body and not
         // about a count.
         return g.append(OpKind::repeat(graph::Repeat{.count = 1, .carried_inputs = 1}), {s.x});
       },
       GraphError::InvalidShape{"a repeat is appended with its body, by repeat(request, body)"}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    ComputeGraph g;
    const Start s = inputs_of(g);
    // The copy is taken after the inputs are made, so the check at the end covers just what the
    // append did.
    const ComputeGraph before = g;
    const Result<ResultList> made = c.generic(g, s);
    REQUIRE_FALSE(made.has_value());
    CHECK(made.error() == c.expected);
    CHECK(g == before);
  }
}

TEST_CASE("append(kind, inputs) builds a repeat's body as its typed doors do") {
  // The two graphs differ only in how the softmax enters the body, so comparing them isolates that
  // step.
  const auto build = [](bool generic) {
    ComputeGraph g;
    const ValueId x = *g.host_input("x", {2, 3});
    const auto out = g.repeat({.count = 2, .carried = {x}}, [&](graph::RegionBuilder& body) {
      const ValueId argument = body.arguments()[0];
      // append gives a list where softmax gives one id. Taking front() and wrapping it in a Result
      // gives both arms of the conditional the same type.
      const Result<ValueId> made =
          generic ? Result<ValueId>(
                        body.append(OpKind::of(graph::op::Softmax{.axis = 1}), {argument})->front())
                  : body.softmax(argument, 1);
      // One value is yielded for the one carried input, and softmax keeps its [2, 3] shape, so the
      // second pass can take it.
      return Result<std::vector<ValueId>>(std::vector{*made});
    });
    REQUIRE(out);
    return g;
  };
  CHECK(build(true) == build(false));
}
