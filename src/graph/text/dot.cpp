#include "graph/text/dot.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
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
// the options' longest line (1,000 bytes unless asked otherwise) is shown as
// its head and tail around the count of characters left out (a rank-6,000
// shape, a long name).
constexpr std::size_t longest_quoted = 16384;
constexpr std::size_t shortest_label_line = 100;
constexpr std::size_t longest_label_line = 1000;
// The omission's own text, " ... (N characters omitted) ... ", with N of at
// most 20 digits.
constexpr std::size_t longest_omission = 51;
// The bytes kept at each end of an abbreviated line: 470 for lines of 1,000.
constexpr std::size_t kept_label_end(std::size_t longest_line) { return (longest_line - 60) / 2; }
static_assert(kept_label_end(longest_label_line) == 470);
static_assert(2 * kept_label_end(shortest_label_line) + longest_omission < shortest_label_line);
// A label's lines after the first fit below Graphviz's limit, with room
// for the quotes and for a last line "(N more lines)" (N of at most 20
// digits) after its separator; escaping at most doubles a line, so its
// first line, and any label of three lines, always fits whole.
constexpr std::size_t label_budget = longest_quoted - 2;
constexpr std::size_t more_lines_room = 2 + 33;
static_assert(3 * 2 * longest_label_line + 2 * 2 + more_lines_room <= label_budget);

bool continues_character(char c) { return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U; }

// `line`, or its head, the number of characters (UTF-8 code points) left
// out, and its tail, cut between characters.
std::string abbreviated(std::string_view line, std::size_t longest_line) {
  if (line.size() <= longest_line) {
    return std::string(line);
  }
  const std::size_t kept = kept_label_end(longest_line);
  std::size_t head = kept;
  while (head > 0 && continues_character(line[head])) {
    --head;
  }
  std::size_t tail = line.size() - kept;
  while (tail < line.size() && continues_character(line[tail])) {
    ++tail;
  }
  const std::string_view left_out = line.substr(head, tail - head);
  const auto characters = left_out.size() - static_cast<std::size_t>(std::ranges::count_if(
                                                left_out, continues_character));
  return text(line.substr(0, head), " ... (", characters, " characters omitted) ... ",
              line.substr(tail));
}

// `line` abbreviated if it is long, with every character that DOT, or a
// record shape's label, reads as syntax escaped.
std::string escaped_line(std::string_view line, std::size_t longest_line) {
  std::string escaped;
  for (const char c : abbreviated(line, longest_line)) {
    switch (c) {
      case '"':
      case '\\':
      case '{':
      case '}':
      case '|':
      case '<':
      case '>': escaped += '\\'; break;
      default: break;
    }
    escaped += c;
  }
  return escaped;
}

// Writes `lines` as a quoted DOT label, each line escaped, joined with
// DOT's centred line break, \n; the lines that would take the label past
// Graphviz's limit are left out and counted in a last line instead.
void write_label(std::ostream& out, std::span<const std::string_view> lines,
                 std::size_t longest_line) {
  std::string label;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string line = escaped_line(lines[i], longest_line);
    const std::size_t separator = i == 0 ? 0 : 2;
    const std::size_t room = i + 1 == lines.size() ? 0 : more_lines_room;
    if (label.size() + separator + line.size() + room > label_budget) {
      label += text("\\n(", lines.size() - i, " more lines)");
      break;
    }
    label += i == 0 ? "" : "\\n";
    label += line;
  }
  out << '"' << label << '"';
}

// Where a node's statements go and what its values are called: the graph
// itself, or the body of one repeat, whose node names carry the body's name
// as a prefix (op3_v0, op3_op1, b0_v0, ...) and whose values have shapes of
// their own.
struct Scope {
  std::string prefix;                           // "" for the graph, "op3_" for the body of op3
  std::string indent;                           // of its statements
  std::function<TypedShape(ValueId)> shape_of;  // as the picture shows it: f32[2, 3]
  // The name an operation of the scope carries, or empty.
  std::function<std::string_view(OperationId)> name_of;
  // The graph's folded inputs, each with its line; none in a body,
  // whose values are numbered apart from the graph's.
  const std::map<ValueId, std::string>* folded = nullptr;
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

  // The line of `value` if it is a folded input, or null.
  [[nodiscard]] const std::string* folded_line(ValueId value) const {
    if (folded == nullptr) {
      return nullptr;
    }
    const auto found = folded->find(value);
    return found != folded->end() ? &found->second : nullptr;
  }
};

// The inputs that `options` folds into their readers, each with the line
// its readers show: `"w": f32[3, 4]` for a parameter, `Host "x": f32[3, 4]`
// for a host input. A reader is an operation (its inputs, a repeat's
// included) or a sequence (its entries); an input read twice by one reader
// has one reader. Outputs keep their boxes, and so do inputs that nothing
// reads.
std::map<ValueId, std::string> folded_inputs(const ComputeGraph& graph, const DotOptions& options) {
  std::map<ValueId, std::string> folded;
  const auto rule = [&options](GraphInputKind kind) {
    return kind == GraphInputKind::Parameter ? options.fold_parameters : options.fold_host_inputs;
  };
  struct Reads {
    const GraphInput* input;
    DotOptions::Fold fold;
    std::size_t readers = 0;
    std::pair<bool, std::uint64_t> last{};  // (is a sequence, its number)
    bool output = false;
  };
  std::map<ValueId, Reads> reads;
  for (const GraphInput& input : graph.inputs()) {
    if (const DotOptions::Fold fold = rule(input.kind); fold != DotOptions::Fold::Never) {
      reads.insert_or_assign(input.value, Reads{&input, fold});
    }
  }
  if (reads.empty()) {
    return folded;
  }
  const auto read = [&reads](std::span<const ValueId> values, std::pair<bool, std::uint64_t> by) {
    for (const ValueId value : values) {
      const auto found = reads.find(value);
      if (found != reads.end() && (found->second.readers == 0 || found->second.last != by)) {
        ++found->second.readers;
        found->second.last = by;
      }
    }
  };
  for (const Operation& operation : graph.operations()) {
    read(operation.inputs, {false, operation.id.number});
  }
  for (const ValueSequence& sequence : graph.sequences()) {
    read(sequence.values, {true, sequence.id.number});
  }
  for (const ValueId value : graph.outputs()) {
    if (const auto found = reads.find(value); found != reads.end()) {
      found->second.output = true;
    }
  }
  for (const auto& [value, entry] : reads) {
    const bool folds =
        entry.readers == 1 || (entry.readers > 1 && entry.fold == DotOptions::Fold::EveryReader);
    if (folds && !entry.output) {
      const GraphInput& input = *entry.input;
      const std::string name = input.kind == GraphInputKind::Parameter
                                   ? quoted(input.name)
                                   : text(input.kind, ' ', quoted(input.name));
      folded.insert_or_assign(
          value, options.shapes ? text(name, ": ", TypedShape{input.type, input.shape}) : name);
    }
  }
  return folded;
}

class DotWriter {
 public:
  DotWriter(const ComputeGraph& graph, const DotOptions& options)
      : graph_(graph),
        options_(options),
        longest_line_(
            std::clamp(options.longest_label_line, shortest_label_line, longest_label_line)),
        folded_(folded_inputs(graph, options)) {}

  std::string write() && {
    out_ << "digraph shapegraph {\n"
         << "  node [fontname=\"Helvetica\"];\n"
         << "  edge [fontname=\"Helvetica\", fontsize=10];\n";
    Scope top{"", "  ",
              [this](ValueId value) { return detail::recorded_typed_shape(graph_, value); },
              [this](OperationId operation) { return graph_.operation_name(operation); }, &folded_};
    detail::visit_in_creation_order(
        graph_, [&](const GraphInput& input) { write_input(top, input); },
        [&](const Operation& operation) { write_operation(top, operation); },
        [&](const ValueSequence& sequence) { write_sequence(top, sequence); });
    write_outputs(top);
    out_ << "}\n";
    return std::move(out_).str();
  }

 private:
  void write_label(std::initializer_list<std::string_view> lines) {
    graph::write_label(out_, std::span(lines.begin(), lines.size()), longest_line_);
  }
  void write_label(const std::vector<std::string_view>& lines) {
    graph::write_label(out_, lines, longest_line_);
  }

  // The shape of `value` as an edge or a line shows it, or nothing when the
  // options leave shapes out.
  std::string shown_shape(const Scope& scope, ValueId value) const {
    return options_.shapes ? text(scope.shape_of(value)) : std::string();
  }

  // `label`, then ": " and the shape of `value` when shapes are shown.
  std::string with_shape(std::string label, const Scope& scope, ValueId value) const {
    if (options_.shapes) {
      label += text(": ", scope.shape_of(value));
    }
    return label;
  }

  // The folded inputs among `values`, each line once, in order.
  static void add_folded_lines(const Scope& scope, std::span<const ValueId> values,
                               std::vector<std::string_view>& lines) {
    const std::size_t first = lines.size();
    for (const ValueId value : values) {
      const std::string* line = scope.folded_line(value);
      if (line != nullptr && std::find(lines.begin() + static_cast<std::ptrdiff_t>(first),
                                       lines.end(), std::string_view(*line)) == lines.end()) {
        lines.emplace_back(*line);
      }
    }
  }

  void write_input(Scope& scope, const GraphInput& input) {
    if (scope.folded_line(input.value) != nullptr) {
      return;  // drawn in its reader's node
    }
    const std::string node = text('v', input.value.number);
    out_ << scope.indent << node << " [shape=box, ";
    if (input.kind == GraphInputKind::Parameter) {
      out_ << "style=filled, fillcolor=\"#e8e8e8\", ";
    }
    out_ << "label=";
    if (options_.shapes) {
      write_label({text(input.value, ' ', input.kind), quoted(input.name),
                   text(TypedShape{input.type, input.shape})});
    } else {
      write_label({text(input.value, ' ', input.kind), quoted(input.name)});
    }
    out_ << "];\n";
    scope.producers.insert_or_assign(input.value, node);
  }

  // A sequence is a node of its own, fed by its entries in order; a repeat
  // that iterates it draws an edge from it into its body.
  void write_sequence(Scope& scope, const ValueSequence& sequence) {
    const std::string node = text('s', sequence.id.number);
    std::string entries = text(sequence.values.size(), " entries");
    if (!sequence.values.empty() && options_.shapes) {
      entries += text(" of ", scope.shape_of(sequence.values.front()));
    }
    const std::string id = text(sequence.id);
    const std::string name = quoted(sequence.name);
    std::vector<std::string_view> lines{id, name, entries};
    add_folded_lines(scope, sequence.values, lines);
    out_ << scope.indent << node << " [shape=folder, label=";
    write_label(lines);
    out_ << "];\n";
    for (std::size_t entry = 0; entry < sequence.values.size(); ++entry) {
      if (scope.folded_line(sequence.values[entry]) != nullptr) {
        continue;
      }
      write_edge_statement(scope, scope.producer(sequence.values[entry]), node,
                           text("entry ", entry));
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
  // same machine stack at any depth. A repeat nested deeper than the
  // options' body depth is one box instead.
  void write_operation(Scope& top, const Operation& operation) {
    std::vector<OpenBody> open;
    // Draws `next` in the innermost open scope; a repeat opens its body.
    const auto start = [&](const Operation& next) {
      Scope& scope = open.empty() ? top : open.back().inner;
      const Repeat* repeat = next.kind.get_if<Repeat>();
      if (repeat != nullptr && open.size() < options_.body_depth) {
        std::string node = write_operation_node(scope, next, text(next.kind), false);
        Scope inner = open_body(scope, next, node, *repeat);
        open.push_back({std::move(inner), &next, repeat, std::move(node)});
      } else if (repeat != nullptr) {
        const std::size_t operations = repeat->body.operations.size();
        // "Repeat ×12, body of 15 operations" (× is U+00D7 in UTF-8)
        const std::string kind = text("Repeat \xc3\x97", repeat->count, ", body of ", operations,
                                      operations == 1 ? " operation" : " operations");
        const std::string node = write_operation_node(scope, next, kind, true);
        write_repeat_edges(scope, next, node, *repeat);
        remember_results(scope, next, node);
      } else {
        const std::string node = write_operation_node(scope, next, text(next.kind), true);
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

  // The operation's node: its id, its name as a quoted literal when it
  // carries one, its kind shown as `kind`, the lines of the folded inputs it
  // reads unless its body's arguments show them, and its results; returns
  // the node's name.
  std::string write_operation_node(const Scope& scope, const Operation& operation,
                                   const std::string& kind, bool shows_folded) {
    std::string node = text(scope.prefix, "op", operation.id.number);
    std::ostringstream results = detail::text_stream();
    const char* separator = "";
    for (const ValueId result : operation.results) {
      results << separator << result;
      if (options_.shapes) {
        results << ": " << scope.shape_of(result);
      }
      separator = ", ";
    }
    const std::string id = text(operation.id);
    const std::string results_line = std::move(results).str();
    const std::string_view name = scope.name_of(operation.id);
    const std::string name_line = name.empty() ? std::string() : quoted(name);
    std::vector<std::string_view> lines{id};
    if (!name.empty()) {
      lines.emplace_back(name_line);
    }
    lines.emplace_back(kind);
    if (shows_folded) {
      add_folded_lines(scope, operation.inputs, lines);
    }
    lines.emplace_back(results_line);
    out_ << scope.indent << node << " [shape=box, style=rounded, label=";
    write_label(lines);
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
      write_edge(scope, input, node);
    }
  }

  // The edges into a repeat drawn as one box: from each input and iterated
  // sequence, labelled with the body argument's role and shape.
  void write_repeat_edges(const Scope& scope, const Operation& operation, const std::string& node,
                          const Repeat& repeat) {
    const Region& body = repeat.body;
    const auto body_shape = [&body](ValueId value) {
      return detail::region_typed_shape(body, value);
    };
    const Scope inner{"", "", body_shape, {}};
    const std::uint64_t invariant_end = repeat.carried_inputs + repeat.invariant_inputs;
    for (std::size_t i = 0; i < body.arguments.size(); ++i) {
      const std::string label = with_shape(text(ArgumentRole{repeat, i}), inner, body.arguments[i]);
      if (i < operation.inputs.size()) {
        if (scope.folded_line(operation.inputs[i]) == nullptr) {
          write_edge_statement(scope, scope.producer(operation.inputs[i]), node, label);
        }
      } else if (i - invariant_end < repeat.iterated_inputs.size()) {
        const auto sequence = sequences_.find(repeat.iterated_inputs[i - invariant_end]);
        if (sequence != sequences_.end()) {
          write_edge_statement(scope, sequence->second, node, label);
        }
      }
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
                [&body](ValueId value) { return detail::region_typed_shape(body, value); },
                [&body](OperationId id) { return body.operation_names.find(id); }};
    out_ << scope.indent << "subgraph cluster_" << body_name << " {\n" << inner.indent << "label=";
    write_label({text(operation.id, " body, ", repeat.count, " times")});
    out_ << ";\n"
         << inner.indent << "style=dashed;\n"
         << inner.indent << "fontname=\"Helvetica\";\n";
    for (std::size_t i = 0; i < body.arguments.size(); ++i) {
      const ValueId argument = body.arguments[i];
      const std::string argument_node = text(inner.prefix, 'v', argument.number);
      const std::string role = text(argument, ' ', ArgumentRole{repeat, i});
      const std::string shape = shown_shape(inner, argument);
      std::vector<std::string_view> lines{role};
      if (options_.shapes) {
        lines.emplace_back(shape);
      }
      if (i < operation.inputs.size()) {
        add_folded_lines(scope, std::span(&operation.inputs[i], 1), lines);
      }
      out_ << inner.indent << argument_node << " [shape=ellipse, label=";
      write_label(lines);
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
        write_edge(scope, operation.inputs[i], argument_node);
      } else if (i - invariant_end < repeat.iterated_inputs.size()) {
        const auto sequence = sequences_.find(repeat.iterated_inputs[i - invariant_end]);
        if (sequence != sequences_.end()) {
          write_edge_statement(scope, sequence->second, argument_node,
                               shown_shape(inner, body.arguments[i]));
        }
      }
    }
    for (std::size_t i = 0; i < body.yields.size(); ++i) {
      write_edge_statement(scope, inner.producer(body.yields[i]), node,
                           with_shape(text("yield ", i), inner, body.yields[i]), ", style=dashed");
    }
  }

  // The edge that carries `value` to `to`, unless the value is a folded
  // input, which its reader shows.
  void write_edge(const Scope& scope, ValueId value, const std::string& to) {
    if (scope.folded_line(value) == nullptr) {
      write_edge_statement(scope, scope.producer(value), to, shown_shape(scope, value));
    }
  }

  // An edge, labelled unless `label` is empty, with `more` attributes after
  // the label.
  void write_edge_statement(const Scope& scope, const std::string& from, const std::string& to,
                            std::string_view label, std::string_view more = "") {
    out_ << scope.indent << from << " -> " << to;
    if (!label.empty()) {
      out_ << " [label=";
      write_label({label});
      out_ << more << ']';
    }
    out_ << ";\n";
  }

  // Each output is a node of its own, fed by the value's producer.
  void write_outputs(const Scope& scope) {
    const std::span<const ValueId> outputs = graph_.outputs();
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      const std::string node = text("out", i);
      out_ << scope.indent << node << " [shape=oval, style=bold, label=";
      write_label({"output", text(outputs[i])});
      out_ << "];\n";
      write_edge(scope, outputs[i], node);
    }
  }

  const ComputeGraph& graph_;
  const DotOptions& options_;
  std::size_t longest_line_;
  std::map<ValueId, std::string> folded_;
  std::ostringstream out_ = detail::text_stream();
  std::map<ValueSequenceId, std::string> sequences_;
  std::size_t nested_bodies_ = 0;
};

}  // namespace

std::string to_dot(const ComputeGraph& graph) { return to_dot(graph, DotOptions{}); }

std::string to_dot(const ComputeGraph& graph, const DotOptions& options) {
  return detail::written_text([&] { return DotWriter(graph, options).write(); });
}

}  // namespace graph
