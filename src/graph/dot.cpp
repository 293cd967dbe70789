/*
 * Renders a graph as Graphviz DOT text, with a box per input, a rounded box per operation and an
 * edge per operation input. A writer serves one call: it walks inputs and operations in creation
 * order, appends to one stream, and remembers which node made each value. Edges look up that
 * record, so the walk has to reach a value's producer before its consumers. Labels go through one
 * escaping routine, which also joins their lines.
 */
#include "graph/dot.hpp"

#include <initializer_list>
#include <map>
#include <ostream>
#include <sstream>
#include <string_view>

#include "graph/creation_order.hpp"
#include "graph/invariant_failure.hpp"
#include "graph/record_text.hpp"
#include "graph/recorded_shape.hpp"
#include "graph/stream_text.hpp"
#include "graph/text_literal.hpp"

namespace graph {

namespace {

// A shape as the picture shows it, the extents alone: [2, 3].
struct Extents {
  // Borrowed, so an Extents must not outlive its shape; the uses below create and print it within
  // a single expression.
  const TensorShape& shape;
};

std::ostream& operator<<(std::ostream& out, Extents extents) {
  out << '[';
  // Empty until the first extent is out, so no comma leads or trails, and a rank 0 shape prints as
  // [].
  const char* separator = "";
  for (const std::uint32_t extent : extents.shape.dimensions) {
    out << separator << extent;
    separator = ", ";
  }
  return out << ']';
}

// The parts written one after the other, as one string.
template <class... Parts>
std::string text(const Parts&... parts) {
  std::ostringstream out = detail::text_stream();
  (out << ... << parts);
  return std::move(out).str();
}

std::string quoted(std::string_view name) {
  std::ostringstream out = detail::text_stream();
  write_quoted(out, name);
  return std::move(out).str();
}

// Writes `lines` as a quoted DOT label: every character that DOT, or a
// record shape's label, reads as syntax is escaped, and the lines are joined
// with DOT's centred line break, \n.
void write_label(std::ostream& out, std::initializer_list<std::string_view> lines) {
  out << '"';
  const char* separator = "";
  for (const std::string_view line : lines) {
    out << separator;
    for (const char c : line) {
      // The switch only puts a backslash in front; the character itself is written after it in
      // either case. The quotes that surround an input's name thus each gain a backslash and do
      // not end the label early.
      switch (c) {
        case '"':
        case '\\':
        case '{':
        case '}':
        case '|':
        case '<':
        case '>': out << '\\'; break;
        default: break;
      }
      out << c;
    }
    // A backslash and an n, sent straight to the stream. Passed through the switch above, the
    // backslash would be doubled and DOT would show it instead of breaking the line.
    separator = "\\n";
  }
  out << '"';
}

class DotWriter {
 public:
  explicit DotWriter(const ComputeGraph& graph) : graph_(graph) {}

  // Callable only on an expiring writer, because it moves the text out of the stream and leaves
  // nothing for a second call.
  std::string write() && {
    out_ << "digraph shapegraph {\n"
         << "  node [fontname=\"Helvetica\"];\n"
         << "  edge [fontname=\"Helvetica\", fontsize=10];\n";
    detail::visit_in_creation_order(
        graph_, [this](const GraphInput& input) { write_input(input); },
        [this](const Operation& operation) { write_operation(operation); });
    out_ << "}\n";
    return std::move(out_).str();
  }

 private:
  void write_input(const GraphInput& input) {
    // Inputs get the prefix v and operations op, so value 0 and operation 0 become v0 and op0 and
    // cannot clash, though both are numbered from 0.
    const std::string node = text('v', input.value.number);
    out_ << "  " << node << " [shape=box, ";
    if (input.kind == GraphInputKind::Parameter) {
      out_ << "style=filled, fillcolor=\"#e8e8e8\", ";
    }
    out_ << "label=";
    write_label(
        out_, {text(input.value, ' ', input.kind), quoted(input.name), text(Extents{input.shape})});
    out_ << "];\n";
    producers_.insert_or_assign(input.value, node);
  }

  void write_operation(const Operation& operation) {
    const std::string node = text("op", operation.id.number);
    std::ostringstream results = detail::text_stream();
    const char* separator = "";
    for (const ValueId result : operation.results) {
      results << separator << result << ": " << Extents{detail::recorded_shape(graph_, result)};
      separator = ", ";
    }
    out_ << "  " << node << " [shape=box, style=rounded, label=";
    write_label(out_, {text(operation.id), text(operation.kind), std::move(results).str()});
    out_ << "];\n";
    // One edge per entry in the input list, so an operation that takes the same value twice gets
    // two parallel edges.
    for (const ValueId input : operation.inputs) {
      out_ << "  " << producer(input) << " -> " << node << " [label=";
      write_label(out_, {text(Extents{detail::recorded_shape(graph_, input)})});
      out_ << "];\n";
    }
    // Results all map to the operation's single node. Recording them after the edges means that an
    // operation listing its own new result as an input throws in producer instead of drawing a
    // loop.
    for (const ValueId result : operation.results) {
      producers_.insert_or_assign(result, node);
    }
  }

  // Every operation input was made by an earlier input or operation;
  // anything else means the graph's bookkeeping broke.
  const std::string& producer(ValueId value) const {
    const auto found = producers_.find(value);
    if (found == producers_.end()) {
      throw InvariantFailure("every value has a producer");
    }
    return found->second;
  }

  // Borrowed: the graph has to outlive the writer, which to_dot ensures by using the writer as a
  // temporary.
  const ComputeGraph& graph_;
  std::ostringstream out_ = detail::text_stream();
  // Maps each value visited so far to the name of the node that made it; several values can share
  // one node.
  std::map<ValueId, std::string> producers_;
};

}  // namespace

std::string to_dot(const ComputeGraph& graph) { return DotWriter(graph).write(); }

}  // namespace graph
