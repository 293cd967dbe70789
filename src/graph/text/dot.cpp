#include "graph/text/dot.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <span>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/support/stream_text.hpp"
#include "graph/support/text_literal.hpp"
#include "graph/text/creation_order.hpp"
#include "graph/text/record_text.hpp"
#include "graph/text/recorded_shape.hpp"
#include "graph/vocabulary/invariant_failure.hpp"

namespace graph {

namespace {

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

// Graphviz refuses a quoted string longer than 16,384 characters, and a
// picture has no use for a line of thousands: a line of a label longer than
// longest_label_line is shown as its first and last kept_label_end bytes
// around the count of characters left out (a rank-6,000 shape, a long name).
constexpr std::size_t longest_label_line = 1000;
constexpr std::size_t kept_label_end = 470;
constexpr std::size_t most_label_lines = 3;
// The omission's own text, " ... (N characters omitted) ... ", with N of at
// most 20 digits.
constexpr std::size_t longest_omission = 51;
// Escaping at most doubles a line; the lines' separators and the quotes.
static_assert(most_label_lines * 2 * (2 * kept_label_end + longest_omission) +
                  2 * (most_label_lines - 1) + 2 <=
              16384);
static_assert(2 * kept_label_end + longest_omission < longest_label_line);

bool continues_character(char c) { return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U; }

// `line`, or its head, the number of characters (UTF-8 code points) left
// out, and its tail, cut between characters.
std::string abbreviated(std::string_view line) {
  if (line.size() <= longest_label_line) {
    return std::string(line);
  }
  std::size_t head = kept_label_end;
  while (head > 0 && continues_character(line[head])) {
    --head;
  }
  std::size_t tail = line.size() - kept_label_end;
  while (tail < line.size() && continues_character(line[tail])) {
    ++tail;
  }
  const std::string_view left_out = line.substr(head, tail - head);
  const auto characters = left_out.size() - static_cast<std::size_t>(std::ranges::count_if(
                                                left_out, continues_character));
  return text(line.substr(0, head), " ... (", characters, " characters omitted) ... ",
              line.substr(tail));
}

// Writes `lines` as a quoted DOT label, each abbreviated if it is long:
// every character that DOT, or a record shape's label, reads as syntax is
// escaped, and the lines are joined with DOT's centred line break, \n.
template <std::size_t LineCount>
void write_label(std::ostream& out, const std::string_view (&lines)[LineCount]) {
  static_assert(LineCount <= most_label_lines);
  out << '"';
  const char* separator = "";
  for (const std::string_view line : lines) {
    out << separator;
    for (const char c : abbreviated(line)) {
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
// itself, or the body of one repeat, whose node names carry the body's name
// as a prefix (op3_v0, op3_op1, b0_v0, ...) and whose values have shapes of
// their own.
struct Scope {
  std::string prefix;                           // "" for the graph, "op3_" for the body of op3
  std::string indent;                           // of its statements
  std::function<TypedShape(ValueId)> shape_of;  // as the picture shows it: f32[2, 3]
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
    Scope top{"", "  ",
              [this](ValueId value) { return detail::recorded_typed_shape(graph_, value); }};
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
    write_label(out_, {text(input.value, ' ', input.kind), quoted(input.name),
                       text(TypedShape{input.type, input.shape})});
    out_ << "];\n";
    scope.producers.insert_or_assign(input.value, node);
  }

  // A sequence is a node of its own, fed by its entries in order; a repeat
  // that iterates it draws an edge from it into its body.
  void write_sequence(Scope& scope, const ValueSequence& sequence) {
    const std::string node = text('s', sequence.id.number);
    std::string entries = text(sequence.values.size(), " entries");
    if (!sequence.values.empty()) {
      entries += text(" of ", scope.shape_of(sequence.values.front()));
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

  // A repeat whose body is being drawn: the body's scope, and the next of
  // its operations to draw.
  struct OpenBody {
    Scope inner;
    const Operation* operation;
    const Repeat* repeat;
    std::string node;
    std::size_t next = 0;
  };

  // An operation of `top`, and beneath a repeat its body, drawn as a
  // cluster beside the repeat's own node: the repeat's inputs (and iterated
  // sequences) feed the body's arguments, and the yields feed the repeat's
  // node, which stands for its results. Nested bodies are walked with a
  // stack of open bodies rather than by recursion, so drawing takes the
  // same machine stack at any depth.
  void write_operation(Scope& top, const Operation& operation) {
    std::vector<OpenBody> open;
    // Draws `next` in the innermost open scope; a repeat opens its body.
    const auto start = [&](const Operation& next) {
      Scope& scope = open.empty() ? top : open.back().inner;
      std::string node = write_operation_node(scope, next);
      if (const Repeat* repeat = next.kind.get_if<Repeat>()) {
        Scope inner = open_body(scope, next, node, *repeat);
        open.push_back({std::move(inner), &next, repeat, std::move(node)});
      } else {
        write_input_edges(scope, next, node);
        remember_results(scope, next, node);
      }
    };
    start(operation);
    while (!open.empty()) {
      OpenBody& body = open.back();
      const std::vector<Operation>& operations = body.repeat->body.operations;
      if (body.next < operations.size()) {
        start(operations[body.next++]);  // may open a body, moving `body`
        continue;
      }
      Scope& scope = open.size() == 1 ? top : open[open.size() - 2].inner;
      close_body(scope, body.inner, *body.operation, body.node, *body.repeat);
      remember_results(scope, *body.operation, body.node);
      open.pop_back();
    }
  }

  // The operation's node; returns its name.
  std::string write_operation_node(const Scope& scope, const Operation& operation) {
    std::string node = text(scope.prefix, "op", operation.id.number);
    std::ostringstream results = detail::text_stream();
    const char* separator = "";
    for (const ValueId result : operation.results) {
      results << separator << result << ": " << scope.shape_of(result);
      separator = ", ";
    }
    out_ << scope.indent << node << " [shape=box, style=rounded, label=";
    write_label(out_, {text(operation.id), text(operation.kind), std::move(results).str()});
    out_ << "];\n";
    return node;
  }

  static void remember_results(Scope& scope, const Operation& operation, const std::string& node) {
    for (const ValueId result : operation.results) {
      scope.producers.insert_or_assign(result, node);
    }
  }

  void write_input_edges(const Scope& scope, const Operation& operation, const std::string& node) {
    for (const ValueId input : operation.inputs) {
      write_edge(scope, scope.producer(input), node, input);
    }
  }

  // The start of a body's cluster, and its argument nodes; returns the
  // body's scope. The body of a repeat of the graph is named after the
  // repeat's node (op3_v0, op3_op1, cluster_op3); a nested body by its
  // number among the nested bodies drawn (b0_v0, cluster_b0), so that no
  // name grows with the depth of nesting.
  Scope open_body(const Scope& scope, const Operation& operation, const std::string& node,
                  const Repeat& repeat) {
    const Region& body = repeat.body;
    const std::string body_name = scope.prefix.empty() ? node : text('b', nested_bodies_++);
    Scope inner{body_name + "_", scope.indent + "  ",
                [&body](ValueId value) { return detail::region_typed_shape(body, value); }};
    out_ << scope.indent << "subgraph cluster_" << body_name << " {\n" << inner.indent << "label=";
    write_label(out_, {text(operation.id, " body, ", repeat.count, " times")});
    out_ << ";\n"
         << inner.indent << "style=dashed;\n"
         << inner.indent << "fontname=\"Helvetica\";\n";
    for (std::size_t i = 0; i < body.arguments.size(); ++i) {
      const ValueId argument = body.arguments[i];
      const std::string argument_node = text(inner.prefix, 'v', argument.number);
      out_ << inner.indent << argument_node << " [shape=ellipse, label=";
      write_label(out_,
                  {text(argument, ' ', ArgumentRole{repeat, i}), text(inner.shape_of(argument))});
      out_ << "];\n";
      inner.producers.insert_or_assign(argument, argument_node);
    }
    return inner;
  }

  // The end of a body's cluster, then the edges into its arguments and from
  // its yields.
  void close_body(const Scope& scope, const Scope& inner, const Operation& operation,
                  const std::string& node, const Repeat& repeat) {
    const Region& body = repeat.body;
    out_ << scope.indent << "}\n";
    const std::uint64_t invariant_end = repeat.carried_inputs + repeat.invariant_inputs;
    for (std::size_t i = 0; i < body.arguments.size(); ++i) {
      const std::string& argument_node = inner.producer(body.arguments[i]);
      if (i < operation.inputs.size()) {
        write_edge(scope, scope.producer(operation.inputs[i]), argument_node, operation.inputs[i]);
      } else if (i - invariant_end < repeat.iterated_inputs.size()) {
        const auto sequence = sequences_.find(repeat.iterated_inputs[i - invariant_end]);
        if (sequence != sequences_.end()) {
          out_ << scope.indent << sequence->second << " -> " << argument_node << " [label=";
          write_label(out_, {text(inner.shape_of(body.arguments[i]))});
          out_ << "];\n";
        }
      }
    }
    for (std::size_t i = 0; i < body.yields.size(); ++i) {
      out_ << scope.indent << inner.producer(body.yields[i]) << " -> " << node << " [label=";
      write_label(out_, {text("yield ", i, ": ", inner.shape_of(body.yields[i]))});
      out_ << ", style=dashed];\n";
    }
  }

  void write_edge(const Scope& scope, const std::string& from, const std::string& to,
                  ValueId value) {
    out_ << scope.indent << from << " -> " << to << " [label=";
    write_label(out_, {text(scope.shape_of(value))});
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
  std::size_t nested_bodies_ = 0;
};

}  // namespace

std::string to_dot(const ComputeGraph& graph) {
  return detail::written_text([&graph] { return DotWriter(graph).write(); });
}

}  // namespace graph
