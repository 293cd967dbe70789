/*
 * Prints a graph as plain text: a header line with the input and operation counts, then one
 * indented line per input or operation in creation order. Operation lines give their inputs by
 * identifier alone and shapes only for results, since an input's shape already stands on the
 * earlier line that made it.
 */
#include "graph/graph_listing.hpp"

#include <ostream>

#include "graph/creation_order.hpp"
#include "graph/record_text.hpp"
#include "graph/recorded_shape.hpp"
#include "graph/stream_text.hpp"
#include "graph/text_literal.hpp"

namespace graph {

namespace {

void write_input(std::ostream& out, const GraphInput& input) {
  out << "  input " << input.value << ' ' << input.kind << ' ';
  write_quoted(out, input.name);
  out << ": " << input.shape << '\n';
}

void write_operation(std::ostream& out, const ComputeGraph& graph, const Operation& operation) {
  out << "  operation " << operation.id << ' ' << operation.kind << " (";
  const char* separator = "";
  for (const ValueId input : operation.inputs) {
    out << separator << input;
    separator = ", ";
  }
  out << ") ->";
  // Reset to a space, which the arrow above leaves out, so an operation without results ends its
  // line at the arrow with no trailing blank.
  separator = " ";
  for (const ValueId result : operation.results) {
    out << separator << result << ": " << detail::recorded_shape(graph, result);
    separator = ", ";
  }
  out << '\n';
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const ComputeGraph& graph) {
  out << "ComputeGraph { inputs: " << graph.inputs().size()
      << ", operations: " << graph.operations().size() << " }\n";
  detail::visit_in_creation_order(
      graph, [&](const GraphInput& input) { write_input(out, input); },
      [&](const Operation& operation) { write_operation(out, graph, operation); });
  return out;
}

std::string to_string(const ComputeGraph& graph) { return detail::stream_text(graph); }

}  // namespace graph
