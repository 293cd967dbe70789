// Operation names: name_operation and operation_name on both builders, the
// side table that holds them, and their way through copies, equality,
// repeat bodies, the text form, the listing and DOT.

#include "graph/records/operation_names.hpp"

#include <doctest/doctest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "graph/graph.hpp"
#include "support/graph_at_limit.hpp"
#include "support/hostile_names.hpp"
#include "support/value_of.hpp"

using graph::ComputeGraph;
using graph::GraphError;
using graph::OperationId;
using graph::OperationNames;
using graph::RegionBuilder;
using graph::ValueId;
using graph::testing::hostile_names;
using graph::testing::value_of;
using Yields = graph::Result<std::vector<ValueId>>;

namespace {

// x [2, 3]; %1 = gelu x (OperationId(0)); %2 = add %1, x (OperationId(1)).
ComputeGraph two_operations() {
  ComputeGraph g;
  // Values and operations are counted apart: x becomes ValueId(0) without using up an operation
  // number, so the gelu can still be OperationId(0). The repeat test below relies on this when it
  // writes ValueId x{0} for this input.
  const ValueId x = value_of(g.host_input("x", {2, 3}));
  const ValueId h = value_of(g.gelu(x));
  value_of(g.add(h, x));
  return g;
}

// Turns the outcome into one string, so a check can compare the exact error, and a call that
// wrongly succeeds shows up as "accepted" instead of reading an error that is not there.
std::string refusal(const graph::Result<void>& result) {
  return result ? std::string("accepted") : graph::to_string(result.error());
}

// A graph with a named repeat whose body names one of its two operations.
ComputeGraph named_repeat() {
  // The order of calls fixes every number the text form test expects: x is %0, w %1, the view's
  // result %2 and the repeat's result %3.
  ComputeGraph g;
  const ValueId x = value_of(g.host_input("x", {2, 3}));
  const ValueId w = value_of(g.parameter("w", {3, 3}));
  const ValueId y = value_of(g.view(x, {3, 2}));
  value_of(g.name_operation(OperationId{0}, "/view"));
  // The carried value must leave the body with the shape it came in with: [2, 3] times w's [3, 3]
  // is [2, 3] again, and gelu keeps it.
  const auto looped =
      g.repeat({.count = 2, .carried = {x}, .invariant = {w}}, [](RegionBuilder& body) -> Yields {
        // Arguments come in the order carried, then invariant, so args[0] stands for x and args[1]
        // for w.
        const auto args = body.arguments();
        const auto product = body.gemm(args[0], args[1]);
        if (!product) return std::unexpected(product.error());
        // The body numbers its operations from 0 on its own. OperationId(0) is the gemm here,
        // while in the graph the same number is the view named above.
        const auto named = body.name_operation(OperationId{0}, "mm");
        if (!named) return std::unexpected(named.error());
        const auto out = body.gelu(*product);
        if (!out) return std::unexpected(out.error());
        return std::vector{*out};
      });
  REQUIRE(looped);
  // The repeat counts as one operation of the graph, whatever its body holds, so it follows the
  // view as OperationId(1).
  value_of(g.name_operation(OperationId{1}, "layers"));
  // Outputs keep the order of these calls, which puts %3 before %2 in the text form.
  value_of(g.output(looped->front()));
  value_of(g.output(y));
  return g;
}

}  // namespace

TEST_CASE("name_operation names an operation the builder holds, and refuses anything else") {
  ComputeGraph g = two_operations();
  // An operation without a name and a number the builder does not hold both read as empty. Since
  // an empty name is refused below, an empty answer for a held operation means it has no name.
  CHECK(g.operation_name(OperationId{0}).empty());
  REQUIRE(g.name_operation(OperationId{1}, "/layer1/Add"));
  CHECK(g.operation_name(OperationId{1}) == "/layer1/Add");
  CHECK(g.operation_name(OperationId{0}).empty());
  CHECK(g.operation_name(OperationId{2}).empty());

  // A new name replaces the old, and may be a view of it.
  REQUIRE(g.name_operation(OperationId{1}, "first"));
  // The argument points into the graph's own stored name, so its characters must be read before
  // the old name is given up: "first" from its second character on is "irst".
  REQUIRE(g.name_operation(OperationId{1}, g.operation_name(OperationId{1}).substr(1)));
  CHECK(g.operation_name(OperationId{1}) == "irst");

  // The first field only labels the case in a failure message; text is the name handed to the
  // builder.
  struct Case {
    std::string_view name;
    OperationId operation;
    std::string_view text;
    std::string refusal;
  };
  // Each case breaks one rule at a time: the empty name goes to an operation that exists, and the
  // bad numbers come with a good name. With two operations held, 2 is the first number out of
  // range, and UINT32_MAX would slip past a check that adds one and wraps to 0.
  const std::vector<Case> cases = {
      {"an empty name", OperationId{0}, "", "EmptyName"},
      {"one past the last operation", OperationId{2}, "n",
       R"(InvalidShape("OperationId(2) is not an operation of this builder"))"},
      {"the largest number", OperationId{UINT32_MAX}, "n",
       R"(InvalidShape("OperationId(4294967295) is not an operation of this builder"))"},
  };
  for (const Case& entry : cases) {
    CAPTURE(entry.name);
    // Operation 1 already has a name here, so the comparison also shows that a refused call leaves
    // existing names alone.
    const ComputeGraph before = g;
    CHECK(refusal(g.name_operation(entry.operation, entry.text)) == entry.refusal);
    CHECK(g == before);
  }
  ComputeGraph empty;
  CHECK(refusal(empty.name_operation(OperationId{0}, "n")) ==
        R"(InvalidShape("OperationId(0) is not an operation of this builder"))");
}

TEST_CASE("name_operation holds operations numbered from where the graph's counter started") {
  // The second argument starts the operation counter, so the two gelus become 4294967293 and
  // 4294967294. A name must be looked up by its distance from the first number, not by the number
  // itself.
  ComputeGraph g = graph::graph_with_counters(0, UINT32_MAX - 2);
  const ValueId x = value_of(g.host_input("x", {2}));
  value_of(g.gelu(x));
  value_of(g.gelu(x));
  const OperationId first{UINT32_MAX - 2};
  CHECK(refusal(g.name_operation(OperationId{0}, "n")) ==
        R"(InvalidShape("OperationId(0) is not an operation of this builder"))");
  // These are the nearest numbers outside the range on either side, 4294967292 and 4294967295.
  CHECK(refusal(g.name_operation(OperationId{first.number - 1}, "n")) != "accepted");
  CHECK(refusal(g.name_operation(OperationId{first.number + 2}, "n")) != "accepted");
  REQUIRE(g.name_operation(OperationId{first.number + 1}, "second"));
  CHECK(g.operation_name(OperationId{first.number + 1}) == "second");
  CHECK(g.operation_name(first).empty());
}

TEST_CASE("the names table keeps each name through renames, out-of-order names and drops") {
  OperationNames names;
  CHECK(names.empty());
  // Going downwards makes each new name belong in front of those already held, so the table cannot
  // count on names arriving in operation order.
  for (const std::uint32_t i : {9U, 7U, 5U, 3U, 1U}) {  // odd numbers, from the end
    names.assign(OperationId{i}, "op" + std::to_string(i));
  }
  // The even numbers then fall between the odd ones. Their names have lengths 1, 3, 5, 7 and 9, so
  // a name read with its neighbour's bounds would not match.
  for (std::uint32_t i = 0; i < 10; i += 2) {
    names.assign(OperationId{i}, std::string(i + 1, 'a'));
  }
  // Renames leave bytes unused, which the table rebuilds away from time to
  // time; no rename may disturb another name.
  for (int round = 0; round < 200; ++round) {
    // The length climbs from 1 to 37 and then falls back to 1, so this name both outgrows its old
    // place and shrinks within it, while operation 2 changes beside it.
    names.assign(OperationId{5}, std::string(static_cast<std::size_t>(round % 37) + 1, 'z'));
    names.assign(OperationId{2}, "two " + std::to_string(round));
  }
  // The 400 renames replaced names and added none: five odd and five even numbers remain.
  CHECK(names.size() == 10);
  for (std::uint32_t i = 0; i < 10; ++i) {
    CAPTURE(i);
    // Only the last round counts for the two renamed operations: 199 % 37 is 14, so operation 5
    // ends with 15 letters z, and operation 2 with "two 199". The rest keep their first names,
    // such as "op7" for 7 and "aaaaa" for 4.
    const std::string expected = i == 5   ? std::string(199 % 37 + 1, 'z')
                                 : i == 2 ? "two 199"
                                 : i % 2  ? "op" + std::to_string(i)
                                          : std::string(i + 1, 'a');
    CHECK(names.find(OperationId{i}) == expected);
  }
  CHECK(names.find(OperationId{10}).empty());

  // The same names laid out otherwise are equal; another name is not.
  OperationNames fresh;
  // Filled once in ascending order, this table has none of the history of renames, so equality has
  // to compare names by operation and not the way they are stored.
  for (std::uint32_t i = 0; i < 10; ++i) {
    fresh.assign(OperationId{i}, names.find(OperationId{i}));
  }
  CHECK(fresh == names);
  fresh.assign(OperationId{3}, "other");
  CHECK(fresh != names);

  // The bound itself goes too: 0 to 3 stay, 4 to 9 are dropped.
  names.drop_from(4);
  CHECK(names.size() == 4);
  CHECK(names.find(OperationId{3}) == "op3");
  CHECK(names.find(OperationId{4}).empty());
  // Dropping everything must leave a table equal to one never used, with no trace of earlier
  // names.
  names.drop_from(0);
  CHECK(names == OperationNames{});
}

TEST_CASE("names belong to the graph: copies carry them, moves take them, == compares them") {
  ComputeGraph g = two_operations();
  REQUIRE(g.name_operation(OperationId{0}, "a name too long to be kept inline by a string"));
  const ComputeGraph copy = g;
  CHECK(copy == g);
  CHECK(copy.operation_name(OperationId{0}) == g.operation_name(OperationId{0}));
  // Both graphs hold the same operations and values, so the name alone makes them differ.
  CHECK(two_operations() != g);

  ComputeGraph renamed = g;
  REQUIRE(renamed.name_operation(OperationId{0}, "another"));
  CHECK(renamed != g);
  CHECK(g.operation_name(OperationId{0}) == "a name too long to be kept inline by a string");

  ComputeGraph moved = std::move(renamed);
  CHECK(moved.operation_name(OperationId{0}) == "another");
  CHECK(renamed == ComputeGraph{});  // NOLINT(bugprone-use-after-move): a moved-from graph is empty
  CHECK(renamed.operation_name(OperationId{0}).empty());
  // A moved-from graph can be assigned again, first by copy and then by move. The move lands on a
  // graph that already names OperationId(0), and that name has to give way to "another".
  renamed = g;
  CHECK(renamed == g);
  renamed = std::move(moved);
  CHECK(renamed.operation_name(OperationId{0}) == "another");
}

TEST_CASE("a repeat's body names its own operations while the enclosing builder's names wait") {
  ComputeGraph g = two_operations();
  const ValueId x{0};
  // Kept for the second half of the test, which needs the graph as it was before the repeat below
  // is added.
  const ComputeGraph before = g;
  std::string inside;
  std::string nested;
  const auto looped = g.repeat({.count = 1, .carried = {x}}, [&](RegionBuilder& body) -> Yields {
    // The call is refused and changes nothing, so the repeat itself still succeeds. The text is
    // stored and compared once the body has returned.
    inside = refusal(g.name_operation(OperationId{0}, "from the body"));
    const auto h = body.gelu(body.arguments()[0]);
    if (!h) return std::unexpected(h.error());
    REQUIRE(body.name_operation(OperationId{0}, "body gelu"));
    CHECK(body.operation_name(OperationId{0}) == "body gelu");
    const auto inner =
        body.repeat({.count = 1, .carried = {*h}}, [&](RegionBuilder& deeper) -> Yields {
          // One level down, body is the enclosing builder and is closed in turn. Its
          // OperationId(0) already has a name, which this call would overwrite; the check on the
          // finished body below finds "body gelu" still there.
          nested = refusal(body.name_operation(OperationId{0}, "from deeper"));
          return std::vector{deeper.arguments()[0]};
        });
    if (!inner) return std::unexpected(inner.error());
    return std::vector{inner->front()};
  });
  REQUIRE(looped);
  const std::string changed =
      R"(InvalidShape("Repeat body must not change the enclosing builder"))";
  CHECK(inside == changed);
  CHECK(nested == changed);
  CHECK(g.operation_name(OperationId{0}).empty());
  // Once the body is built, the graph's names may change again.
  REQUIRE(g.name_operation(OperationId{0}, "after"));
  // The repeat was appended last, and naming an operation appends nothing, so back() is still the
  // repeat.
  const graph::Repeat* repeat = g.operations().back().kind.get_if<graph::Repeat>();
  REQUIRE(repeat != nullptr);
  CHECK(repeat->body.operation_names.find(OperationId{0}) == "body gelu");
  // The inner repeat is the body's second operation and was given no name, so only the gelu
  // counts.
  CHECK(repeat->body.operation_names.size() == 1);

  // A body that appends to the graph and names what it appended is refused
  // whole: the graph is as it was.
  ComputeGraph g2 = before;
  const auto refused = g2.repeat({.count = 1, .carried = {x}}, [&](RegionBuilder& body) -> Yields {
    // This goes to the graph and not to the body, and becomes OperationId(2) after the two
    // existing ones. When it succeeds, the body yields a valid value, so the refusal has to come
    // from the repeat noticing the change.
    const auto wrong = g2.gelu(x);
    CHECK(refusal(g2.name_operation(OperationId{2}, "wrong")) == changed);
    if (!wrong) return std::unexpected(wrong.error());
    return std::vector{body.arguments()[0]};
  });
  REQUIRE_FALSE(refused);
  CHECK(g2 == before);
}

TEST_CASE("the text form, the listing and DOT show operation names, and the text reads them back") {
  const ComputeGraph g = named_repeat();
  const std::string text = graph::to_text(g);
  // A name stands between the keyword and the operands, and an unnamed operation, like the body's
  // gelu, shows nothing there. The body counts its values from %0 again, so its %2 is the gemm and
  // not the view.
  CHECK(text ==
        "shapegraph-text 1\n"
        "%0 = host_input \"x\" f32[2, 3]\n"
        "%1 = parameter \"w\" f32[3, 3]\n"
        "%2 = view \"/view\" %0 {shape: [3, 2]} : f32[3, 2]\n"
        "%3 = repeat \"layers\" {count: 2, carried: [%0], invariant: [%1], iterated: []} : "
        "f32[2, 3] {\n"
        "  arguments %0: f32[2, 3], %1: f32[3, 3]\n"
        "  %2 = gemm \"mm\" %0, %1 {transpose_left: false, transpose_right: false} : f32[2, 3]\n"
        "  %3 = gelu %2 : f32[2, 3]\n"
        "  yield %3\n"
        "}\n"
        "output %3\n"
        "output %2\n");
  const auto read = graph::parse_text(text);
  REQUIRE(read.has_value());
  CHECK(*read == g);

  const std::string listing = graph::to_string(g);
  // Here the name follows the operation's number and comes before its kind. Operations of a body
  // are indented two spaces deeper.
  CHECK(listing.find("  operation OperationId(0) \"/view\" View { shape: TensorShape([3, 2]) } "
                     "(ValueId(0)) -> ValueId(2): f32[3, 2]\n") != std::string::npos);
  CHECK(listing.find("  operation OperationId(1) \"layers\" Repeat") != std::string::npos);
  CHECK(listing.find("    operation OperationId(0) \"mm\" Gemm") != std::string::npos);
  CHECK(listing.find("    operation OperationId(1) Gelu") != std::string::npos);

  const std::string dot = graph::to_dot(g);
  // The label is itself a quoted string, so the name's quotes appear escaped and the line breaks
  // as a backslash and n. A body's node is prefixed with its repeat, as in op1_op0, which keeps it
  // apart from the graph's op0.
  CHECK(dot.find("op0 [shape=box, style=rounded, label=\"OperationId(0)\\n\\\"/view\\\"\\nView") !=
        std::string::npos);
  CHECK(dot.find("label=\"OperationId(1)\\n\\\"layers\\\"\\nRepeat") != std::string::npos);
  CHECK(dot.find("op1_op0 [shape=box, style=rounded, label=\"OperationId(0)\\n\\\"mm\\\"\\nGemm") !=
        std::string::npos);
  CHECK(dot.find("op1_op1 [shape=box, style=rounded, label=\"OperationId(1)\\nGelu") !=
        std::string::npos);
}

TEST_CASE("operation names keep every byte through the text form, the listing and DOT") {
  const ComputeGraph plain = two_operations();
  const auto lines = [](const std::string& text) { return std::ranges::count(text, '\n'); };
  for (const std::string& name : hostile_names) {
    CAPTURE(name);
    ComputeGraph g = two_operations();
    REQUIRE(g.name_operation(OperationId{0}, name));
    // Doubling the name sets its end against its own beginning, so a sequence that is only special
    // with something after it gets its chance as well.
    REQUIRE(g.name_operation(OperationId{1}, name + name));
    // A name cannot end its line, its quotes or its label early.
    const std::string text = graph::to_text(g);
    CHECK(lines(text) == lines(graph::to_text(plain)));
    const auto read = graph::parse_text(text);
    REQUIRE(read.has_value());
    CHECK(read->operation_name(OperationId{0}) == name);
    CHECK(read->operation_name(OperationId{1}) == name + name);
    CHECK(*read == g);
    CHECK(lines(graph::to_string(g)) == lines(graph::to_string(plain)));
    const std::string dot = graph::to_dot(g);
    CHECK(lines(dot) == lines(graph::to_dot(plain)));
    // Inside a label only escaped quotes and braces remain.
    const std::size_t label = dot.find("op0 [shape=box, style=rounded, label=\"");
    REQUIRE(label != std::string::npos);
    // The searched text is 38 characters long, so rest starts at the label's first character.
    const std::string_view rest = std::string_view(dot).substr(label + 38);
    std::size_t end = 0;
    // Stops at the first quote that is not escaped. In \"n\" both quotes are passed over, because
    // the backslash before each makes the loop step two characters.
    while (end < rest.size() && rest[end] != '"') {
      if (rest[end] == '\\') {
        ++end;  // an escaped character, whatever it is
      } else {
        CHECK(rest[end] != '{');
      }
      ++end;
    }
    // That quote must be the one that closes the label. If a name had closed it early, other text
    // would follow, and if no quote were found before the end of the text, the piece compared
    // would be empty.
    CHECK(rest.substr(end, 3) == "\"];");
  }
}

TEST_CASE("the text reader takes a name after the kind's keyword and refuses bad ones") {
  const std::string head = "shapegraph-text 1\n%0 = host_input \"x\" f32[2]\n";
  struct Case {
    std::string_view name;
    std::string line;
    std::string error;  // empty: reads, naming OperationId(0) "n"
  };
  const std::vector<Case> cases = {
      {"a name", "%1 = gelu \"n\" %0 : f32[2]\n", ""},
      {"a name without annotations", "%1 = gelu \"n\" %0\n", ""},
      {"a name of an operation without operands", "%1 = constant \"n\" {type: f32, value: 1}\n",
       ""},
      {"an empty name", "%1 = gelu \"\" %0\n", "3:11: gelu refused: EmptyName"},
      {"an unclosed name", "%1 = gelu \"n %0\n", "3:11: the quoted name is not closed on its line"},
      {"a name after the operands", "%1 = gelu %0 \"n\"\n",
       "3:14: expected the end of the line, found `\"`"},
      {"a name before the keyword", "%1 = \"n\" gelu %0\n",
       "3:6: expected an operation kind, found `\"`"},
      {"an empty repeat name",
       "%1 = repeat \"\" {count: 1, carried: [%0], invariant: [], iterated: []} {\n"
       "  arguments %0\n  yield %0\n}\n",
       "3:13: repeat refused: EmptyName"},
  };
  for (const Case& entry : cases) {
    CAPTURE(entry.name);
    const auto read = graph::parse_text(head + entry.line);
    if (entry.error.empty()) {
      REQUIRE_MESSAGE(read.has_value(), graph::to_string(read.error()));
      CHECK(read->operation_name(OperationId{0}) == "n");
    } else {
      REQUIRE_FALSE(read.has_value());
      CHECK(graph::to_string(read.error()) == entry.error);
    }
  }
}
