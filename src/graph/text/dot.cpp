#include "graph/text/dot.hpp"

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <map>
#include <ostream>
#include <span>
#include <sstream>
#include <string_view>

#include "graph/support/stream_text.hpp"
#include "graph/support/text_literal.hpp"
#include "graph/text/creation_order.hpp"
#include "graph/text/record_text.hpp"
#include "graph/text/recorded_shape.hpp"
#include "graph/vocabulary/invariant_failure.hpp"

namespace graph {

namespace {

// A shape as the picture shows it, the extents alone: [2, 3].
struct Extents {
  const TensorShape& shape;
};

std::ostream& operator<<(std::ostream& out, Extents extents) {
  out << '[';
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
    separator = "\\n";
  }
  out << '"';
}

// Where a node's statements go and what its values are called: the graph
// itself, or the body of one repeat, whose node names carry the repeat's
// node name as a prefix (op3_v0, op3_op1, op3_op1_v0, ...) and whose values
// have shapes of their own.
struct Scope {
  std::string prefix;  // "" for the graph, "op3_" for the body of op3
  std::string indent;  // of its statements
  std::function<const TensorShape&(ValueId)> shape_of;
  std::map<ValueId, std::string> producers{};

  // Every operation input was made by an earlier input, argument or
  // operation; anything else means the graph's bookkeeping broke.
  [[nodiscard]] const std::string& producer(ValueId value) const {
    const auto found = producers.find(value);
    if (found == producers.end()) {
      throw InvariantFailure("every value has a producer");
    }
    return found->second;
  }
};

class DotWriter {
 public:
  explicit DotWriter(const ComputeGraph& graph) : graph_(graph) {}

  std::string write() && {
    out_ << "digraph shapegraph {\n"
         << "  node [fontname=\"Helvetica\"];\n"
         << "  edge [fontname=\"Helvetica\", fontsize=10];\n";
    Scope top{"", "  ", [this](ValueId value) -> const TensorShape& {
                return detail::recorded_shape(graph_, value);
              }};
    detail::visit_in_creation_order(
        graph_, [&](const GraphInput& input) { write_input(top, input); },
        [&](const Operation& operation) { write_operation(top, operation); },
        [&](const ValueSequence& sequence) { write_sequence(top, sequence); });
    write_outputs(top);
    out_ << "}\n";
    return std::move(out_).str();
  }

 private:
  void write_input(Scope& scope, const GraphInput& input) {
    const std::string node = text('v', input.value.number);
    out_ << scope.indent << node << " [shape=box, ";
    if (input.kind == GraphInputKind::Parameter) {
      out_ << "style=filled, fillcolor=\"#e8e8e8\", ";
    }
    out_ << "label=";
    write_label(
        out_, {text(input.value, ' ', input.kind), quoted(input.name), text(Extents{input.shape})});
    out_ << "];\n";
    scope.producers.insert_or_assign(input.value, node);
  }

  // A sequence is a node of its own, fed by its entries in order; a repeat
  // that iterates it draws an edge from it into its body.
  void write_sequence(Scope& scope, const ValueSequence& sequence) {
    const std::string node = text('s', sequence.id.number);
    std::string entries = text(sequence.values.size(), " entries");
    if (!sequence.values.empty()) {
      entries += text(" of ", Extents{scope.shape_of(sequence.values.front())});
    }
    out_ << scope.indent << node << " [shape=folder, label=";
    write_label(out_, {text(sequence.id), quoted(sequence.name), entries});
    out_ << "];\n";
    for (std::size_t entry = 0; entry < sequence.values.size(); ++entry) {
      out_ << scope.indent << scope.producer(sequence.values[entry]) << " -> " << node
           << " [label=";
      write_label(out_, {text("entry ", entry)});
      out_ << "];\n";
    }
    sequences_.insert_or_assign(sequence.id, node);
  }

  void write_operation(Scope& scope, const Operation& operation) {
    const std::string node = text(scope.prefix, "op", operation.id.number);
    std::ostringstream results = detail::text_stream();
    const char* separator = "";
    for (const ValueId result : operation.results) {
      results << separator << result << ": " << Extents{scope.shape_of(result)};
      separator = ", ";
    }
    out_ << scope.indent << node << " [shape=box, style=rounded, label=";
    write_label(out_, {text(operation.id), text(operation.kind), std::move(results).str()});
    out_ << "];\n";
    if (const Repeat* repeat = operation.kind.get_if<Repeat>()) {
      write_repeat(scope, operation, node, *repeat);
    } else {
      for (const ValueId input : operation.inputs) {
        write_edge(scope, scope.producer(input), node, input);
      }
    }
    for (const ValueId result : operation.results) {
      scope.producers.insert_or_assign(result, node);
    }
  }

  // A repeat's body as a cluster beside the repeat's own node: the
  // repeat's inputs (and iterated sequences) feed the body's arguments, and
  // the yields feed the repeat's node, which stands for its results.
  void write_repeat(Scope& scope, const Operation& operation, const std::string& node,
                    const Repeat& repeat) {
    const Region& body = repeat.body;
    Scope inner{node + "_", scope.indent + "  ", [&body](ValueId value) -> const TensorShape& {
                  const auto found = body.value_shapes.find(value);
                  if (found == body.value_shapes.end()) {
                    throw InvariantFailure("every value has a shape");
                  }
                  return found->second;
                }};
    out_ << scope.indent << "subgraph cluster_" << node << " {\n" << inner.indent << "label=";
    write_label(out_, {text(operation.id, " body, ", repeat.count, " times")});
    out_ << ";\n"
         << inner.indent << "style=dashed;\n"
         << inner.indent << "fontname=\"Helvetica\";\n";
    const std::uint64_t invariant_end = repeat.carried_inputs + repeat.invariant_inputs;
    for (std::size_t i = 0; i < body.arguments.size(); ++i) {
      const ValueId argument = body.arguments[i];
      std::string role = "carried";
      if (i >= invariant_end && i - invariant_end < repeat.iterated_inputs.size()) {
        role = text("iterated ", repeat.iterated_inputs[i - invariant_end]);
      } else if (i >= repeat.carried_inputs) {
        role = "invariant";
      }
      const std::string argument_node = text(inner.prefix, 'v', argument.number);
      out_ << inner.indent << argument_node << " [shape=ellipse, label=";
      write_label(out_, {text(argument, ' ', role), text(Extents{inner.shape_of(argument)})});
      out_ << "];\n";
      inner.producers.insert_or_assign(argument, argument_node);
    }
    for (const Operation& inner_operation : body.operations) {
      write_operation(inner, inner_operation);
    }
    out_ << scope.indent << "}\n";

    for (std::size_t i = 0; i < body.arguments.size(); ++i) {
      const std::string argument_node = inner.producer(body.arguments[i]);
      if (i < operation.inputs.size()) {
        write_edge(scope, scope.producer(operation.inputs[i]), argument_node, operation.inputs[i]);
      } else if (i - invariant_end < repeat.iterated_inputs.size()) {
        const auto sequence = sequences_.find(repeat.iterated_inputs[i - invariant_end]);
        if (sequence != sequences_.end()) {
          out_ << scope.indent << sequence->second << " -> " << argument_node << " [label=";
          write_label(out_, {text(Extents{inner.shape_of(body.arguments[i])})});
          out_ << "];\n";
        }
      }
    }
    for (std::size_t i = 0; i < body.yields.size(); ++i) {
      out_ << scope.indent << inner.producer(body.yields[i]) << " -> " << node << " [label=";
      write_label(out_, {text("yield ", i, ": ", Extents{inner.shape_of(body.yields[i])})});
      out_ << ", style=dashed];\n";
    }
  }

  void write_edge(const Scope& scope, const std::string& from, const std::string& to,
                  ValueId value) {
    out_ << scope.indent << from << " -> " << to << " [label=";
    write_label(out_, {text(Extents{scope.shape_of(value)})});
    out_ << "];\n";
  }

  // Each output is a node of its own, fed by the value's producer.
  void write_outputs(const Scope& scope) {
    const std::span<const ValueId> outputs = graph_.outputs();
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      const std::string node = text("out", i);
      out_ << scope.indent << node << " [shape=oval, style=bold, label=";
      write_label(out_, {"output", text(outputs[i])});
      out_ << "];\n";
      write_edge(scope, scope.producer(outputs[i]), node, outputs[i]);
    }
  }

  const ComputeGraph& graph_;
  std::ostringstream out_ = detail::text_stream();
  std::map<ValueSequenceId, std::string> sequences_;
};

}  // namespace

std::string to_dot(const ComputeGraph& graph) {
  return detail::written_text([&graph] { return DotWriter(graph).write(); });
}

}  // namespace graph
