/*
 * Holds the parts of GraphError kept out of callers' code: its copies, the building of a shape
 * refusal from borrowed text, and its rendering. Streaming an error visits the held variant and
 * writes straight to the caller's stream; identifiers go through their own stream operators and
 * messages through write_quoted.
 */
#include "graph/vocabulary/graph_error.hpp"

#include <ostream>

#include "graph/support/stream_text.hpp"
#include "graph/support/text_literal.hpp"

namespace graph {

GraphError::GraphError(const GraphError& other) = default;
GraphError& GraphError::operator=(const GraphError& other) = default;

// Inside detail, the unqualified call finds the std::string&& overload, not the array template
// that calls this function, so there is no recursion. The refusal owns its copy, so `message` need
// only live until the return.
Result<void> detail::shape_refusal_copy(std::string_view message) {
  return shape_refusal(std::string(message));
}

namespace {

// There is no catch-all overload: std::visit must accept every alternative, so a new variant
// without an overload here fails to compile.
struct Renderer {
  std::ostream& out;

  void operator()(const GraphError::EmptyName&) const { out << "EmptyName"; }
  void operator()(const GraphError::UnknownValue& e) const {
    out << "UnknownValue(" << e.value << ')';
  }
  void operator()(const GraphError::UnknownSequence& e) const {
    out << "UnknownSequence(" << e.sequence << ')';
  }
  void operator()(const GraphError::EmptyRepeat&) const { out << "EmptyRepeat"; }
  void operator()(const GraphError::ShortSequence& e) const {
    out << "ShortSequence { sequence: " << e.sequence << ", available: " << e.available
        << ", required: " << e.required << " }";
  }
  void operator()(const GraphError::YieldArity& e) const {
    // With expected 2 and actual 1 this writes YieldArity { expected: 2, actual: 1 }.
    out << "YieldArity { expected: " << e.expected << ", actual: " << e.actual << " }";
  }
  void operator()(const GraphError::InvalidShape& e) const {
    out << "InvalidShape(";
    write_quoted(out, e.message);
    out << ')';
  }
  void operator()(const GraphError::SequenceShape& e) const {
    out << "SequenceShape { entry: " << e.entry << " }";
  }
  void operator()(const GraphError::YieldShape& e) const {
    out << "YieldShape { index: " << e.index << " }";
  }
  void operator()(const GraphError::InvalidType& e) const {
    out << "InvalidType(";
    write_quoted(out, e.message);
    out << ')';
  }
};

}  // namespace

std::ostream& operator<<(std::ostream& out, const GraphError& error) {
  std::visit(Renderer{out}, error.variant());
  return out;
}

std::string to_string(const GraphError& error) { return detail::stream_text(error); }

}  // namespace graph
