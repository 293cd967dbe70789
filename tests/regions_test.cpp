// Graph outputs, value sequences and repeat regions: every refusal of
// output, sequence and repeat in its check order with its exact rendering,
// the numbering of a body, the operation a repeat appends, nesting, and the
// strong guarantee (the graph equals its copy from before every refusal,
// overflow and exception, and no identifier is consumed).

#include <doctest/doctest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <variant>
#include <vector>

#include "graph/graph.hpp"
#include "support/graph_at_limit.hpp"

namespace {

using graph::ComputeGraph;
using graph::GraphError;
using graph::RegionBuilder;
using graph::RepeatRequest;
using graph::Result;
using graph::TensorShape;
using graph::ValueId;
using graph::ValueSequenceId;
using Yields = Result<std::vector<ValueId>>;
using Body = std::function<Yields(RegionBuilder&)>;

// The outcome of a call as text: the error's rendering, or "ok".
template <class T>
std::string outcome(const Result<T>& result) {
  // Works for a result of whatever type: success collapses to "ok", so a call that was expected to
  // be refused but succeeded fails its check with readable text. error() is read on the failure
  // branch alone, since a result that holds a value has no error to give.
  return result ? std::string("ok") : graph::to_string(result.error());
}

// Yields the body's first arguments unchanged: a body that does nothing.
Body pass_through(std::size_t count) {
  // The count is captured by value because the returned body runs after this function has ended.
  // Arguments come in the order carried, invariant, iterated, so a repeat with n carried values
  // accepts pass_through(n); a smaller count gives a YieldArity refusal. The count must not exceed
  // the number of arguments, or the end iterator would lie past them.
  return [count](RegionBuilder& body) -> Yields {
    return std::vector<ValueId>(body.arguments().begin(),
                                body.arguments().begin() + static_cast<std::ptrdiff_t>(count));
  };
}

// The ids are numbers in the body's own numbering, not the graph's. They need not exist:
// yielding({0, 1, 40}) is how the tests hand an unknown or surplus yield to a repeat.
Body yielding(std::vector<ValueId> yields) {
  return [yields](RegionBuilder& /*body*/) -> Yields { return yields; };
}

// x, y: [2, 3]; z: [4]; w0, w1: [3, 3]; the sequences "w" = [w0, w1] and
// "none" = [].
struct Fixture {
  // Members are initialized in declaration order, so the graph must stay first. The order also
  // fixes the numbers that the tests spell out: x, y, z, w0, w1 are values 0 to 4, the sequences w
  // and none are 0 and 1, and the next free value is 5. Adding or moving a member here shifts
  // those expectations.
  ComputeGraph graph;
  ValueId x = *graph.host_input("x", {2, 3});
  ValueId y = *graph.host_input("y", {2, 3});
  ValueId z = *graph.parameter("z", {4});
  ValueId w0 = *graph.parameter("w0", {3, 3});
  ValueId w1 = *graph.parameter("w1", {3, 3});
  ValueSequenceId w = *graph.sequence("w", {w0, w1});
  // An empty sequence can be made without a refusal; it is a repeat that iterates over it which is
  // refused, as its count of at least 1 exceeds the 0 entries available.
  ValueSequenceId none = *graph.sequence("none", std::span<const ValueId>{});
};

}  // namespace

TEST_CASE("output marks values once, in the order of their first marking") {
  Fixture f;
  CHECK(f.graph.outputs().empty());
  const ComputeGraph before = f.graph;
  // The fixture holds values 0 to 4, so 5 is the first number not yet given out, and 4294967295 is
  // the largest that 32 bits can hold.
  CHECK(outcome(f.graph.output(ValueId{5})) == "UnknownValue(ValueId(5))");
  CHECK(outcome(f.graph.output(ValueId{4294967295U})) == "UnknownValue(ValueId(4294967295))");
  CHECK(f.graph == before);

  // z (2) is marked before x (0), so the checks below tell the order of marking apart from the
  // order of the numbers.
  REQUIRE(f.graph.output(f.z));
  REQUIRE(f.graph.output(f.x));
  const ComputeGraph marked = f.graph;
  REQUIRE(f.graph.output(f.z));  // again: accepted, changes nothing
  CHECK(f.graph == marked);
  CHECK(f.graph.outputs().size() == 2);
  CHECK(f.graph.outputs()[0] == f.z);
  CHECK(f.graph.outputs()[1] == f.x);
  // Outputs take part in graph equality: marking is the sole difference between these two graphs.
  CHECK(f.graph != before);
}

TEST_CASE("sequence refusals come in check order and consume no sequence id") {
  Fixture f;
  const ComputeGraph before = f.graph;
  struct Case {
    std::string name;
    std::vector<ValueId> values;
    std::string expected;
  };
  const ValueId unknown{9};
  // Several rows give more than one reason to refuse, so the text shows which check comes first:
  // the name, then whether every value is known, then the shapes. Within one check the earliest
  // entry is named: with x, 9, 8 it is 9, and with z, x, y it is entry 1, the first that differs
  // from the entry before it.
  const std::vector<Case> cases = {
      {"", {}, "EmptyName"},
      {"", {unknown}, "EmptyName"},
      {"s", {f.x, unknown, ValueId{8}}, "UnknownValue(ValueId(9))"},
      {"s", {f.x, f.z, unknown}, "UnknownValue(ValueId(9))"},  // unknown before shape
      {"s", {f.x, f.y, f.z}, "SequenceShape { entry: 2 }"},
      {"s", {f.z, f.x, f.y}, "SequenceShape { entry: 1 }"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.values.size());
    CHECK(outcome(f.graph.sequence(c.name, c.values)) == c.expected);
    CHECK(f.graph == before);
  }
  // The fixture took sequence ids 0 and 1, so a counter still at 2 shows that none of the refused
  // calls above used one up.
  CHECK(f.graph.next_sequence() == 2);
  // The same value may appear more than once in a sequence; y fills entries 0 and 2.
  const ValueSequenceId s = *f.graph.sequence("pair", {f.y, f.x, f.y});
  CHECK(s == ValueSequenceId{2});
  const graph::ValueSequence* stored = f.graph.value_sequence(s);
  REQUIRE(stored != nullptr);
  CHECK(*stored == graph::ValueSequence{s, "pair", {f.y, f.x, f.y}});
  // Comparing addresses shows that the lookup returns the stored entry itself and not a copy of
  // it.
  CHECK(stored == &f.graph.sequences().back());
  CHECK(f.graph.value_sequence(ValueSequenceId{3}) == nullptr);
  CHECK(f.graph.value_sequence(f.none)->values.empty());
  // With no sequences in the graph, even id 0 is unknown and gives null.
  CHECK(ComputeGraph().value_sequence(ValueSequenceId{0}) == nullptr);
}

TEST_CASE("repeat refusals come in check order with their exact renderings") {
  Fixture f;
  const ValueId unknown{9};
  const ValueSequenceId missing{7};
  struct Case {
    std::string what;
    RepeatRequest request;
    Body body;
    std::string expected;
  };
  // A request lists the count, the carried values, the invariant values and the iterated
  // sequences. The rows follow the check order: emptiness, unknown values, unknown sequences,
  // short sequences, then the body's own error, and last its yields by number, by being known and
  // by shape. Rows with two reasons to refuse pin the order between neighbouring checks, so a new
  // check needs a row against the one before it and the one after.
  const std::vector<Case> cases = {
      {"count 0", {0, {f.x}, {}, {}}, pass_through(1), "EmptyRepeat"},
      {"nothing carried", {3, {}, {f.x}, {}}, pass_through(0), "EmptyRepeat"},
      {"empty before unknown", {0, {unknown}, {}, {missing}}, pass_through(1), "EmptyRepeat"},
      {"unknown carried", {1, {f.x, unknown}, {}, {}}, pass_through(2), "UnknownValue(ValueId(9))"},
      {"carried before invariant",
       {1, {ValueId{8}}, {unknown}, {}},
       pass_through(1),
       "UnknownValue(ValueId(8))"},
      {"unknown invariant",
       {1, {f.x}, {f.z, unknown}, {}},
       pass_through(1),
       "UnknownValue(ValueId(9))"},
      {"unknown value before sequence",
       {1, {f.x}, {unknown}, {missing}},
       pass_through(1),
       "UnknownValue(ValueId(9))"},
      {"unknown sequence",
       {1, {f.x}, {}, {f.w, missing}},
       pass_through(1),
       "UnknownSequence(ValueSequenceId(7))"},
      {"every sequence known before any length",
       {3, {f.x}, {}, {f.w, missing}},
       pass_through(1),
       "UnknownSequence(ValueSequenceId(7))"},
      {"short sequence",
       {3, {f.x}, {}, {f.w}},
       pass_through(1),
       "ShortSequence { sequence: ValueSequenceId(0), available: 2, required: 3 }"},
      {"empty sequence",
       {1, {f.x}, {}, {f.w, f.none}},
       pass_through(1),
       "ShortSequence { sequence: ValueSequenceId(1), available: 0, required: 1 }"},
      {"body error, unchanged",
       {2, {f.x}, {}, {}},
       [](RegionBuilder& body) -> Yields {
         // The argument has the shape of x, [2, 3], so multiplying it by itself pairs an inner 3
         // with a 2 and is refused.
         auto bad = body.gemm(body.arguments()[0], body.arguments()[0]);
         if (!bad) {
           return std::unexpected(bad.error());
         }
         return std::vector{*bad};
       },
       R"(InvalidShape("GEMM inner dimensions do not match"))"},
      {"body's own error, unchanged",
       {2, {f.x}, {}, {}},
       [](RegionBuilder& /*body*/) -> Yields {
         // This repeat carries one value, so its own shape check could name index 0 at most.
         // Seeing 41 come back proves the body's error was passed on untouched.
         return std::unexpected(GraphError(GraphError::YieldShape{.index = 41}));
       },
       "YieldShape { index: 41 }"},
      {"too many yields",
       {2, {f.x, f.y}, {}, {}},
       yielding({ValueId{0}, ValueId{1}, ValueId{40}}),
       "YieldArity { expected: 2, actual: 3 }"},
      {"too few yields",
       {2, {f.x, f.y}, {}, {}},
       pass_through(1),
       "YieldArity { expected: 2, actual: 1 }"},
      {"no yields", {1, {f.x}, {}, {}}, yielding({}), "YieldArity { expected: 1, actual: 0 }"},
      {"unknown yield",
       {1, {f.x, f.y}, {f.z}, {}},
       yielding({ValueId{1}, ValueId{3}}),
       "UnknownValue(ValueId(3))"},
      {"every yield known before any shape",
       {1, {f.x, f.y}, {f.z}, {}},
       yielding({ValueId{2}, ValueId{40}}),
       "UnknownValue(ValueId(40))"},
      {"yield shape",
       {1, {f.x, f.y}, {f.z}, {}},
       yielding({ValueId{1}, ValueId{2}}),
       "YieldShape { index: 1 }"},
      {"yield of the other carried shape",
       {1, {f.z, f.x}, {}, {}},
       yielding({ValueId{1}, ValueId{1}}),
       "YieldShape { index: 0 }"},
      {"a graph value is not a body value",
       {1, {f.x}, {}, {}},
       [&f](RegionBuilder& body) -> Yields {
         // Ids are plain numbers looked up in the builder they are given to. The body here has one
         // value, 0, so 4 is unknown; a graph value whose number also exists in the body, such as
         // f.x with 0, would silently mean the body's argument instead.
         auto sum = body.add(body.arguments()[0], f.w1);  // ValueId(4): not in the body
         if (!sum) {
           return std::unexpected(sum.error());
         }
         return std::vector{*sum};
       },
       "UnknownValue(ValueId(4))"},
      {"a body holds no sequences",
       {1, {f.x}, {}, {}},
       [&f](RegionBuilder& body) -> Yields {
         // f.w is sequence 0 of the graph, but the lookup is made in the body. A nested repeat
         // therefore has to receive a sequence's entry as a carried or invariant value, as the
         // nesting test below does.
         return body.repeat({1, {body.arguments()[0]}, {}, {f.w}}, pass_through(1));
       },
       "UnknownSequence(ValueSequenceId(0))"},
      {"nested refusal passes through",
       {1, {f.x}, {}, {}},
       [](RegionBuilder& body) -> Yields { return body.repeat({}, pass_through(1)); },
       "EmptyRepeat"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    const ComputeGraph before = f.graph;
    CHECK(outcome(f.graph.repeat(c.request, c.body)) == c.expected);
    CHECK(f.graph == before);
  }
  // Nothing was consumed: the next repeat gets the numbers any of them would have.
  const auto results = f.graph.repeat({2, {f.x, f.y}, {}, {}}, pass_through(2));
  REQUIRE(results);
  // The fixture's values end at 4, so the two results are 5 and 6.
  CHECK(*results == std::vector{ValueId{5}, ValueId{6}});
  // Inputs, parameters and sequences take no operation id, and neither did the refused repeats, so
  // this first accepted one gets 0.
  CHECK(f.graph.operations().back().id == graph::OperationId{0});
}

TEST_CASE("a repeat appends one operation with its body numbered on its own") {
  Fixture f;
  const ValueId bias = *f.graph.parameter("b", {3});  // ValueId(5)
  // Reads 6, the number after the bias. The single result must get exactly this id, because the
  // values made inside the body are counted separately and do not move the graph's counter.
  const ValueId before_value{f.graph.next_value()};
  std::vector<ValueId> arguments_seen;
  const auto results =
      f.graph.repeat({2, {f.x}, {bias}, {f.w}}, [&](RegionBuilder& body) -> Yields {
        // Copied out so that the ids can still be compared once the body has returned.
        arguments_seen.assign(body.arguments().begin(), body.arguments().end());
        // One carried, one invariant and one iterated input give arguments 0, 1 and 2, so the
        // first value computed in the body is 3.
        CHECK(body.next_value() == 3);
        CHECK(*body.value_shape(ValueId{0}) == TensorShape{2, 3});
        CHECK(*body.value_shape(ValueId{1}) == TensorShape{3});
        // An iterated sequence contributes one argument with the shape of a single entry, however
        // many entries it holds.
        CHECK(*body.value_shape(ValueId{2}) == TensorShape{3, 3});
        CHECK(body.value_shape(ValueId{3}) == nullptr);
        // [2, 3] times [3, 3] gives [2, 3], and adding the [3] bias by broadcasting keeps it. The
        // yield must end with the carried shape [2, 3], or the repeat would be refused with
        // YieldShape.
        const ValueId h = *body.gemm(ValueId{0}, ValueId{2});
        const ValueId biased = *body.add(h, ValueId{1});
        const ValueId out = *body.gelu(biased);
        return std::vector{out};
      });
  REQUIRE(results);
  CHECK(arguments_seen == std::vector{ValueId{0}, ValueId{1}, ValueId{2}});
  CHECK(*results == std::vector{before_value});
  CHECK(*f.graph.value_shape(before_value) == TensorShape{2, 3});
  CHECK(f.graph.next_value() == before_value.number + 1);

  REQUIRE(f.graph.operations().size() == 1);
  const graph::Operation& op = f.graph.operations()[0];
  CHECK(op.id == graph::OperationId{0});
  // Carried inputs come first, then the invariant ones. The sequence is not among the operation's
  // inputs; it is recorded in the repeat's iterated_inputs.
  CHECK(op.inputs == graph::InputList{f.x, bias});
  CHECK(op.results == graph::ResultList{before_value});

  // The expected body is written out by hand instead of being made with a builder, so a mistake in
  // the builder cannot appear on both sides of the comparison.
  graph::Region body;
  body.arguments = {ValueId{0}, ValueId{1}, ValueId{2}};
  body.operations = {
      {graph::OperationId{0}, {ValueId{0}, ValueId{2}}, {ValueId{3}}, graph::op::OpKind::gemm({})},
      {graph::OperationId{1},
       {ValueId{3}, ValueId{1}},
       {ValueId{4}},
       graph::op::OpKind::add({graph::BroadcastMode::Numpy})},
      {graph::OperationId{2}, {ValueId{4}}, {ValueId{5}}, graph::op::OpKind::gelu()},
  };
  body.yields = {ValueId{5}};
  body.value_shapes = {{ValueId{0}, {2, 3}}, {ValueId{1}, {3}},    {ValueId{2}, {3, 3}},
                       {ValueId{3}, {2, 3}}, {ValueId{4}, {2, 3}}, {ValueId{5}, {2, 3}}};
  // The fixture names no element type for its values, and the whole body is expected to be F32.
  for (const auto& [value, shape] : body.value_shapes) {
    body.value_types.emplace(value, graph::ElementType::F32);
  }
  // The two input counts divide the operation's flat input list: of {x, bias}, the first 1 is
  // carried and the next 1 is invariant.
  const graph::Repeat expected{.count = 2,
                               .carried_inputs = 1,
                               .invariant_inputs = 1,
                               .iterated_inputs = {f.w},
                               .body = body};
  CHECK(op.kind == graph::op::OpKind::repeat(expected));
  REQUIRE(op.kind.get_if<graph::Repeat>() != nullptr);
  CHECK(op.kind.get_if<graph::Repeat>()->body == body);
}

TEST_CASE("carried values come back in order, each with its carried shape") {
  Fixture f;
  // Two carried values swapped by the body: each yield keeps its own shape.
  const auto results =
      f.graph.repeat({5, {f.z, f.x, f.y}, {f.w0}, {}}, [](RegionBuilder& body) -> Yields {
        const auto a = body.arguments();
        // The arguments are z, x, y, w0, so this yields z, y, x. The swap is accepted because x
        // and y are both [2, 3]; moving z, which is [4], would be a YieldShape refusal.
        return std::vector{a[0], a[2], a[1]};
      });
  REQUIRE(results);
  REQUIRE(results->size() == 3);
  CHECK(*f.graph.value_shape((*results)[0]) == TensorShape{4});
  CHECK(*f.graph.value_shape((*results)[1]) == TensorShape{2, 3});
  CHECK(*f.graph.value_shape((*results)[2]) == TensorShape{2, 3});
  CHECK(f.graph.operations()[0].results == graph::ResultList{ValueId{5}, ValueId{6}, ValueId{7}});
  CHECK(f.graph.operations()[0].inputs == graph::InputList{f.z, f.x, f.y, f.w0});
  // A body that yields its arguments holds no operations.
  CHECK(f.graph.operations()[0].kind.get_if<graph::Repeat>()->body.operations.empty());
}

TEST_CASE("repeats nest, each body numbered from 0") {
  Fixture f;
  const auto results = f.graph.repeat({2, {f.x}, {}, {f.w}}, [](RegionBuilder& outer) -> Yields {
    // Arguments: 0 carried x, 1 an entry of "w".
    const ValueId h = *outer.gemm(ValueId{0}, ValueId{1});  // ValueId(2)
    // The request uses the outer body's numbers, 2 for h and 1 for the entry of "w". Inside the
    // inner body the same two become arguments 0 and 1, so a number has a meaning only together
    // with its builder.
    auto inner = outer.repeat({3, {h}, {ValueId{1}}, {}}, [](RegionBuilder& body) -> Yields {
      CHECK(body.arguments().size() == 2);
      CHECK(*body.value_shape(ValueId{1}) == TensorShape{3, 3});
      const ValueId g = *body.gemm(ValueId{0}, ValueId{1});  // ValueId(2) again
      return std::vector{*body.gelu(g)};
    });
    if (!inner) {
      return std::unexpected(inner.error());
    }
    // In the outer body 0 and 1 are arguments and 2 is h, so the inner result is 3. That the inner
    // body also has a value 3 is a coincidence of separate counting.
    CHECK(*inner == std::vector{ValueId{3}});
    CHECK(outer.operations().back().id == graph::OperationId{1});
    // A repeat returns its results in the type a body has to return, so the inner results serve
    // directly as the outer yields.
    return inner;
  });
  REQUIRE(results);
  // This refers into the graph's own storage, so f.graph must not be changed while it is in use;
  // the output marked further down goes to a copy.
  const graph::Region& outer = f.graph.operations()[0].kind.get_if<graph::Repeat>()->body;
  REQUIRE(outer.operations.size() == 2);
  CHECK(outer.yields == std::vector{ValueId{3}});
  const graph::Operation& nested = outer.operations[1];
  CHECK(nested.inputs == graph::InputList{ValueId{2}, ValueId{1}});
  const graph::Repeat* loop = nested.kind.get_if<graph::Repeat>();
  REQUIRE(loop != nullptr);
  CHECK(loop->count == 3);
  CHECK(loop->iterated_inputs.empty());
  CHECK(loop->body.arguments == std::vector{ValueId{0}, ValueId{1}});
  REQUIRE(loop->body.operations.size() == 2);
  CHECK(loop->body.operations[0].id == graph::OperationId{0});
  CHECK(loop->body.operations[0].results == graph::ResultList{ValueId{2}});
  CHECK(loop->body.yields == std::vector{ValueId{3}});
  // Two arguments, the gemm and the gelu: shapes are kept for arguments as well as for computed
  // values.
  CHECK(loop->body.value_shapes.size() == 4);

  // The copy of a graph with nested bodies is equal, and a difference deep
  // inside is not.
  ComputeGraph copy = f.graph;
  CHECK(copy == f.graph);
  REQUIRE(copy.output(ValueId{5}));
  CHECK(copy != f.graph);
}

TEST_CASE("an exception from the body leaves the graph as it was") {
  Fixture f;
  const ComputeGraph before = f.graph;
  CHECK_THROWS_AS((void)f.graph.repeat({1, {f.x}, {}, {}},
                                       [](RegionBuilder& body) -> Yields {
                                         (void)body.gelu(ValueId{0});
                                         // The body has already appended a gelu at this point. The
                                         // exception must reach the caller as it is, not turned
                                         // into a GraphError, and the half-built body must leave
                                         // no trace.
                                         throw std::bad_alloc();
                                       }),
                  std::bad_alloc);
  CHECK(f.graph == before);
}

TEST_CASE("counters at their limit: nothing changes and no identifier is taken") {
  // The largest 32-bit number. A counter holds the next id to give out, so limit - 1 is the last
  // id that can be taken; taking it moves the counter to limit, from where it cannot advance.
  // Running out is thrown as an InvariantFailure, not returned as a refusal.
  constexpr std::uint32_t limit = 4294967295U;
  const std::string overflow = "attempt to add with overflow";

  SUBCASE("the sequence counter") {
    // The arguments set the value, operation and sequence counters, in that order; the last may be
    // left out.
    ComputeGraph g = graph::graph_with_counters(0, 0, limit - 1);
    const ValueId x = *g.host_input("x", {2});
    CHECK(*g.sequence("last", {x}) == ValueSequenceId{limit - 1});
    const ComputeGraph before = g;
    CHECK_THROWS_WITH_AS((void)g.sequence("one more", {x}), overflow.c_str(),
                         graph::InvariantFailure);
    CHECK(g == before);
    // Refusals are still refusals at the limit.
    CHECK(outcome(g.sequence("", {x})) == "EmptyName");
    // x is value 0, so 1 is unknown.
    CHECK(outcome(g.sequence("s", {ValueId{1}})) == "UnknownValue(ValueId(1))");
  }
  SUBCASE("the value counter: room for every result first") {
    // x takes limit - 3 and y takes limit - 2, which leaves one id, limit - 1. A repeat with two
    // results must fail before taking it, and the last check shows that it did: a repeat with one
    // result still receives limit - 1.
    ComputeGraph g = graph::graph_with_counters(limit - 3, 0);
    const ValueId x = *g.host_input("x", {2});
    const ValueId y = *g.host_input("y", {2});
    const ComputeGraph before = g;
    CHECK_THROWS_WITH_AS((void)g.repeat({1, {x, y}, {}, {}}, pass_through(2)), overflow.c_str(),
                         graph::InvariantFailure);
    CHECK(g == before);
    // Refusals come first, then the counter.
    CHECK(outcome(g.repeat({1, {x, y}, {}, {}}, pass_through(1))) ==
          "YieldArity { expected: 2, actual: 1 }");
    CHECK(*g.repeat({1, {x}, {y}, {}}, pass_through(1)) == std::vector{ValueId{limit - 1}});
  }
  SUBCASE("the operation counter") {
    // With the operation counter already at its limit not even one operation fits, while inputs
    // still work because they take a value id alone.
    ComputeGraph g = graph::graph_with_counters(0, limit);
    const ValueId x = *g.host_input("x", {2});
    const ComputeGraph before = g;
    CHECK_THROWS_WITH_AS((void)g.repeat({1, {x}, {}, {}}, pass_through(1)), overflow.c_str(),
                         graph::InvariantFailure);
    CHECK(g == before);
    REQUIRE(g.output(x));  // outputs need no identifier
  }
}

TEST_CASE("every GraphError variant is returned by some builder call") {
  Fixture f;
  // Errors are gathered in the order of the variant's alternatives, since the loop at the end
  // compares each position with its index. A new alternative needs a call here at the matching
  // place.
  std::vector<GraphError> seen;
  const auto keep = [&](const auto& result) {
    // error() may be read only from a failed result, so the test has to stop here if a call
    // succeeds.
    REQUIRE_FALSE(result.has_value());
    seen.push_back(result.error());
  };
  keep(f.graph.host_input("", {1}));
  keep(f.graph.output(ValueId{99}));
  keep(f.graph.repeat({1, {f.x}, {}, {ValueSequenceId{5}}}, pass_through(1)));
  keep(f.graph.repeat({0, {f.x}, {}, {}}, pass_through(1)));
  keep(f.graph.repeat({3, {f.x}, {}, {f.w}}, pass_through(1)));
  keep(f.graph.repeat({1, {f.x}, {}, {}}, pass_through(0)));
  // x has 2 x 3 = 6 elements, which cannot be viewed as 7.
  keep(f.graph.view(f.x, {7}));
  keep(f.graph.sequence("s", {f.x, f.z}));
  // Body value 1 is the invariant z of shape [4], while the carried value is [2, 3].
  keep(f.graph.repeat({1, {f.x}, {f.z}, {}}, yielding({ValueId{1}})));
  keep(f.graph.host_input("t", {1}, static_cast<graph::ElementType>(200)));
  // Ties the list to the variant's size: an alternative added without a call above fails here.
  REQUIRE(seen.size() == std::variant_size_v<GraphError::Variant>);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    CAPTURE(graph::to_string(seen[i]));
    CHECK(seen[i].variant().index() == i);
  }
}

namespace {

// Nests `levels` repeats, each inside the body of the one before, under
// `builder` (a graph at depth 0, or a body), each carrying its first argument
// through a gelu. `deepest` is called with the innermost body.
template <class Builder>
Yields nest(Builder& builder, ValueId carried, int levels,
            const std::function<void(RegionBuilder&)>& deepest) {
  // The body passed to repeat calls nest again with that body's builder, so the recursion follows
  // the nesting. Capturing by reference is sound because the body runs before repeat returns.
  // levels must be at least 1, as the countdown stops on exactly 1.
  return builder.repeat({2, {carried}, {}, {}}, [&](RegionBuilder& body) -> Yields {
    const auto h = body.gelu(body.arguments()[0]);
    if (!h) {
      return std::unexpected(h.error());
    }
    // deepest runs after this body's gelu was appended, so it finds a builder with one argument,
    // one operation and next value 2.
    if (levels == 1) {
      deepest(body);
      return std::vector{*h};
    }
    // The inner result is returned as this body's yields, so a refusal at the bottom climbs
    // through each level to the outermost caller.
    return nest(body, *h, levels - 1, deepest);
  });
}

const std::string too_deep = R"(InvalidShape("Repeat bodies nest at most 64 deep"))";

}  // namespace

TEST_CASE("repeat bodies nest 64 deep, and a repeat any deeper is refused before its body") {
  Fixture f;
  const ComputeGraph before = f.graph;
  // 65 levels: the innermost refusal comes back through every body, and the
  // graph is left as it was.
  CHECK(outcome(nest(f.graph, f.x, 65, [](RegionBuilder&) {})) == too_deep);
  CHECK(f.graph == before);

  // 64 levels: accepted. In the innermost body, every check that comes
  // before the depth still decides first, and the refused repeat's body is
  // never built and changes nothing.
  bool deepest_reached = false;
  const auto results = nest(f.graph, f.x, 64, [&](RegionBuilder& body) {
    deepest_reached = true;
    // Taken before the refused calls so that the end of this function can show that they added
    // neither values nor operations.
    const std::uint32_t next_value = body.next_value();
    const std::size_t operations = body.operations().size();
    bool built = false;
    const Body mark_built = [&](RegionBuilder& inner) -> Yields {
      built = true;
      return std::vector{inner.arguments()[0]};
    };
    const ValueId a = body.arguments()[0];
    CHECK(outcome(body.repeat({0, {a}, {}, {}}, mark_built)) == "EmptyRepeat");
    CHECK(outcome(body.repeat({1, {ValueId{9}}, {}, {}}, mark_built)) ==
          "UnknownValue(ValueId(9))");
    CHECK(outcome(body.repeat({1, {a}, {}, {f.w}}, mark_built)) ==
          "UnknownSequence(ValueSequenceId(0))");
    // Apart from its depth this request is valid, so the depth check is the one that answers. It
    // must come before the body is run, which is what the built flag records.
    CHECK(outcome(body.repeat({1, {a}, {a}, {}}, mark_built)) == too_deep);
    CHECK_FALSE(built);
    CHECK(body.next_value() == next_value);
    CHECK(body.operations().size() == operations);
  });
  REQUIRE(results);
  CHECK(deepest_reached);
  // The fixture ends at value 4, so 5 also shows that the refused attempt with 65 levels used no
  // number.
  CHECK(*results == std::vector{ValueId{5}});

  // The deepest body is 64 repeats down, and every walk over the graph
  // reaches it: copy, comparison, the listing, DOT and destruction.
  std::size_t depth = 0;
  // Follows the last operation of each body downwards. In the outer 63 bodies that is the next
  // repeat, appended after the gelu; the innermost body ends with its gelu, which is no repeat and
  // stops the walk. back() needs a body that is not empty, and the gelu in each one guarantees
  // that.
  for (const graph::Operation* op = &f.graph.operations()[0];;) {
    const graph::Repeat* repeat = op->kind.get_if<graph::Repeat>();
    if (repeat == nullptr) {
      break;
    }
    ++depth;
    op = &repeat->body.operations.back();
  }
  CHECK(depth == 64);
  {
    // The inner scope destroys the copy at its closing brace, which takes the destructor through
    // the full depth while the original lives on.
    const ComputeGraph copy = f.graph;
    CHECK(copy == f.graph);
    CHECK(graph::to_string(copy) == graph::to_string(f.graph));
    CHECK(graph::to_dot(copy) == graph::to_dot(f.graph));
  }
  // 1 header, 5 inputs, 2 sequences, 64 repeat lines with 64 x 3 lines of
  // argument, gelu and yield beneath them.
  CHECK(std::ranges::count(graph::to_string(f.graph), '\n') == 1 + 5 + 2 + 64 * 4);
}

TEST_CASE("a body that changes the builder around it is refused and its change undone") {
  const std::string changed =
      R"(InvalidShape("Repeat body must not change the enclosing builder"))";
  struct Case {
    std::string what;
    // The fixture is passed in, not captured, because each run below works on a fresh one.
    std::function<void(Fixture&)> change;
  };
  const std::vector<Case> cases = {
      {"an input", [](Fixture& f) { REQUIRE(f.graph.host_input("late", {5})); }},
      {"a parameter",
       [](Fixture& f) { REQUIRE(f.graph.parameter("late", {5, 5, 5, 5, 5, 5, 5})); }},
      {"an operation", [](Fixture& f) { REQUIRE(f.graph.gelu(f.x)); }},
      {"an operation, its users read",
       [](Fixture& f) {
         REQUIRE(f.graph.gelu(f.x));
         // Looks the users up while the extra gelu is present. What was learned here must not
         // outlast the undoing: users(x) is expected to be empty afterwards.
         CHECK(f.graph.users(f.x).size() == 1);
       }},
      {"an output", [](Fixture& f) { REQUIRE(f.graph.output(f.y)); }},
      {"a sequence", [](Fixture& f) { REQUIRE(f.graph.sequence("late", {f.x})); }},
      {"a repeat of its own",
       [](Fixture& f) { REQUIRE(f.graph.repeat({1, {f.z}, {}, {}}, pass_through(1))); }},
  };
  SUBCASE("each way of changing the graph, whatever the body returns") {
    for (const bool body_fails : {false, true}) {
      for (const Case& c : cases) {
        CAPTURE(c.what);
        CAPTURE(body_fails);
        Fixture f;
        // Marked before the repeat, so undoing has to keep this output while dropping one the body
        // adds. Clearing the whole list would be caught by the comparison with before.
        REQUIRE(f.graph.output(f.x));
        const ComputeGraph before = f.graph;
        // Whatever the body returns, its change to the graph decides.
        CHECK(outcome(f.graph.repeat({1, {f.x}, {}, {}}, [&](RegionBuilder& body) -> Yields {
                c.change(f);
                if (body_fails) {
                  return std::unexpected(GraphError(GraphError::EmptyName{}));
                }
                return std::vector{body.arguments()[0]};
              })) == changed);
        CHECK(f.graph == before);
        // No identifier was consumed, and the use index describes the graph
        // as it is now, not the operations that were removed.
        CHECK(*f.graph.add(f.y, f.y) == ValueId{5});
        CHECK(f.graph.operations().back().id == graph::OperationId{0});
        CHECK(f.graph.users(f.x).empty());
        // add(y, y) reads y twice but counts as one user.
        CHECK(f.graph.users(f.y).size() == 1);
        // An output marked by the body is forgotten: marking it now adds it.
        REQUIRE(f.graph.output(f.y));
        // x from before the repeat and y from just now.
        CHECK(f.graph.outputs().size() == 2);
      }
    }
  }

  SUBCASE("a body that throws after changing the graph") {
    Fixture f;
    const ComputeGraph before = f.graph;
    CHECK_THROWS_AS((void)f.graph.repeat({1, {f.x}, {}, {}},
                                         [&](RegionBuilder& /*body*/) -> Yields {
                                           // The call succeeds and changes the graph, so there is
                                           // something to undo while the exception is passing
                                           // through. The caller sees the exception and not the
                                           // refusal text.
                                           REQUIRE(f.graph.gelu(f.x));
                                           throw std::bad_alloc();
                                         }),
                    std::bad_alloc);
    CHECK(f.graph == before);
  }
  SUBCASE("a body that reads the graph changes nothing and is accepted") {
    Fixture f;
    const auto results = f.graph.repeat({1, {f.x}, {}, {}}, [&](RegionBuilder& body) -> Yields {
      // The repeat is appended after its body has finished, so while the body runs x has no users
      // yet.
      CHECK(f.graph.users(f.x).empty());
      CHECK(*f.graph.value_shape(f.z) == TensorShape{4});
      return std::vector{body.arguments()[0]};
    });
    CHECK(outcome(results) == "ok");
  }
  SUBCASE("a nested body that changes the body around it") {
    Fixture f;
    const auto results = f.graph.repeat({1, {f.x}, {}, {}}, [&](RegionBuilder& outer) -> Yields {
      const std::uint32_t next_value = outer.next_value();
      const auto inner =
          outer.repeat({1, {outer.arguments()[0]}, {}, {}}, [&](RegionBuilder& body) -> Yields {
            REQUIRE(outer.gelu(outer.arguments()[0]));
            // Value 0 is the outer body's argument. This repeat is accepted on its own, since its
            // body leaves the builder alone; it is undone because the repeat around it is still
            // being built.
            REQUIRE(outer.repeat({1, {ValueId{0}}, {}, {}}, pass_through(1)));
            return std::vector{body.arguments()[0]};
          });
      CHECK(outcome(inner) == changed);
      CHECK(outer.next_value() == next_value);
      CHECK(outer.operations().empty());
      // The outer body goes on as if nothing had happened.
      const auto h = outer.gelu(outer.arguments()[0]);
      // The gelu and the repeat that were undone had taken numbers from the outer body, and those
      // numbers are free again.
      CHECK(*h == ValueId{next_value});
      return std::vector{*h};
    });
    REQUIRE(results);
    const graph::Region& body = f.graph.operations()[0].kind.get_if<graph::Repeat>()->body;
    // One gelu, and shapes for the argument and its result. Anything left over from the undone
    // changes would raise these counts.
    CHECK(body.operations.size() == 1);
    CHECK(body.value_shapes.size() == 2);
  }
  SUBCASE("a nested body that changes the graph: the outer repeat is refused") {
    Fixture f;
    const ComputeGraph before = f.graph;
    const auto results = f.graph.repeat({1, {f.x}, {}, {}}, [&](RegionBuilder& outer) -> Yields {
      return outer.repeat({1, {outer.arguments()[0]}, {}, {}}, [&](RegionBuilder& body) -> Yields {
        // The change reaches past the outer body to the graph. The outermost repeat is the one
        // that has the graph as its enclosing builder, so its refusal is what the caller receives,
        // and the parameter is removed again.
        REQUIRE(f.graph.parameter("late", {1}));
        return std::vector{body.arguments()[0]};
      });
    });
    CHECK(outcome(results) == changed);
    CHECK(f.graph == before);
  }
}
