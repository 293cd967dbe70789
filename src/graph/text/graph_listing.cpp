/*
 * Writes a whole graph as indented text, sending each record straight to the stream. The stream
 * operator prints the counts, lets visit_in_creation_order decide which writer gets the next
 * record, and ends with the outputs. write_operation and write_region call each other, so a
 * repeat's body, with any repeats inside it, follows the repeat's own line. The writers share no
 * state: nesting is carried by the indent string and the shape lookup passed down.
 */
#include "graph/text/graph_listing.hpp"

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "graph/support/stream_text.hpp"
#include "graph/support/text_literal.hpp"
#include "graph/text/creation_order.hpp"
#include "graph/text/record_text.hpp"
#include "graph/text/recorded_shape.hpp"
#include "graph/vocabulary/invariant_failure.hpp"

namespace graph {

namespace {

void write_input(std::ostream& out, const GraphInput& input) {
  out << "  input " << input.value << ' ' << input.kind << ' ';
  write_quoted(out, input.name);
  out << ": " << TypedShape{input.type, input.shape} << '\n';
}

void write_sequence(std::ostream& out, const ValueSequence& sequence) {
  out << "  sequence " << sequence.id << ' ';
  write_quoted(out, sequence.name);
  out << ": [";
  // Starts empty and becomes ", " after the first entry, so an empty sequence prints as "[]".
  const char* separator = "";
  for (const ValueId value : sequence.values) {
    out << separator << value;
    separator = ", ";
  }
  out << "]\n";
}

// Declared ahead of write_operation because the two functions call each other.
void write_region(std::ostream& out, const std::string& indent, const Repeat& repeat);

// One operation line at `indent`, with its name when it has one, its
// results' shapes read by `shape_of`; then, for a repeat, its body one
// level deeper.
template <class ShapeOf>
void write_operation(std::ostream& out, const std::string& indent, const Operation& operation,
                     std::string_view name, ShapeOf shape_of) {
  out << indent << "operation " << operation.id << ' ';
  if (!name.empty()) {
    write_quoted(out, name);
    out << ' ';
  }
  out << operation.kind << " (";
  const char* separator = "";
  for (const ValueId input : operation.inputs) {
    out << separator << input;
    separator = ", ";
  }
  out << ") ->";
  // The first result needs only a space after the arrow; later ones get a comma. An operation
  // without results ends its line at "->".
  separator = " ";
  for (const ValueId result : operation.results) {
    out << separator << result << ": " << shape_of(result);
    separator = ", ";
  }
  out << '\n';
  // get_if yields null for every kind but Repeat, so other operations stay on one line.
  if (const Repeat* repeat = operation.kind.get_if<Repeat>()) {
    write_region(out, indent + "  ", *repeat);
  }
}

// A body: its arguments with what each stands for, its operations, then
// its yields.
void write_region(std::ostream& out, const std::string& indent, const Repeat& repeat) {
  const Region& body = repeat.body;
  // A body numbers its values itself, so its shapes must be looked up in this body and not in the
  // graph or an enclosing body. Nested repeats build their own lookup here in turn.
  const auto shape_of = [&](ValueId value) { return detail::region_typed_shape(body, value); };
  for (std::size_t i = 0; i < body.arguments.size(); ++i) {
    // An argument's role follows from its position i alone, so the index must match the order of
    // body.arguments.
    out << indent << "argument " << body.arguments[i] << ' ' << ArgumentRole{repeat, i} << ": "
        << shape_of(body.arguments[i]) << '\n';
  }
  for (const Operation& operation : body.operations) {
    write_operation(out, indent, operation, body.operation_names.find(operation.id), shape_of);
  }
  for (const ValueId yield : body.yields) {
    out << indent << "yield " << yield << ": " << shape_of(yield) << '\n';
  }
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const ComputeGraph& graph) {
  out << "ComputeGraph { inputs: " << graph.inputs().size()
      << ", operations: " << graph.operations().size() << " }\n";
  const std::string indent = "  ";
  // Serves only the graph's own operations and outputs; write_region replaces it inside bodies.
  const auto shape_of = [&](ValueId value) { return detail::recorded_typed_shape(graph, value); };
  detail::visit_in_creation_order(
      graph, [&](const GraphInput& input) { write_input(out, input); },
      [&](const Operation& operation) {
        write_operation(out, indent, operation, graph.operation_name(operation.id), shape_of);
      },
      [&](const ValueSequence& sequence) { write_sequence(out, sequence); });
  for (const ValueId value : graph.outputs()) {
    out << "  output " << value << ": " << shape_of(value) << '\n';
  }
  return out;
}

std::string to_string(const ComputeGraph& graph) { return detail::stream_text(graph); }

}  // namespace graph
