/*
 * Checks how graph errors are rendered, compared and built. Table-driven cases pair an error, a
 * message or a pending refusal with the exact text expected, so a change in wording or escaping
 * fails here. One test also ties each variant to its index, and the last shows that a pending
 * refusal yields the same InvalidShape error whatever result type it is built for.
 */
#include <doctest/doctest.h>

#include <sstream>
#include <string>
#include <vector>

#include "graph/graph.hpp"
#include "graph/vocabulary/pending_refusal.hpp"

using graph::GraphError;

TEST_CASE("every error variant renders in its fixed form") {
  struct Case {
    GraphError error;
    std::string text;
  };
  // The row order matters, because the loop compares each row's position with its variant index:
  // UnknownSequence is third, so its index must be 2. A new variant needs its row at the matching
  // place.
  const std::vector<Case> cases = {
      {GraphError::EmptyName{}, "EmptyName"},
      {GraphError::UnknownValue{graph::ValueId{5}}, "UnknownValue(ValueId(5))"},
      {GraphError::UnknownSequence{graph::ValueSequenceId{0}},
       "UnknownSequence(ValueSequenceId(0))"},
      {GraphError::EmptyRepeat{}, "EmptyRepeat"},
      {GraphError::ShortSequence{
           .sequence = graph::ValueSequenceId{1}, .available = 2, .required = 3},
       "ShortSequence { sequence: ValueSequenceId(1), available: 2, required: 3 }"},
      {GraphError::YieldArity{.expected = 2, .actual = 1}, "YieldArity { expected: 2, actual: 1 }"},
      {GraphError::InvalidShape{"wrong input arity"}, "InvalidShape(\"wrong input arity\")"},
      {GraphError::SequenceShape{0}, "SequenceShape { entry: 0 }"},
      {GraphError::YieldShape{4}, "YieldShape { index: 4 }"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    CAPTURE(c.text);
    CHECK(graph::to_string(c.error) == c.text);
    // Streaming is checked apart from to_string, as both must give the same text.
    std::ostringstream out;
    out << c.error;
    CHECK(out.str() == c.text);
    // The variants keep their fixed order.
    CHECK(c.error.variant().index() == i);
  }
}

TEST_CASE("an invalid-shape message renders as an escaped literal") {
  struct Case {
    std::string message;
    std::string quoted;
  };
  using namespace std::string_literals;
  const std::vector<Case> cases = {
      {"", R"("")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"a\nb\rc\td", R"("a\nb\rc\td")"},
      {"nul\0here"s, R"("nul\0here")"},
      {"bell\x07", R"("bell\u{7}")"},
      {"del\x7f", R"("del\u{7f}")"},
      {"caf\xc3\xa9 \xe2\x9c\x93", "\"caf\xc3\xa9 \xe2\x9c\x93\""},  // printable UTF-8 stays
      {"\xc2\x85", R"("\u{85}")"},                                   // C1 control
      {"\xe2\x80\xae", R"("\u{202e}")"},                             // right-to-left override
      {"bad\xff", R"("bad\x{ff}")"},                                 // not UTF-8 at all
      {"\xc0\xaf", R"("\x{c0}\x{af}")"},                             // overlong form
      {"\xed\xa0\x80", R"("\x{ed}\x{a0}\x{80}")"},                   // surrogate
      {"cut\xe2\x9c", R"("cut\x{e2}\x{9c}")"},                       // truncated sequence
  };
  for (const Case& c : cases) {
    CAPTURE(c.quoted);
    // The quotes are part of c.quoted, so only the variant name and parentheses are added here.
    CHECK(graph::to_string(GraphError(GraphError::InvalidShape{c.message})) ==
          "InvalidShape(" + c.quoted + ")");
  }
}

TEST_CASE("an error tells which variant it holds and compares by value") {
  const GraphError error = GraphError::UnknownValue{graph::ValueId{9}};
  CHECK(error.holds<GraphError::UnknownValue>());
  CHECK_FALSE(error.holds<GraphError::EmptyName>());
  // The pointer is checked first because the next line dereferences it.
  REQUIRE(error.get_if<GraphError::UnknownValue>() != nullptr);
  CHECK(error.get_if<GraphError::UnknownValue>()->value == graph::ValueId{9});
  CHECK(error.get_if<GraphError::InvalidShape>() == nullptr);
  CHECK(error == GraphError(GraphError::UnknownValue{graph::ValueId{9}}));
  CHECK(error != GraphError(GraphError::UnknownValue{graph::ValueId{8}}));
  // Neither variant has a field, so the alternative held is all that can tell them apart.
  CHECK(GraphError(GraphError::EmptyName{}) != GraphError(GraphError::EmptyRepeat{}));
}

TEST_CASE("a pending refusal builds the error it tells, for a rule and for a front door") {
  using graph::PendingRefusal;
  // A default refusal converts to false, meaning that nothing was refused.
  CHECK_FALSE(PendingRefusal{});
  struct Case {
    PendingRefusal refusal;
    std::string message;
  };
  // The extents are printed in the order given, and 0 is printed like any other. With both at ten
  // digits the text is 11 + 10 + 5 + 10 + 20 = 56 characters, which must come out uncut.
  const std::vector<Case> cases = {
      {PendingRefusal::fixed("view must preserve element count"),
       "view must preserve element count"},
      {PendingRefusal::fixed("wrong input arity"), "wrong input arity"},
      {PendingRefusal::cannot_broadcast(4, 3), "dimensions 4 and 3 cannot be broadcast"},
      // The longest message: both extents at ten digits.
      {PendingRefusal::cannot_broadcast(4294967295U, 4294967294U),
       "dimensions 4294967295 and 4294967294 cannot be broadcast"},
      {PendingRefusal::cannot_broadcast(0, 7), "dimensions 0 and 7 cannot be broadcast"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.message);
    REQUIRE(c.refusal);
    const GraphError expected = GraphError::InvalidShape{c.message};
    CHECK(c.refusal.message() == c.message);
    // A rule has no value to return and a front door returns an id, so the same refusal is built
    // for both result types and must carry the same error.
    const graph::Result<void> rule = c.refusal.built<void>();
    REQUIRE_FALSE(rule);
    CHECK(rule.error() == expected);
    const graph::Result<graph::ValueId> door = c.refusal.built<graph::ValueId>();
    REQUIRE_FALSE(door);
    CHECK(door.error() == expected);
  }
}
