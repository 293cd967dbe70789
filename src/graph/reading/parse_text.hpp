#pragma once

// Reading a graph back from its text form (text/text_form.hpp).
//
// parse_text replays the text through the builder, line by line: each input,
// sequence, operation, repeat (its body built by the body's lines) and
// output line is the builder call it names. Every rule is checked again by
// the builder itself, and a text written by to_text reads back to a graph
// equal to the one written:
//
//   graph::parse_text(graph::to_text(g)) == g   // always
//
// The reader also checks what the text claims: that each value and
// sequence number is the one the builder hands out, that each annotated
// element type and shape is what the builder inferred, that a body's
// arguments are numbered and shaped as the builder made them. Annotations
// (`: f32[2, 8]`) after an operation and after a body argument may be left
// out; an operation's name (`%5 = add "/layer1/Add" %3, %4`) is read when
// given, and a line without one names nothing; blank lines and lines starting with `#` are skipped;
// a line may end in CR LF.
//
// A text that is malformed, or that asks the builder for something it
// refuses, gives a ParseError with the 1-based line and column (counted in
// bytes) of the first fault and its kind (Malformed or Refused); a
// refusal's message ends in the builder's GraphError, such as
//
//   4:6: view refused: InvalidShape("view must preserve element count")
//
// Nothing is thrown but std::bad_alloc, and no graph is returned half
// built. Bodies nest at most 64 deep, as the builder allows, so reading
// never recurses deeper whatever the text holds.
//
// Example:
//
//   auto g = graph::parse_text(
//       "shapegraph-text 1\n"
//       "%0 = host_input \"x\" f32[2, 3]\n"
//       "%1 = gelu %0 : f32[2, 3]\n"
//       "output %1\n");
//   if (!g) { std::cerr << g.error() << '\n'; }
//   g->outputs();   // [ValueId(1)]

#include <cstdint>
#include <expected>
#include <iosfwd>
#include <string>
#include <string_view>

#include "graph/building/compute_graph.hpp"

namespace graph {

struct ParseError {
  // Why the text does not read: Malformed, it is not a text form the
  // reader understands (a syntax fault, or a claim such as a value's number
  // or annotated shape that the builder's answer contradicts); Refused, a
  // line asks the builder for something it refuses (the message then ends
  // in the builder's GraphError).
  enum class Kind : std::uint8_t { Malformed, Refused };

  std::uint32_t line = 0;    // 1-based
  std::uint32_t column = 0;  // 1-based, in bytes
  std::string message;
  Kind kind = Kind::Malformed;

  friend bool operator==(const ParseError&, const ParseError&) = default;
};

// Renders as LINE:COLUMN: message, such as 3:1: expected a statement.
std::ostream& operator<<(std::ostream& out, const ParseError& error);
std::string to_string(const ParseError& error);

// The graph that `text` builds, or where and why it cannot be read.
[[nodiscard]] std::expected<ComputeGraph, ParseError> parse_text(std::string_view text);

}  // namespace graph
