// The Graphviz export: its exact text for a small graph, and, for names that
// try to break out of their labels, the graph that a DOT reader sees in it.

#include <doctest/doctest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/graph.hpp"
#include "support/value_of.hpp"

using graph::ComputeGraph;
using graph::ValueId;
using graph::testing::value_of;
using namespace std::string_literals;

namespace {

// What a DOT reader makes of the text that to_dot writes: the node
// statements with their labels, and the edges with theirs. It reads the
// subset to_dot uses (subgraphs and their attributes, no HTML labels) and fails the test on
// anything else, so a name that escaped its label shows up as a wrong
// count, an unknown node or a syntax error.
class DotReader {
 public:
  // Both ends are node names as written, such as op0_v1. The label has its escapes resolved and is
  // empty for an edge drawn without one.
  struct Edge {
    std::string from, to, label;
  };

  // The whole text is parsed here and the public members are complete afterwards. text_ just views
  // the caller's characters, which may belong to a temporary as in `DotReader
  // reader(graph::to_dot(g))`, so nothing may read it once the constructor has returned.
  explicit DotReader(std::string_view text) : text_(text) {
    expect("digraph");
    expect("shapegraph");
    expect("{");
    while (peek() != "}") {
      statement();
    }
    expect("}");
    // The text ends in a line break after the closing brace, which has to go before the check for
    // emptiness. Anything else left over means that the graph was closed earlier than to_dot
    // meant.
    skip_space();
    CHECK(text_.empty());
  }

  std::map<std::string, std::string> nodes;     // name -> label as displayed
  std::map<std::string, std::string> clusters;  // subgraph name -> its label
  std::vector<Edge> edges;

 private:
  // Reads one statement, telling the kinds apart by the first token and one token of lookahead: a
  // subgraph, which recurses, then `name = value`, `name -> name`, and otherwise `name
  // [attributes]`. All but the subgraph end in a semicolon, expected at the bottom.
  void statement() {
    const std::string first = token();
    std::map<std::string, std::string> attributes;
    if (first == "subgraph") {
      const std::string name = token();
      CHECK_FALSE(clusters.contains(name));
      // Entered before the body is read, so that a cluster without a label statement still counts
      // and a nested one that reuses the name fails the check above.
      clusters[name] = "";
      expect("{");
      // The recursion serves as the stack of open clusters. When cluster_b0 closes inside
      // cluster_op0, the outer name comes back, and a label statement after it would go to the
      // outer cluster again.
      const std::string enclosing = cluster_;
      cluster_ = name;
      while (peek() != "}") {
        statement();
      }
      cluster_ = enclosing;
      expect("}");
      return;  // a subgraph statement ends with its brace
    }
    if (peek() == "=") {  // an attribute of the enclosing subgraph
      expect("=");
      const std::string value = displayed(token());
      // Attributes are accepted inside a cluster alone; to_dot writes none at the top level, so
      // one found there is an error.
      REQUIRE_FALSE(cluster_.empty());
      // Other attributes, such as style and fontname, are parsed for their syntax and then
      // dropped.
      if (first == "label") {
        clusters[cluster_] = value;
      }
    } else if (peek() == "->") {
      expect("->");
      const std::string to = token();
      if (peek() == "[") {  // an edge without a label has none
        attributes = attribute_list();
      }
      // DOT creates a node when an edge first mentions it, so Graphviz would draw a wrong name
      // without complaint. Here both ends must have been declared by an earlier statement, which
      // also pins the order in which to_dot writes nodes and edges.
      CHECK(nodes.contains(first));
      CHECK(nodes.contains(to));
      // Indexing the map gives an empty string when the edge had no label or no attribute list at
      // all.
      edges.push_back({first, to, attributes["label"]});
    } else {
      attributes = attribute_list();
      // `node [...]` and `edge [...]` set defaults for what follows and declare no node, so they
      // must not enter the count.
      if (first != "node" && first != "edge") {
        // DOT merges a repeated declaration into the first node. Failing here keeps two nodes that
        // share a name from passing as one.
        CHECK_FALSE(nodes.contains(first));
        nodes[first] = attributes["label"];
      }
    }
    expect(";");
  }

  std::map<std::string, std::string> attribute_list() {
    std::map<std::string, std::string> attributes;
    expect("[");
    while (peek() != "]") {
      const std::string key = token();
      expect("=");
      // A value is decoded in two steps, as Graphviz does it: token() undoes the quoting of the
      // string, and displayed() then undoes the escapes of the label.
      attributes[key] = displayed(token());
      if (peek() == ",") {
        expect(",");
      }
    }
    expect("]");
    return attributes;
  }

  // A label's text as Graphviz shows it: \n breaks the line and a
  // backslash before any other character stands for that character.
  static std::string displayed(const std::string& label) {
    std::string text;
    for (std::size_t i = 0; i < label.size(); ++i) {
      if (label[i] == '\\' && i + 1 < label.size()) {
        // The pair is consumed as a whole. Of two backslashes followed by n, the first two
        // characters give one backslash and the n stays a letter, rather than the second backslash
        // joining the n as a line break. A lone backslash at the very end is kept as it is.
        ++i;
        text += label[i] == 'n' ? '\n' : label[i];
      } else {
        text += label[i];
      }
    }
    return text;
  }

  void skip_space() {
    // The cast matters where char is signed: std::isspace is undefined for negative values, which
    // is what bytes above 127 become.
    while (!text_.empty() && std::isspace(static_cast<unsigned char>(text_.front()))) {
      text_.remove_prefix(1);
    }
  }

  // Reads a token and then puts the position back. At the end of the text token() fails the test,
  // so the loops that wait for a closing brace or bracket stop there instead of running on.
  std::string peek() {
    const std::string_view saved = text_;
    std::string next = token();
    text_ = saved;
    return next;
  }

  // Consumes the token that it compares, so each call moves on by one. A mismatch ends the test
  // case, since everything after it would be misread.
  void expect(std::string_view wanted) { REQUIRE(token() == wanted); }

  // The next token: a quoted string (its body, with \" read as a quote and
  // every other backslash pair kept for the label), "->", a name or a
  // single punctuation character.
  std::string token() {
    skip_space();
    REQUIRE_FALSE(text_.empty());
    if (text_.front() == '"') {
      std::string body;
      std::size_t i = 1;
      for (; i < text_.size() && text_[i] != '"'; ++i) {
        // A backslash takes the next character with it, so an escaped quote does not end the loop.
        // For the raw text \\\" the first pair is kept whole and the second leaves just the quote;
        // displayed() then turns \\" into \", a backslash and a quote.
        if (text_[i] == '\\' && i + 1 < text_.size()) {
          if (text_[i + 1] != '"') {
            body += '\\';
          }
          ++i;
        }
        body += text_[i];
      }
      // The loop also stops at the end of the text, which means that the closing quote was not
      // found.
      REQUIRE(i < text_.size());
      text_.remove_prefix(i + 1);
      return body;
    }
    // Tested before the single characters, or the arrow would come out as two tokens, "-" and ">".
    if (text_.starts_with("->")) {
      text_.remove_prefix(2);
      return "->";
    }
    std::size_t length = 0;
    while (length < text_.size() &&
           (std::isalnum(static_cast<unsigned char>(text_[length])) || text_[length] == '_')) {
      ++length;
    }
    // A length of 0 means that the next character is punctuation. Taking one character anyway
    // returns it as a token and makes sure that each call moves forward.
    length = std::max<std::size_t>(length, 1);
    std::string word(text_.substr(0, length));
    text_.remove_prefix(length);
    return word;
  }

  // The part not read yet. token() shortens it from the front and peek() restores it.
  std::string_view text_;
  std::string cluster_;  // the subgraph being read, or ""
};

}  // namespace

TEST_CASE("to_dot draws one node per input and operation and labels edges with shapes") {
  ComputeGraph g;
  CHECK(graph::to_dot(g) ==
        "digraph shapegraph {\n"
        "  node [fontname=\"Helvetica\"];\n"
        "  edge [fontname=\"Helvetica\", fontsize=10];\n"
        "}\n");

  const ValueId x = value_of(g.host_input("x", {2, 3}));
  const ValueId w = value_of(g.parameter("w", {3, 4}));
  const ValueId y = value_of(g.gemm(x, w));
  // y is read twice by one operation, which must give two parallel edges, one per mention.
  REQUIRE(g.add(y, y));
  // Operation results have no node of their own: the edges for y start at op0, the operation that
  // made it, and y's id and shape are the last line of op0's box. In the C++ literal \\{ stands
  // for \{ in the DOT text, the escaped brace.
  CHECK(graph::to_dot(g) ==
        "digraph shapegraph {\n"
        "  node [fontname=\"Helvetica\"];\n"
        "  edge [fontname=\"Helvetica\", fontsize=10];\n"
        "  v0 [shape=box, label=\"ValueId(0) Host\\n\\\"x\\\"\\nf32[2, 3]\"];\n"
        "  v1 [shape=box, style=filled, fillcolor=\"#e8e8e8\", "
        "label=\"ValueId(1) Parameter\\n\\\"w\\\"\\nf32[3, 4]\"];\n"
        "  op0 [shape=box, style=rounded, label=\"OperationId(0)\\nGemm \\{ transpose_left: "
        "false, transpose_right: false \\}\\nValueId(2): f32[2, 4]\"];\n"
        "  v0 -> op0 [label=\"f32[2, 3]\"];\n"
        "  v1 -> op0 [label=\"f32[3, 4]\"];\n"
        "  op1 [shape=box, style=rounded, label=\"OperationId(1)\\nAdd \\{ broadcasting: Numpy "
        "\\}\\nValueId(3): f32[2, 4]\"];\n"
        "  op0 -> op1 [label=\"f32[2, 4]\"];\n"
        "  op0 -> op1 [label=\"f32[2, 4]\"];\n"
        "}\n");
}

TEST_CASE("no name can break out of its DOT label") {
  // The second column is the text after DotReader has resolved the DOT escapes, so it carries one
  // level of escaping less than the file does. What remains are the escapes of the quoted name
  // itself, such as \" for a quote and \x{ff} for a byte that is not UTF-8.
  const std::vector<std::pair<std::string, std::string>> names = {
      // name, and the line its node shows: the name's quoted literal
      {"say \"hi\"", R"("say \"hi\"")"},
      {"\"];\n  evil -> v0;\n  x [label=\"", R"("\"];\n  evil -> v0;\n  x [label=\"")"},
      {"trailing\\", R"("trailing\\")"},
      {"\\\"", R"("\\\"")"},
      {"\\N \\G \\L \\n", R"("\\N \\G \\L \\n")"},
      {"{record|<port> fields}", R"("{record|<port> fields}")"},
      {"nul\0inside"s, R"("nul\0inside")"},
      {"line\nbreak\r", R"("line\nbreak\r")"},
      {"bad \xff utf-8 \xc3", R"("bad \x{ff} utf-8 \x{c3}")"},
      {"<b>html</b>", R"("<b>html</b>")"},
  };
  // Inputs 0 to 9, then a chain of adds that consumes each of them.
  ComputeGraph g;
  for (const auto& [name, shown] : names) {
    REQUIRE(g.host_input(name, {3}));
  }
  // Starting from input 0 and adding inputs 1 to 9 makes nine adds, and every input is read
  // exactly once.
  ValueId sum{0};
  for (std::uint32_t i = 1; i < names.size(); ++i) {
    sum = value_of(g.add(sum, ValueId{i}));
  }

  const std::string dot = graph::to_dot(g);
  // Nothing raw that a name brought along: no NUL, no line break inside a
  // statement, no byte that is not UTF-8 (all are escaped in the labels).
  CHECK(dot.find('\0') == std::string::npos);
  CHECK(dot.find('\r') == std::string::npos);
  CHECK(dot.find('\xff') == std::string::npos);
  std::istringstream lines(dot);
  std::size_t line_count = 0;
  for (std::string line; std::getline(lines, line);) {
    ++line_count;
  }
  // Two lines of defaults, one line per input, and three per add (its node and two edges): 2 + 10
  // + 27 = 39. The opening and closing lines make 41. A raw line break from a name would raise the
  // count.
  const std::size_t statements = 2 + names.size() + 3 * (names.size() - 1);
  CHECK(line_count == 2 + statements);

  const DotReader reader(dot);
  // Ten inputs and nine adds make 19 nodes, with two edges into each add, 18 in all. A name that
  // got out of its label would add to one of these or fail in the reader.
  REQUIRE(reader.nodes.size() == names.size() + (names.size() - 1));
  CHECK(reader.edges.size() == 2 * (names.size() - 1));
  for (std::size_t i = 0; i < names.size(); ++i) {
    CAPTURE(names[i].second);
    const std::string number = std::to_string(i);
    REQUIRE(reader.nodes.contains('v' + number));
    std::ostringstream label;
    // These line breaks are real ones, since the reader has already turned the label's \n into
    // them. A break inside a name still shows as backslash and n.
    label << "ValueId(" << number << ") Host\n" << names[i].second << "\nf32[3]";
    CHECK(reader.nodes.at('v' + number) == label.str());
  }
  for (const DotReader::Edge& edge : reader.edges) {
    CHECK(edge.label == "f32[3]");
  }
}

namespace {

using Yields = graph::Result<std::vector<ValueId>>;

// x [2, 8]; the sequence "w" of w0, w1 [8, 8]; b [8]; a repeat twice over
// x, with b invariant and "w" iterated, whose body holds a nested repeat;
// the repeat's result and x marked as outputs.
ComputeGraph looped_graph(const std::string& sequence_name = "w") {
  // The drawings below spell out the ids: x is 0, w0 and w1 are 1 and 2, b is 3 and the repeat's
  // result is 4. Creating anything in another order changes all of those texts.
  ComputeGraph g;
  const ValueId x = *g.host_input("x", {2, 8});
  const ValueId w0 = *g.parameter("w0", {8, 8});
  const ValueId w1 = *g.parameter("w1", {8, 8});
  const auto w = *g.sequence(sequence_name, {w0, w1});
  const ValueId b = *g.parameter("b", {8});
  // The body numbers its own values from 0, arguments first: carried x is 0, invariant b is 1 and
  // the iterated entry of "w" is 2. The gemm, the nested repeat and the gelu then take 3, 4 and 5,
  // and these are the body's three operations.
  const auto results = g.repeat({2, {x}, {b}, {w}}, [](graph::RegionBuilder& body) -> Yields {
    const auto a = body.arguments();
    // [2, 8] times [8, 8] stays [2, 8], so the value yielded at the end has the shape of the
    // carried x that it replaces.
    const ValueId h = value_of(body.gemm(a[0], a[2]));
    // The nested repeat reads the outer body's values, h as carried and b as invariant, and has no
    // sequence. Its lambda names Yields because, without a declared return type, a bare vector
    // would become the return type itself.
    const auto inner = body.repeat({3, {h}, {a[1]}, {}}, [](graph::RegionBuilder& in) {
      return Yields(std::vector{value_of(in.add(in.arguments()[0], in.arguments()[1]))});
    });
    REQUIRE(inner);
    return std::vector{value_of(body.gelu(inner->front()))};
  });
  REQUIRE(results);
  // The result is marked before x, so out0 shows value 4 and out1 value 0: outputs are drawn in
  // the order of marking and not by id.
  REQUIRE(g.output(results->front()));
  REQUIRE(g.output(x));
  return g;
}

// looped_graph()'s drawing with shapes and no parameter folded: its
// opening, through the inputs and the sequence, and its close, the outputs.
const std::string looped_head =
    "digraph shapegraph {\n"
    "  node [fontname=\"Helvetica\"];\n"
    "  edge [fontname=\"Helvetica\", fontsize=10];\n"
    "  v0 [shape=box, label=\"ValueId(0) Host\\n\\\"x\\\"\\nf32[2, 8]\"];\n"
    "  v1 [shape=box, style=filled, fillcolor=\"#e8e8e8\", "
    "label=\"ValueId(1) Parameter\\n\\\"w0\\\"\\nf32[8, 8]\"];\n"
    "  v2 [shape=box, style=filled, fillcolor=\"#e8e8e8\", "
    "label=\"ValueId(2) Parameter\\n\\\"w1\\\"\\nf32[8, 8]\"];\n"
    "  s0 [shape=folder, label=\"ValueSequenceId(0)\\n\\\"w\\\"\\n2 entries of f32[8, 8]\"];\n"
    "  v1 -> s0 [label=\"entry 0\"];\n"
    "  v2 -> s0 [label=\"entry 1\"];\n"
    "  v3 [shape=box, style=filled, fillcolor=\"#e8e8e8\", "
    "label=\"ValueId(3) Parameter\\n\\\"b\\\"\\nf32[8]\"];\n";
// Ends with the closing brace of the graph, so it has to be the last piece of any expected text.
const std::string looped_outputs =
    "  out0 [shape=oval, style=bold, label=\"output\\nValueId(4)\"];\n"
    "  op0 -> out0 [label=\"f32[2, 8]\"];\n"
    "  out1 [shape=oval, style=bold, label=\"output\\nValueId(0)\"];\n"
    "  v0 -> out1 [label=\"f32[2, 8]\"];\n"
    "}\n";

}  // namespace

TEST_CASE("to_dot draws sequences, each body as a cluster, and the outputs") {
  const std::string dot = graph::to_dot(looped_graph());
  // Names carry the body they belong to: op0_v1 is value 1 of operation 0's body, and the nested
  // body uses the prefix b0. An edge into a repeat goes to the matching argument inside its
  // cluster, and the yielded value returns to the repeat's own box by a dashed edge. Edges that
  // cross a cluster's border are written after it closes, when both ends exist.
  CHECK(dot ==
        looped_head +
            "  op0 [shape=box, style=rounded, label=\"OperationId(0)\\nRepeat \\{ count: 2, "
            "carried_inputs: 1, invariant_inputs: 1, iterated_inputs: [ValueSequenceId(0)], "
            "body_operations: 3 \\}\\nValueId(4): f32[2, 8]\"];\n"
            "  subgraph cluster_op0 {\n"
            "    label=\"OperationId(0) body, 2 times\";\n"
            "    style=dashed;\n"
            "    fontname=\"Helvetica\";\n"
            "    op0_v0 [shape=ellipse, label=\"ValueId(0) carried\\nf32[2, 8]\"];\n"
            "    op0_v1 [shape=ellipse, label=\"ValueId(1) invariant\\nf32[8]\"];\n"
            "    op0_v2 [shape=ellipse, label=\"ValueId(2) iterated ValueSequenceId(0)\\nf32[8, "
            "8]\"];\n"
            "    op0_op0 [shape=box, style=rounded, label=\"OperationId(0)\\nGemm \\{ "
            "transpose_left: false, transpose_right: false \\}\\nValueId(3): f32[2, 8]\"];\n"
            "    op0_v0 -> op0_op0 [label=\"f32[2, 8]\"];\n"
            "    op0_v2 -> op0_op0 [label=\"f32[8, 8]\"];\n"
            "    op0_op1 [shape=box, style=rounded, label=\"OperationId(1)\\nRepeat \\{ count: 3, "
            "carried_inputs: 1, invariant_inputs: 1, iterated_inputs: [], body_operations: 1 "
            "\\}\\nValueId(4): f32[2, 8]\"];\n"
            "    subgraph cluster_b0 {\n"
            "      label=\"OperationId(1) body, 3 times\";\n"
            "      style=dashed;\n"
            "      fontname=\"Helvetica\";\n"
            "      b0_v0 [shape=ellipse, label=\"ValueId(0) carried\\nf32[2, 8]\"];\n"
            "      b0_v1 [shape=ellipse, label=\"ValueId(1) invariant\\nf32[8]\"];\n"
            "      b0_op0 [shape=box, style=rounded, label=\"OperationId(0)\\nAdd \\{ "
            "broadcasting: Numpy \\}\\nValueId(2): f32[2, 8]\"];\n"
            "      b0_v0 -> b0_op0 [label=\"f32[2, 8]\"];\n"
            "      b0_v1 -> b0_op0 [label=\"f32[8]\"];\n"
            "    }\n"
            "    op0_op0 -> b0_v0 [label=\"f32[2, 8]\"];\n"
            "    op0_v1 -> b0_v1 [label=\"f32[8]\"];\n"
            "    b0_op0 -> op0_op1 [label=\"yield 0: f32[2, 8]\", style=dashed];\n"
            "    op0_op2 [shape=box, style=rounded, label=\"OperationId(2)\\nGelu\\nValueId(5): "
            "f32[2, 8]\"];\n"
            "    op0_op1 -> op0_op2 [label=\"f32[2, 8]\"];\n"
            "  }\n"
            "  v0 -> op0_v0 [label=\"f32[2, 8]\"];\n"
            "  v3 -> op0_v1 [label=\"f32[8]\"];\n"
            "  s0 -> op0_v2 [label=\"f32[8, 8]\"];\n"
            "  op0_op2 -> op0 [label=\"yield 0: f32[2, 8]\", style=dashed];\n" +
            looped_outputs);

  // Read as a DOT reader reads it: every edge joins declared nodes.
  const DotReader reader(dot);
  CHECK(reader.clusters ==
        std::map<std::string, std::string>{{"cluster_op0", "OperationId(0) body, 2 times"},
                                           {"cluster_b0", "OperationId(1) body, 3 times"}});
  // Four inputs, the sequence, the repeat and two outputs are 8 nodes. The outer body adds three
  // arguments and three operations, the nested one two arguments and one operation: 8 + 6 + 3 =
  // 17.
  CHECK(reader.nodes.size() == 17);
  // By target: 2 into the sequence, 3 into the outer arguments, 2 into the nested ones, 5 into
  // operations in the bodies, 2 yields and 2 into the outputs.
  CHECK(reader.edges.size() == 16);
}

TEST_CASE("a sequence's name cannot break out of its DOT label") {
  // Written raw, this name would end the label, the statement and the graph's brace, and then open
  // a cluster of its own.
  const std::string name = "\"];\n}\nsubgraph cluster_evil {\n  x [label=\"";
  const DotReader reader(graph::to_dot(looped_graph(name)));
  REQUIRE(reader.nodes.contains("s0"));
  CHECK(reader.nodes.at("s0") ==
        "ValueSequenceId(0)\n\"\\\"];\\n}\\nsubgraph cluster_evil {\\n  x [label=\\\"\"\n"
        "2 entries of f32[8, 8]");
  // The same counts as with the plain name "w": the text in the name has produced neither a
  // cluster nor a node.
  CHECK(reader.clusters.size() == 2);
  CHECK(reader.nodes.size() == 17);
}

TEST_CASE("DOT escapes the characters of its own and of record syntax in the raw text") {
  struct Case {
    std::string name;
    std::string label;  // as written in the DOT text
  };
  // The raw text is compared because DotReader drops any backslash, so it cannot tell \| from a
  // bare bar. Two levels meet here: the name q" is first quoted as "q\"", and then each of those
  // backslashes and quotes gets a backslash for DOT, which leaves \\\" for the inner quote.
  const std::vector<Case> cases = {
      {"a|b", R"("ValueId(0) Host\n\"a\|b\"\nf32[1]")"},
      {"{x}", R"("ValueId(0) Host\n\"\{x\}\"\nf32[1]")"},
      {"<p>", R"("ValueId(0) Host\n\"\<p\>\"\nf32[1]")"},
      {"q\"", R"("ValueId(0) Host\n\"q\\\"\"\nf32[1]")"},
      {"b\\", R"("ValueId(0) Host\n\"b\\\\\"\nf32[1]")"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    ComputeGraph g;
    REQUIRE(g.host_input(c.name, {1}));
    CHECK(graph::to_dot(g).find("  v0 [shape=box, label=" + c.label + "];\n") != std::string::npos);
  }
}

namespace {

// The longest quoted string of a DOT text, with its quotes.
std::size_t longest_quoted(std::string_view dot) {
  std::size_t longest = 0;
  std::size_t start = 0;
  bool quoted = false;
  bool escaped = false;
  for (std::size_t i = 0; i < dot.size(); ++i) {
    if (quoted && !escaped && dot[i] == '"') {
      // start is the opening quote and i the closing one, so both are counted: for "ab" at 0 to 3
      // the length is 4.
      longest = std::max(longest, i + 1 - start);
      quoted = false;
    } else if (!quoted && dot[i] == '"') {
      quoted = true;
      start = i;
    }
    // A backslash escapes the next character unless it is escaped itself. After two backslashes
    // the flag is off again, so a quote that follows them does close the string.
    escaped = quoted && !escaped && dot[i] == '\\';
  }
  // A string left open at the end would not have been measured, and the returned maximum would say
  // nothing about it.
  CHECK_FALSE(quoted);
  return longest;
}

}  // namespace

TEST_CASE("a long line of a DOT label is cut to its head and tail, so Graphviz can read it") {
  // Graphviz refuses quoted strings longer than 16,384 characters.
  constexpr std::size_t graphviz_limit = 16384;
  ComputeGraph g;
  // Extents of 1 keep the element count at 1 however high the rank is, while the printed shape
  // grows far past the limit.
  const std::vector<std::uint32_t> rank_6000(6000, 1);
  const ValueId x = value_of(g.host_input("x", rank_6000));
  const std::string long_name(16400, 'n');
  REQUIRE(g.parameter(long_name, {2}));
  // Two-byte characters: the cuts fall between them, never inside one.
  std::string accents;
  for (int i = 0; i < 3000; ++i) {
    accents += "\xc3\xa9";  // é
  }
  accents += "z";
  REQUIRE(g.parameter(accents, {2}));
  REQUIRE(g.gelu(x));

  const std::string dot = graph::to_dot(g);
  CHECK(longest_quoted(dot) <= graphviz_limit);
  // Tighter than Graphviz needs, because the cut is made per line: 470 bytes, a marker of 36 and
  // another 470 make 976 for x's shape, and the other lines of each label here are short.
  CHECK(longest_quoted(dot) < 2200);
  // Nothing longer than a line's head and tail, around the count of the
  // characters between them.
  std::string ones = "f32[1";
  for (int i = 1; i < 6000; ++i) {
    ones += ", 1";
  }
  ones += "]";  // 18,000 characters
  // The exact length is 4 for "f32[", 6,000 ones, 5,999 separators of two characters and the
  // bracket: 18,003. Taking off 2 x 470 leaves the 17,063 in the marker.
  const std::string shape_shown =
      ones.substr(0, 470) + " ... (17063 characters omitted) ... " + ones.substr(ones.size() - 470);
  const DotReader reader(dot);
  CHECK(reader.nodes.at("v0") == "ValueId(0) Host\n\"x\"\n" + shape_shown);
  // The quoted name has 16,402 characters.
  CHECK(reader.nodes.at("v1") == "ValueId(1) Parameter\n\"" + std::string(469, 'n') +
                                     " ... (15462 characters omitted) ... " +
                                     std::string(469, 'n') + "\"\nf32[2]");
  // The quoted name: a quote, 3,000 two-byte characters, z and a quote. The
  // head keeps the quote and 234 of them (469 bytes), the tail 234, z and
  // the quote (470 bytes).
  std::string head = "\"";
  std::string tail;
  for (int i = 0; i < 234; ++i) {
    head += "\xc3\xa9";
    tail += "\xc3\xa9";
  }
  // The marker counts characters and not bytes: 3,003 in the quoted name, less 235 in the head and
  // 236 in the tail, is 2,532.
  CHECK(reader.nodes.at("v2") == "ValueId(2) Parameter\n" + head +
                                     " ... (2532 characters omitted) ... " + tail + "z\"\nf32[2]");
  // "ValueId(3): " uses 12 of the head's 470 bytes, which leaves 458 for the shape. The line has
  // 18,015 characters, and less 940 that is 17,075.
  CHECK(reader.nodes.at("op0") == "OperationId(0)\nGelu\nValueId(3): " + ones.substr(0, 458) +
                                      " ... (17075 characters omitted) ... " +
                                      ones.substr(ones.size() - 470));
  REQUIRE(reader.edges.size() == 1);
  CHECK(reader.edges[0].label == shape_shown);
  // The listing keeps every extent.
  CHECK(graph::to_string(g).find(ones) != std::string::npos);
}

namespace {

// x [2, 4]; parameters w [4, 4] (read by the gemm alone), b [4] (by an add
// and the layer norm), gamma [4] (by the layer norm), s [4] (by a multiply,
// and an output), "unread", and t [2, 4] (by an add, twice).
ComputeGraph shared_parameters_graph() {
  ComputeGraph g;
  const ValueId x = value_of(g.host_input("x", {2, 4}));
  const ValueId w = value_of(g.parameter("w", {4, 4}));
  const ValueId b = value_of(g.parameter("b", {4}));
  const ValueId gamma = value_of(g.parameter("gamma", {4}));
  const ValueId s = value_of(g.parameter("s", {4}));
  REQUIRE(g.parameter("unread", {4}));
  const ValueId t = value_of(g.parameter("t", {2, 4}));
  // The inner gemm is appended first and takes value 7, the add takes 8. The expected drawings
  // depend on this numbering.
  const ValueId z = value_of(g.add(value_of(g.gemm(x, w)), b));
  const ValueId n = value_of(g.layer_norm(z, gamma, b, {.axis = 1}));
  REQUIRE(g.mul(n, s));
  // Two mentions by one operation count as one reader, so t can be folded under the OnlyReader
  // rule.
  REQUIRE(g.add(t, t));
  // Being an output keeps s in a box of its own under all the folding rules, though the multiply
  // is its one reader.
  REQUIRE(g.output(s));
  return g;
}

// Host inputs x [2, 4] (read by two adds), m [4] (by one add, twice) and
// o [4] (by an add, and an output), and a parameter w [4] read by a
// multiply.
ComputeGraph host_inputs_graph() {
  ComputeGraph g;
  const ValueId x = value_of(g.host_input("x", {2, 4}));
  const ValueId m = value_of(g.host_input("m", {4}));
  const ValueId o = value_of(g.host_input("o", {4}));
  const ValueId w = value_of(g.parameter("w", {4}));
  // The inner add of m with itself is operation 0 and value 4, the outer one operation 1 and value
  // 5.
  const ValueId sum = value_of(g.add(x, value_of(g.add(m, m))));
  REQUIRE(g.mul(sum, w));
  REQUIRE(g.add(x, o));
  REQUIRE(g.output(o));
  return g;
}

using Fold = graph::DotOptions::Fold;

// By default bodies are drawn to any depth and shapes are shown, so a call with the rule alone
// varies nothing but the folding of parameters. Host inputs keep the library's default rule.
graph::DotOptions dot_options(Fold fold, std::size_t body_depth = graph::DotOptions::every_body,
                              bool shapes = true) {
  graph::DotOptions options;
  options.fold_parameters = fold;
  options.body_depth = body_depth;
  options.shapes = shapes;
  return options;
}

}  // namespace

TEST_CASE("to_dot's options fold parameters, draw bodies as boxes and leave shapes out") {
  struct Case {
    const char* what;
    ComputeGraph graph;
    graph::DotOptions options;
    std::string dot;
  };
  // In the expected texts a folded input has neither a node nor an edge; its name appears as a
  // line of the reader's box, ahead of the result. b stays a box under OnlyReader, having two
  // readers, and is listed in both under EveryReader. The literal breaks after \x97 because a hex
  // escape takes all the hex digits that follow, so a 2 right behind it would be read as \x972.
  const std::vector<Case> cases = {
      {"a parameter that one operation reads, once or twice, is a line of its box; shared ones, "
       "outputs and unread ones keep their boxes",
       shared_parameters_graph(), dot_options(Fold::OnlyReader),
       "digraph shapegraph {\n"
       "  node [fontname=\"Helvetica\"];\n"
       "  edge [fontname=\"Helvetica\", fontsize=10];\n"
       "  v0 [shape=box, label=\"ValueId(0) Host\\n\\\"x\\\"\\nf32[2, 4]\"];\n"
       "  v2 [shape=box, style=filled, fillcolor=\"#e8e8e8\", "
       "label=\"ValueId(2) Parameter\\n\\\"b\\\"\\nf32[4]\"];\n"
       "  v4 [shape=box, style=filled, fillcolor=\"#e8e8e8\", "
       "label=\"ValueId(4) Parameter\\n\\\"s\\\"\\nf32[4]\"];\n"
       "  v5 [shape=box, style=filled, fillcolor=\"#e8e8e8\", "
       "label=\"ValueId(5) Parameter\\n\\\"unread\\\"\\nf32[4]\"];\n"
       "  op0 [shape=box, style=rounded, label=\"OperationId(0)\\nGemm \\{ transpose_left: false, "
       "transpose_right: false \\}\\n\\\"w\\\": f32[4, 4]\\nValueId(7): f32[2, 4]\"];\n"
       "  v0 -> op0 [label=\"f32[2, 4]\"];\n"
       "  op1 [shape=box, style=rounded, label=\"OperationId(1)\\nAdd \\{ broadcasting: Numpy "
       "\\}\\nValueId(8): f32[2, 4]\"];\n"
       "  op0 -> op1 [label=\"f32[2, 4]\"];\n"
       "  v2 -> op1 [label=\"f32[4]\"];\n"
       "  op2 [shape=box, style=rounded, label=\"OperationId(2)\\nLayerNorm \\{ axis: 1, epsilon: "
       "1e-05 \\}\\n\\\"gamma\\\": f32[4]\\nValueId(9): f32[2, 4]\"];\n"
       "  op1 -> op2 [label=\"f32[2, 4]\"];\n"
       "  v2 -> op2 [label=\"f32[4]\"];\n"
       "  op3 [shape=box, style=rounded, label=\"OperationId(3)\\nBinary \\{ op: Multiply "
       "\\}\\nValueId(10): f32[2, 4]\"];\n"
       "  op2 -> op3 [label=\"f32[2, 4]\"];\n"
       "  v4 -> op3 [label=\"f32[4]\"];\n"
       "  op4 [shape=box, style=rounded, label=\"OperationId(4)\\nAdd \\{ broadcasting: Numpy "
       "\\}\\n\\\"t\\\": f32[2, 4]\\nValueId(11): f32[2, 4]\"];\n"
       "  out0 [shape=oval, style=bold, label=\"output\\nValueId(4)\"];\n"
       "  v4 -> out0 [label=\"f32[4]\"];\n"
       "}\n"},
      {"folded into every reader, without shapes: edges unlabelled, values by id and name",
       shared_parameters_graph(), dot_options(Fold::EveryReader, 0, false),
       "digraph shapegraph {\n"
       "  node [fontname=\"Helvetica\"];\n"
       "  edge [fontname=\"Helvetica\", fontsize=10];\n"
       "  v0 [shape=box, label=\"ValueId(0) Host\\n\\\"x\\\"\"];\n"
       "  v4 [shape=box, style=filled, fillcolor=\"#e8e8e8\", "
       "label=\"ValueId(4) Parameter\\n\\\"s\\\"\"];\n"
       "  v5 [shape=box, style=filled, fillcolor=\"#e8e8e8\", "
       "label=\"ValueId(5) Parameter\\n\\\"unread\\\"\"];\n"
       "  op0 [shape=box, style=rounded, label=\"OperationId(0)\\nGemm \\{ transpose_left: false, "
       "transpose_right: false \\}\\n\\\"w\\\"\\nValueId(7)\"];\n"
       "  v0 -> op0;\n"
       "  op1 [shape=box, style=rounded, label=\"OperationId(1)\\nAdd \\{ broadcasting: Numpy "
       "\\}\\n\\\"b\\\"\\nValueId(8)\"];\n"
       "  op0 -> op1;\n"
       "  op2 [shape=box, style=rounded, label=\"OperationId(2)\\nLayerNorm \\{ axis: 1, epsilon: "
       "1e-05 \\}\\n\\\"gamma\\\"\\n\\\"b\\\"\\nValueId(9)\"];\n"
       "  op1 -> op2;\n"
       "  op3 [shape=box, style=rounded, label=\"OperationId(3)\\nBinary \\{ op: Multiply "
       "\\}\\nValueId(10)\"];\n"
       "  op2 -> op3;\n"
       "  v4 -> op3;\n"
       "  op4 [shape=box, style=rounded, label=\"OperationId(4)\\nAdd \\{ broadcasting: Numpy "
       "\\}\\n\\\"t\\\"\\nValueId(11)\"];\n"
       "  out0 [shape=oval, style=bold, label=\"output\\nValueId(4)\"];\n"
       "  v4 -> out0;\n"
       "}\n"},
      {"a sequence's parameters are lines of its folder; a repeat's, of the body's argument",
       looped_graph(), dot_options(Fold::OnlyReader),
       "digraph shapegraph {\n"
       "  node [fontname=\"Helvetica\"];\n"
       "  edge [fontname=\"Helvetica\", fontsize=10];\n"
       "  v0 [shape=box, label=\"ValueId(0) Host\\n\\\"x\\\"\\nf32[2, 8]\"];\n"
       "  s0 [shape=folder, label=\"ValueSequenceId(0)\\n\\\"w\\\"\\n2 entries of f32[8, "
       "8]\\n\\\"w0\\\": f32[8, 8]\\n\\\"w1\\\": f32[8, 8]\"];\n"
       "  op0 [shape=box, style=rounded, label=\"OperationId(0)\\nRepeat \\{ count: 2, "
       "carried_inputs: 1, invariant_inputs: 1, iterated_inputs: [ValueSequenceId(0)], "
       "body_operations: 3 \\}\\nValueId(4): f32[2, 8]\"];\n"
       "  subgraph cluster_op0 {\n"
       "    label=\"OperationId(0) body, 2 times\";\n"
       "    style=dashed;\n"
       "    fontname=\"Helvetica\";\n"
       "    op0_v0 [shape=ellipse, label=\"ValueId(0) carried\\nf32[2, 8]\"];\n"
       "    op0_v1 [shape=ellipse, label=\"ValueId(1) invariant\\nf32[8]\\n\\\"b\\\": f32[8]\"];\n"
       "    op0_v2 [shape=ellipse, label=\"ValueId(2) iterated ValueSequenceId(0)\\nf32[8, 8]\"];\n"
       "    op0_op0 [shape=box, style=rounded, label=\"OperationId(0)\\nGemm \\{ transpose_left: "
       "false, transpose_right: false \\}\\nValueId(3): f32[2, 8]\"];\n"
       "    op0_v0 -> op0_op0 [label=\"f32[2, 8]\"];\n"
       "    op0_v2 -> op0_op0 [label=\"f32[8, 8]\"];\n"
       "    op0_op1 [shape=box, style=rounded, label=\"OperationId(1)\\nRepeat \\{ count: 3, "
       "carried_inputs: 1, invariant_inputs: 1, iterated_inputs: [], body_operations: 1 "
       "\\}\\nValueId(4): f32[2, 8]\"];\n"
       "    subgraph cluster_b0 {\n"
       "      label=\"OperationId(1) body, 3 times\";\n"
       "      style=dashed;\n"
       "      fontname=\"Helvetica\";\n"
       "      b0_v0 [shape=ellipse, label=\"ValueId(0) carried\\nf32[2, 8]\"];\n"
       "      b0_v1 [shape=ellipse, label=\"ValueId(1) invariant\\nf32[8]\"];\n"
       "      b0_op0 [shape=box, style=rounded, label=\"OperationId(0)\\nAdd \\{ broadcasting: "
       "Numpy \\}\\nValueId(2): f32[2, 8]\"];\n"
       "      b0_v0 -> b0_op0 [label=\"f32[2, 8]\"];\n"
       "      b0_v1 -> b0_op0 [label=\"f32[8]\"];\n"
       "    }\n"
       "    op0_op0 -> b0_v0 [label=\"f32[2, 8]\"];\n"
       "    op0_v1 -> b0_v1 [label=\"f32[8]\"];\n"
       "    b0_op0 -> op0_op1 [label=\"yield 0: f32[2, 8]\", style=dashed];\n"
       "    op0_op2 [shape=box, style=rounded, label=\"OperationId(2)\\nGelu\\nValueId(5): f32[2, "
       "8]\"];\n"
       "    op0_op1 -> op0_op2 [label=\"f32[2, 8]\"];\n"
       "  }\n"
       "  v0 -> op0_v0 [label=\"f32[2, 8]\"];\n"
       "  s0 -> op0_v2 [label=\"f32[8, 8]\"];\n"
       "  op0_op2 -> op0 [label=\"yield 0: f32[2, 8]\", style=dashed];\n"
       "  out0 [shape=oval, style=bold, label=\"output\\nValueId(4)\"];\n"
       "  op0 -> out0 [label=\"f32[2, 8]\"];\n"
       "  out1 [shape=oval, style=bold, label=\"output\\nValueId(0)\"];\n"
       "  v0 -> out1 [label=\"f32[2, 8]\"];\n"
       "}\n"},
      {"at body depth 0 a repeat is one box, fed by its inputs and sequences", looped_graph(),
       dot_options(Fold::Never, 0),
       looped_head +
           "  op0 [shape=box, style=rounded, label=\"OperationId(0)\\nRepeat \xc3\x97"
           "2, body of 3 operations\\nValueId(4): f32[2, 8]\"];\n"
           "  v0 -> op0 [label=\"carried: f32[2, 8]\"];\n"
           "  v3 -> op0 [label=\"invariant: f32[8]\"];\n"
           "  s0 -> op0 [label=\"iterated ValueSequenceId(0): f32[8, 8]\"];\n" +
           looped_outputs},
      {"at body depth 1 the nested repeat is one box inside the outer body's cluster",
       looped_graph(), dot_options(Fold::OnlyReader, 1, false),
       "digraph shapegraph {\n"
       "  node [fontname=\"Helvetica\"];\n"
       "  edge [fontname=\"Helvetica\", fontsize=10];\n"
       "  v0 [shape=box, label=\"ValueId(0) Host\\n\\\"x\\\"\"];\n"
       "  s0 [shape=folder, label=\"ValueSequenceId(0)\\n\\\"w\\\"\\n2 "
       "entries\\n\\\"w0\\\"\\n\\\"w1\\\"\"];\n"
       "  op0 [shape=box, style=rounded, label=\"OperationId(0)\\nRepeat \\{ count: 2, "
       "carried_inputs: 1, invariant_inputs: 1, iterated_inputs: [ValueSequenceId(0)], "
       "body_operations: 3 \\}\\nValueId(4)\"];\n"
       "  subgraph cluster_op0 {\n"
       "    label=\"OperationId(0) body, 2 times\";\n"
       "    style=dashed;\n"
       "    fontname=\"Helvetica\";\n"
       "    op0_v0 [shape=ellipse, label=\"ValueId(0) carried\"];\n"
       "    op0_v1 [shape=ellipse, label=\"ValueId(1) invariant\\n\\\"b\\\"\"];\n"
       "    op0_v2 [shape=ellipse, label=\"ValueId(2) iterated ValueSequenceId(0)\"];\n"
       "    op0_op0 [shape=box, style=rounded, label=\"OperationId(0)\\nGemm \\{ transpose_left: "
       "false, transpose_right: false \\}\\nValueId(3)\"];\n"
       "    op0_v0 -> op0_op0;\n"
       "    op0_v2 -> op0_op0;\n"
       "    op0_op1 [shape=box, style=rounded, label=\"OperationId(1)\\nRepeat \xc3\x97"
       "3, body of 1 operation\\nValueId(4)\"];\n"
       "    op0_op0 -> op0_op1 [label=\"carried\"];\n"
       "    op0_v1 -> op0_op1 [label=\"invariant\"];\n"
       "    op0_op2 [shape=box, style=rounded, label=\"OperationId(2)\\nGelu\\nValueId(5)\"];\n"
       "    op0_op1 -> op0_op2;\n"
       "  }\n"
       "  v0 -> op0_v0;\n"
       "  s0 -> op0_v2;\n"
       "  op0_op2 -> op0 [label=\"yield 0\", style=dashed];\n"
       "  out0 [shape=oval, style=bold, label=\"output\\nValueId(4)\"];\n"
       "  op0 -> out0;\n"
       "  out1 [shape=oval, style=bold, label=\"output\\nValueId(0)\"];\n"
       "  v0 -> out1;\n"
       "}\n"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    CHECK(graph::to_dot(c.graph, c.options) == c.dot);
  }
}

TEST_CASE("to_dot folds host inputs by their own rule, apart from the parameters") {
  // Sets the two rules independently, so that a drawing shows if one of them is applied to the
  // other kind of input.
  const auto options = [](Fold parameters, Fold host_inputs, bool shapes) {
    graph::DotOptions chosen = dot_options(parameters, graph::DotOptions::every_body, shapes);
    chosen.fold_host_inputs = host_inputs;
    return chosen;
  };
  struct Case {
    const char* what;
    graph::DotOptions options;
    std::string dot;
  };
  // m is folded in both cases and listed once, although its add reads it twice. x has two readers,
  // so it is folded under EveryReader alone and then appears in operations 1 and 3. The output o
  // keeps its box throughout. Folded host inputs are marked "Host"; a folded parameter such as w
  // is just its name.
  const std::vector<Case> cases = {
      {"a host input that one operation reads is a line of its box, marked Host; one read by "
       "two, and an output, keep their boxes, and so do the unfolded parameters",
       options(Fold::Never, Fold::OnlyReader, true),
       "digraph shapegraph {\n"
       "  node [fontname=\"Helvetica\"];\n"
       "  edge [fontname=\"Helvetica\", fontsize=10];\n"
       "  v0 [shape=box, label=\"ValueId(0) Host\\n\\\"x\\\"\\nf32[2, 4]\"];\n"
       "  v2 [shape=box, label=\"ValueId(2) Host\\n\\\"o\\\"\\nf32[4]\"];\n"
       "  v3 [shape=box, style=filled, fillcolor=\"#e8e8e8\", label=\"ValueId(3) "
       "Parameter\\n\\\"w\\\"\\nf32[4]\"];\n"
       "  op0 [shape=box, style=rounded, label=\"OperationId(0)\\nAdd \\{ broadcasting: Numpy "
       "\\}\\nHost \\\"m\\\": f32[4]\\nValueId(4): f32[4]\"];\n"
       "  op1 [shape=box, style=rounded, label=\"OperationId(1)\\nAdd \\{ broadcasting: Numpy "
       "\\}\\nValueId(5): f32[2, 4]\"];\n"
       "  v0 -> op1 [label=\"f32[2, 4]\"];\n"
       "  op0 -> op1 [label=\"f32[4]\"];\n"
       "  op2 [shape=box, style=rounded, label=\"OperationId(2)\\nBinary \\{ op: Multiply "
       "\\}\\nValueId(6): f32[2, 4]\"];\n"
       "  op1 -> op2 [label=\"f32[2, 4]\"];\n"
       "  v3 -> op2 [label=\"f32[4]\"];\n"
       "  op3 [shape=box, style=rounded, label=\"OperationId(3)\\nAdd \\{ broadcasting: Numpy "
       "\\}\\nValueId(7): f32[2, 4]\"];\n"
       "  v0 -> op3 [label=\"f32[2, 4]\"];\n"
       "  v2 -> op3 [label=\"f32[4]\"];\n"
       "  out0 [shape=oval, style=bold, label=\"output\\nValueId(2)\"];\n"
       "  v2 -> out0 [label=\"f32[4]\"];\n"
       "}\n"},
      {"folded into every reader, the parameter by its own rule",
       options(Fold::OnlyReader, Fold::EveryReader, false),
       "digraph shapegraph {\n"
       "  node [fontname=\"Helvetica\"];\n"
       "  edge [fontname=\"Helvetica\", fontsize=10];\n"
       "  v2 [shape=box, label=\"ValueId(2) Host\\n\\\"o\\\"\"];\n"
       "  op0 [shape=box, style=rounded, label=\"OperationId(0)\\nAdd \\{ broadcasting: Numpy "
       "\\}\\nHost \\\"m\\\"\\nValueId(4)\"];\n"
       "  op1 [shape=box, style=rounded, label=\"OperationId(1)\\nAdd \\{ broadcasting: Numpy "
       "\\}\\nHost \\\"x\\\"\\nValueId(5)\"];\n"
       "  op0 -> op1;\n"
       "  op2 [shape=box, style=rounded, label=\"OperationId(2)\\nBinary \\{ op: Multiply "
       "\\}\\n\\\"w\\\"\\nValueId(6)\"];\n"
       "  op1 -> op2;\n"
       "  op3 [shape=box, style=rounded, label=\"OperationId(3)\\nAdd \\{ broadcasting: Numpy "
       "\\}\\nHost \\\"x\\\"\\nValueId(7)\"];\n"
       "  v2 -> op3;\n"
       "  out0 [shape=oval, style=bold, label=\"output\\nValueId(2)\"];\n"
       "  v2 -> out0;\n"
       "}\n"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    CHECK(graph::to_dot(host_inputs_graph(), c.options) == c.dot);
  }
}

TEST_CASE("every combination of DOT options draws what a DOT reader reads") {
  struct Fixture {
    ComputeGraph graph;
    std::size_t bodies;              // how deep its repeats nest
    std::vector<std::size_t> nodes;  // at body depth 0, 1, ... with no parameter folded
    std::size_t read_once;           // parameters that one node reads, and no output
    std::size_t shared;              // parameters that more nodes read, and no output
  };
  // The first graph has 7 inputs, 5 operations and 1 output, 13 nodes at any depth as it has no
  // repeat; w, gamma and t are read once and b is shared. The second has 8 nodes with its repeat
  // as one box, 14 with the outer body and 17 with the nested one; w0, w1 and b are read once.
  const std::vector<Fixture> fixtures = {
      {shared_parameters_graph(), 0, {13, 13, 13}, 3, 1},
      {looped_graph(), 2, {8, 14, 17}, 3, 0},
  };
  for (const Fixture& fixture : fixtures) {
    const ComputeGraph& g = fixture.graph;
    // Default options and no options must give the same text, so neither default can change
    // without the other.
    CHECK(graph::to_dot(g, graph::DotOptions{}) == graph::to_dot(g));
    for (const Fold fold : {Fold::Never, Fold::OnlyReader, Fold::EveryReader}) {
      for (std::size_t depth = 0; depth < fixture.nodes.size(); ++depth) {
        for (const bool shapes : {true, false}) {
          CAPTURE(static_cast<int>(fold));
          CAPTURE(depth);
          CAPTURE(shapes);
          const DotReader reader(graph::to_dot(g, dot_options(fold, depth, shapes)));
          // EveryReader folds what OnlyReader does and the shared parameters besides: for the
          // first graph 0, 3 and 4 under the three rules, for the second 0, 3 and 3.
          const std::size_t folded = (fold == Fold::Never ? 0 : fixture.read_once) +
                                     (fold == Fold::EveryReader ? fixture.shared : 0);
          // Each level of depth opens one more cluster until the graph has no deeper repeat to
          // draw.
          CHECK(reader.clusters.size() == std::min(depth, fixture.bodies));
          // A folded parameter loses exactly one box, however many readers list it, so adding the
          // folded ones gives the unfolded count again.
          CHECK(reader.nodes.size() + folded == fixture.nodes[depth]);
          for (const auto& [name, label] : reader.nodes) {
            // With shapes on, every node other than an output must show one, and with shapes off
            // none may. Output nodes are exempt because they name just the value.
            CHECK((name.starts_with("out") || shapes == (label.find("f32[") != std::string::npos)));
          }
          for (const DotReader::Edge& edge : reader.edges) {
            // Checked in one direction, since an edge such as "entry 0" into a sequence has no
            // shape even when shapes are on.
            CHECK((shapes || edge.label.find("f32[") == std::string::npos));
          }
        }
      }
    }
  }
}

TEST_CASE("labels of the options' forms keep below Graphviz's limit") {
  constexpr std::size_t graphviz_limit = 16384;
  // Forty parameters with names of 2,000 characters in one sequence: its
  // folder shows the lines that fit and counts the rest.
  ComputeGraph g;
  std::vector<ValueId> entries;
  for (int i = 0; i < 40; ++i) {
    // The number in front makes the names distinct, and the first is 0 followed by 2,000 letters.
    // Its line, with two quotes and ": f32[2]", has 2,011 characters, the total used below.
    entries.push_back(value_of(g.parameter(std::to_string(i) + std::string(2000, 'n'), {2})));
  }
  REQUIRE(g.sequence("many", entries));
  for (const std::size_t line :
       {std::size_t{0}, std::size_t{100}, std::size_t{300}, std::size_t{1000}, std::size_t{5000}}) {
    CAPTURE(line);
    graph::DotOptions options = dot_options(Fold::OnlyReader);
    options.longest_label_line = line;
    const std::string dot = graph::to_dot(g, options);
    CHECK(longest_quoted(dot) <= graphviz_limit);
    const DotReader reader(dot);
    // All forty parameters have the sequence as their one reader and are folded into it, so the
    // folder is the single node left.
    REQUIRE(reader.nodes.size() == 1);
    const std::string& label = reader.nodes.at("s0");
    // Lines of 100 to 1,000 bytes: the head and tail kept are
    // (longest - 60) / 2 bytes, and 470 at the default.
    const std::size_t longest = std::clamp(line, std::size_t{100}, std::size_t{1000});
    // Sixty bytes are set aside for the marker. Requests of 0 and 100 both keep 20 bytes at each
    // end, 300 keeps 120, and 1,000 and 5,000 both keep 470.
    const std::size_t kept = (longest - 60) / 2;
    // The head is a quote, the 0 and kept - 2 letters. The tail ends in a quote and ": f32[2]", 9
    // characters, so kept - 9 letters precede them. With 20 kept that is 18 letters, 1,971 omitted
    // and 11 letters.
    const std::string first_line = "\"0" + std::string(kept - 2, 'n') + " ... (" +
                                   std::to_string(2011 - 2 * kept) + " characters omitted) ... " +
                                   std::string(kept - 9, 'n') + "\": f32[2]";
    CHECK(label.find("\n" + first_line + "\n") != std::string::npos);
    // Escaped, each line is at most as long as it is shown; the lines that
    // do not fit are counted in the last.
    if (longest < 400) {
      // Forty lines of at most 300 bytes come to about 12,000, under Graphviz's limit, so nothing
      // has to be left out.
      CHECK(label.find("more lines") == std::string::npos);
    } else {
      const std::size_t lines = static_cast<std::size_t>(std::ranges::count(label, '\n'));
      CHECK(lines >= 15);
      // Three heading lines (id, name, entry count) and forty parameters would be 43. The line
      // breaks in the label equal the lines shown above the closing note, so with 15 of them the
      // note must say 28.
      CHECK(label.ends_with("\n(" + std::to_string(43 - lines) + " more lines)"));
    }
  }
}
