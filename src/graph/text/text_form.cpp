/*
 * Turns a whole graph into line-based text that a reader can replay call by call. One stream runs
 * through all the helpers: the entry point sets it up, the graph writer emits the header, and a
 * creation-order walk then writes inputs and operations. Value sequences are slotted in between as
 * soon as their values have been written, and outputs come last. Operations and repeat bodies call
 * each other recursively, with a lookup passed in so that the same operation writer serves both
 * the graph's values and a body's own. Options are written by a visitor chosen by the payload type
 * of the kind.
 */
#include "graph/text/text_form.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <locale>
#include <ostream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "graph/op/spatial_window.hpp"
#include "graph/records/repeat.hpp"
#include "graph/support/float_text.hpp"
#include "graph/support/stream_text.hpp"
#include "graph/support/text_literal.hpp"
#include "graph/text/creation_order.hpp"
#include "graph/text/recorded_shape.hpp"
#include "graph/text/text_form_words.hpp"
#include "graph/vocabulary/invariant_failure.hpp"

namespace graph {

namespace {

// The number means something only within its own region: %2 inside a repeat's body and %2 in the
// graph around it are different values.
void write_value(std::ostream& out, ValueId value) { out << '%' << value.number; }

// The separator starts empty and becomes a comma after the first value, so no comma leads or
// trails. An empty span writes nothing, which leaves `[]` when the caller supplies the brackets.
void write_values(std::ostream& out, std::span<const ValueId> values) {
  const char* separator = "";
  for (const ValueId value : values) {
    out << separator;
    write_value(out, value);
    separator = ", ";
  }
}

// "[2, 3]", as the windowed kinds write their per-axis lists.
void write_extents(std::ostream& out, std::span<const std::uint32_t> extents) {
  op::write_spatial_list(out, extents);
}

void write_type(std::ostream& out, ElementType type) { out << name(type); }

// A literal as `type` holds it: a float's shortest exact decimal (a NaN by
// its bits), an integer's or a bool's decimal.
void write_exact_literal(std::ostream& out, op::Literal value, ElementType type) {
  // The type decides which accessor reads the literal, so it must be the type of the same payload.
  // A bool takes the integer branch and is therefore not written with the true and false words
  // that option flags use.
  if (is_float(type)) {
    write_exact_double(out, value.as_real());
  } else {
    out << value.as_integer();
  }
}

void write_bool(std::ostream& out, bool value) { out << (value ? "true" : "false"); }

// The options of each kind, in braces after its operands; none for Gelu.
struct OptionWriter {
  // Held by reference: the writer is made as a temporary for a single visit and must not outlive
  // the stream.
  std::ostream& out;

  void operator()(const GemmOptions& options) const {
    out << " {transpose_left: ";
    write_bool(out, options.transpose_left);
    out << ", transpose_right: ";
    write_bool(out, options.transpose_right);
    if (options.result) {
      out << ", result: ";
      write_type(out, *options.result);
    }
    out << '}';
  }
  // With nothing written here, the operands are followed directly by the result types, as in `%1 =
  // gelu %0 : f32[2, 3]`.
  void operator()(const op::Gelu& /*payload*/) const {}
  void operator()(const AddOptions& options) const {
    out << " {broadcasting: " << detail::word_of(detail::broadcast_mode_words, options.broadcasting)
        << '}';
  }
  void operator()(const ViewOptions& options) const {
    out << " {shape: ";
    write_extents(out, options.shape.dimensions);
    out << '}';
  }
  void operator()(const AttentionOptions& options) const {
    out << " {causal: ";
    write_bool(out, options.causal);
    out << ", scale: ";
    // An explicit factor is written as a bare number and the computed default as a word, so the
    // two cannot be confused: a value of 0.125 gives `scale: 0.125`.
    if (const auto value = options.scale.as_value()) {
      write_float(out, *value);
    } else {
      out << "inverse_sqrt_query_width";
    }
    // The rest only when set, so that a plain attention reads as it always
    // has; the bias and the mask are named here, not among the operands.
    if (options.grouped_heads) {
      // Only the true case is ever written, so a missing field stands for false.
      out << ", grouped_heads: true";
    }
    if (options.bias) {
      out << ", bias: ";
      write_value(out, *options.bias);
    }
    if (options.mask) {
      out << ", mask: ";
      write_value(out, *options.mask);
    }
    if (options.window) {
      out << ", window: " << *options.window;
    }
    out << '}';
  }
  // The operation writer branches off for a repeat before it visits, so this overload only lets
  // the visitor accept that payload type too. Writing anything here would not show up in a
  // repeat's line.
  void operator()(const Repeat& /*payload*/) const {
    // Written with its operands by write_operation.
  }
  void operator()(const op::Permute& payload) const {
    out << " {axes: ";
    write_extents(out, payload.axes);
    out << '}';
  }
  void operator()(const op::Binary& payload) const {
    out << " {op: " << detail::word_of(detail::binary_op_words, payload.op) << '}';
  }
  void operator()(const op::Unary& payload) const {
    out << " {op: " << detail::word_of(detail::unary_op_words, payload.op);
    // For an op that takes no alpha the field is left out entirely, so whatever the payload's
    // alpha holds does not reach the text.
    if (op::takes_alpha(payload.op)) {
      out << ", alpha: ";
      write_float(out, payload.alpha);
    }
    out << '}';
  }
  void operator()(const op::Softmax& payload) const { out << " {axis: " << payload.axis << '}'; }
  // Shared by the two normalisations whose payloads wrap the same options type. Their option text
  // is identical; the keyword at the start of the line is what tells them apart.
  void norm(const NormOptions& options) const {
    out << " {axis: " << options.axis << ", epsilon: ";
    write_float(out, options.epsilon);
    out << '}';
  }
  void operator()(const op::LayerNorm& payload) const { norm(payload.options); }
  void operator()(const op::RmsNorm& payload) const { norm(payload.options); }
  void operator()(const op::Reduce& payload) const {
    out << " {op: " << detail::word_of(detail::reduce_op_words, payload.options.op) << ", axes: ";
    write_extents(out, payload.options.axes);
    out << ", keep_dims: ";
    write_bool(out, payload.options.keep_dims);
    out << '}';
  }
  void operator()(const op::Slice& payload) const {
    const SliceOptions& options = payload.options;
    out << " {axis: " << options.axis << ", start: " << options.start << ", stop: " << options.stop
        << ", step: " << options.step << '}';
  }
  void operator()(const op::Concat& payload) const { out << " {axis: " << payload.axis << '}'; }
  void operator()(const op::Gather& payload) const { out << " {axis: " << payload.axis << '}'; }
  void operator()(const op::Expand& payload) const {
    out << " {shape: ";
    write_extents(out, payload.shape.dimensions);
    out << '}';
  }
  void operator()(const op::Cast& payload) const {
    out << " {type: ";
    write_type(out, payload.type);
    out << '}';
  }
  void operator()(const op::Compare& payload) const {
    out << " {op: " << detail::word_of(detail::compare_op_words, payload.op) << '}';
  }
  void operator()(const op::Logical& payload) const {
    out << " {op: " << detail::word_of(detail::logical_op_words, payload.op) << '}';
  }
  void operator()(const op::Where& /*payload*/) const {}
  // The type comes first: it says how the literal after it reads.
  void operator()(const op::Constant& payload) const {
    out << " {type: ";
    write_type(out, payload.type);
    out << ", value: ";
    write_exact_literal(out, payload.value, payload.type);
    out << '}';
  }
  void operator()(const op::Full& payload) const {
    out << " {shape: ";
    write_extents(out, std::span<const std::uint32_t>(payload.shape.data(), payload.shape.size()));
    out << ", type: ";
    write_type(out, payload.type);
    out << ", value: ";
    write_exact_literal(out, payload.value, payload.type);
    out << '}';
  }
  void operator()(const op::Iota& payload) const {
    out << " {shape: ";
    write_extents(out, std::span<const std::uint32_t>(payload.shape.data(), payload.shape.size()));
    out << ", axis: " << payload.axis << ", type: ";
    write_type(out, payload.type);
    out << '}';
  }
  void operator()(const op::TopK& payload) const {
    const TopKOptions& options = payload.options;
    out << " {axis: " << options.axis << ", k: " << options.k << ", largest: ";
    write_bool(out, options.largest);
    out << ", sorted: ";
    write_bool(out, options.sorted);
    out << '}';
  }
  void operator()(const op::GatherElements& payload) const {
    out << " {axis: " << payload.axis << '}';
  }
  void operator()(const op::ScatterAdd& payload) const { out << " {axis: " << payload.axis << '}'; }
  void operator()(const op::IndexAdd& payload) const { out << " {axis: " << payload.axis << '}'; }
  void operator()(const op::Split& payload) const {
    out << " {axis: " << payload.axis << ", sizes: ";
    write_extents(out, std::span<const std::uint32_t>(payload.sizes.data(), payload.sizes.size()));
    out << '}';
  }
  void operator()(const op::Convolution& payload) const {
    const ConvolutionOptions& options = payload.options;
    out << " {";
    // The shared helper writes only the fields, without braces or an outer comma, so each caller
    // opens the brace before it and continues with a comma after it.
    op::write_window_lists(out, options.stride, options.dilation, options.padding_before,
                           options.padding_after);
    out << ", groups: " << options.groups << '}';
  }
  void operator()(const op::TransposedConvolution& payload) const {
    const TransposedConvolutionOptions& options = payload.options;
    out << " {";
    op::write_window_lists(out, options.stride, options.dilation, options.padding_before,
                           options.padding_after);
    out << ", output_padding: ";
    write_extents(out, options.output_padding);
    out << ", groups: " << options.groups << '}';
  }
  void operator()(const op::BatchNorm& payload) const {
    out << " {epsilon: ";
    write_float(out, payload.epsilon);
    out << '}';
  }
  void operator()(const op::GroupNorm& payload) const {
    out << " {groups: " << payload.options.groups << ", epsilon: ";
    write_float(out, payload.options.epsilon);
    out << '}';
  }
  void operator()(const op::Pool& payload) const {
    const PoolOptions& options = payload.options;
    out << " {op: " << detail::word_of(detail::pool_op_words, payload.op) << ", window: ";
    write_extents(out, options.window);
    out << ", ";
    op::write_window_lists(out, options.stride, options.dilation, options.padding_before,
                           options.padding_after);
    out << ", ceil_mode: ";
    write_bool(out, options.ceil_mode);
    out << '}';
  }
  void operator()(const op::Clamp& /*payload*/) const {}
  void operator()(const op::Cumulative& payload) const {
    out << " {axis: " << payload.options.axis << ", exclusive: ";
    write_bool(out, payload.options.exclusive);
    out << ", reverse: ";
    write_bool(out, payload.options.reverse);
    out << '}';
  }
  void operator()(const op::OneHot& payload) const {
    out << " {depth: " << payload.depth << ", axis: " << payload.axis << ", type: ";
    write_type(out, payload.type);
    out << '}';
  }
  void operator()(const op::Tile& payload) const {
    out << " {repeats: ";
    write_extents(out, payload.repeats);
    out << '}';
  }
  void operator()(const op::Pad& payload) const {
    // The widths are one flat list: the first half holds the padding before each axis, the second
    // half the padding after it. For two axes, [1, 0, 2, 3] is written as `before: [1, 0], after:
    // [2, 3]`.
    const std::span<const std::uint32_t> widths(payload.widths.data(), payload.widths.size());
    out << " {before: ";
    write_extents(out, widths.first(widths.size() / 2));
    out << ", after: ";
    write_extents(out, widths.subspan(widths.size() / 2));
    out << ", mode: " << detail::word_of(detail::pad_mode_words, payload.mode) << '}';
  }
  void operator()(const op::Resize& payload) const {
    out << " {sizes: ";
    write_extents(out, payload.sizes);
    out << '}';
  }
  void operator()(const op::ArgReduce& payload) const {
    out << " {op: " << detail::word_of(detail::arg_op_words, payload.op)
        << ", axis: " << payload.options.axis << ", keep_dims: ";
    write_bool(out, payload.options.keep_dims);
    out << '}';
  }
};

// A repeat's operands: its count and its carried, invariant and iterated
// inputs.
void write_repeat_request(std::ostream& out, const Operation& operation, const Repeat& repeat) {
  const std::span<const ValueId> inputs(operation.inputs.data(), operation.inputs.size());
  // Checked before the inputs are split, because taking the first `carried` entries of a shorter
  // span is undefined. The inputs hold carried values first and invariant ones after: with 1
  // carried and 2 invariant, [%0, %4, %5] gives `carried: [%0], invariant: [%4, %5]`. Iterated
  // sequences are not among the inputs and do not count here.
  if (repeat.carried_inputs + repeat.invariant_inputs != inputs.size()) {
    throw InvariantFailure("a repeat's inputs are its carried and invariant values");
  }
  const auto carried = static_cast<std::size_t>(repeat.carried_inputs);
  out << " {count: " << repeat.count << ", carried: [";
  write_values(out, inputs.first(carried));
  out << "], invariant: [";
  write_values(out, inputs.subspan(carried));
  out << "], iterated: [";
  const char* separator = "";
  for (const ValueSequenceId sequence : repeat.iterated_inputs) {
    // Sequences have their own numbering, marked by @ rather than %, so @0 and %0 can both appear
    // in one line.
    out << separator << '@' << sequence.number;
    separator = ", ";
  }
  out << "]}";
}

// Declared ahead because operations and bodies write each other: a repeat writes its body, and a
// body writes operations that may be repeats again.
void write_body(std::ostream& out, const std::string& indent, const Region& body);

// The inputs written as an operation's operands: all of them, but for a
// flash attention, whose bias and mask its options name, the first three.
std::span<const ValueId> operands(const Operation& operation) {
  // The result is a view into the operation's own inputs, so it is valid only while the operation
  // lives and its inputs stay unchanged.
  const std::span<const ValueId> inputs(operation.inputs.data(), operation.inputs.size());
  // An attention with inputs [%0, %1, %2, %5, %6] lists just %0, %1, %2, since the options already
  // name the other two. The size test also keeps `first(3)` from being asked of a shorter span.
  if (operation.kind.get_if<AttentionOptions>() != nullptr && inputs.size() > 3) {
    return inputs.first(3);
  }
  return inputs;
}

// One operation line at `indent`, its name (when it has one) after its
// kind's keyword and its results' types and shapes read by `shape_of`;
// then, for a repeat, its body one level deeper and its closing brace.
template <class ShapeOf>
void write_operation(std::ostream& out, const std::string& indent, const Operation& operation,
                     std::string_view name, ShapeOf shape_of) {
  out << indent;
  write_values(out, std::span<const ValueId>(operation.results.data(), operation.results.size()));
  // The keyword table is in tag order, so the tag serves directly as its index.
  out << " = " << detail::kind_keywords[static_cast<std::size_t>(operation.kind.tag())];
  // An empty name counts as no name, so no empty quotes are written. Graph inputs differ: their
  // name is always written.
  if (!name.empty()) {
    out << ' ';
    write_quoted(out, name);
  }
  const Repeat* repeat = operation.kind.get_if<Repeat>();
  // The same pointer is tested again further down, because a repeat's result types come between
  // its operands and its body.
  if (repeat != nullptr) {
    write_repeat_request(out, operation, *repeat);
  } else {
    const char* separator = " ";
    for (const ValueId input : operands(operation)) {
      out << separator;
      write_value(out, input);
      separator = ", ";
    }
    operation.kind.visit(OptionWriter{out});
  }
  // The colon goes before the first result only and commas before the others, so two results read
  // like ` : f32[2], i64[2]`. Without results the colon is left out as well.
  const char* separator = " : ";
  for (const ValueId result : operation.results) {
    out << separator;
    out << shape_of(result);
    separator = ", ";
  }
  if (repeat != nullptr) {
    out << " {\n";
    // Each nesting level adds two spaces, while the closing brace uses the repeat's own indent and
    // so lines up with the start of its line.
    write_body(out, indent + "  ", repeat->body);
    out << indent << '}';
  }
  out << '\n';
}

// A body: its arguments with their types and shapes, its operations, its yields.
void write_body(std::ostream& out, const std::string& indent, const Region& body) {
  // Shapes must come from the body's own tables. Its numbers start again from %0, so a lookup in
  // the surrounding graph could find an unrelated value with the same number. A value missing from
  // the tables throws InvariantFailure.
  const auto shape_of = [&](ValueId value) { return detail::region_typed_shape(body, value); };
  out << indent << "arguments";
  const char* separator = " ";
  for (const ValueId argument : body.arguments) {
    out << separator;
    write_value(out, argument);
    out << ": ";
    out << shape_of(argument);
    separator = ", ";
  }
  out << '\n';
  for (const Operation& operation : body.operations) {
    write_operation(out, indent, operation, body.operation_names.find(operation.id), shape_of);
  }
  out << indent << "yield";
  // Reset, because the arguments loop may have left it as a comma. Without yields the line is the
  // bare word.
  separator = " ";
  for (const ValueId yield : body.yields) {
    out << separator;
    write_value(out, yield);
    separator = ", ";
  }
  out << '\n';
}

void write_input(std::ostream& out, const GraphInput& input) {
  write_value(out, input.value);
  // Any kind other than Host is written as a parameter.
  out << (input.kind == GraphInputKind::Host ? " = host_input " : " = parameter ");
  write_quoted(out, input.name);
  out << ' ';
  out << TypedShape{input.type, input.shape};
  out << '\n';
}

void write_sequence(std::ostream& out, const ValueSequence& sequence) {
  out << '@' << sequence.id.number << " = sequence ";
  write_quoted(out, sequence.name);
  out << " [";
  write_values(out, sequence.values);
  out << "]\n";
}

// Where each sequence goes among the inputs and operations: a reader adds
// sequences in their order (which numbers them), each once all of its
// values exist, so sequence k waits for the last value of sequences 0 to k.
// Returns, per sequence, one past the number of the last value it waits
// for (0 when it waits for none).
std::vector<std::uint64_t> sequence_places(std::span<const ValueSequence> sequences) {
  std::vector<std::uint64_t> places;
  places.reserve(sequences.size());
  // Carried across sequences and never lowered, so the places never decrease. If @0 needs %5 and
  // @1 needs only %2, both get 6, and @1 cannot be written ahead of @0.
  std::uint64_t ready = 0;
  for (const ValueSequence& sequence : sequences) {
    for (const ValueId value : sequence.values) {
      // Widened to 64 bits before adding one, so the largest number of a narrower type does not
      // wrap round to 0.
      ready = std::max(ready, std::uint64_t{value.number} + 1);
    }
    places.push_back(ready);
  }
  return places;
}

void write_graph(std::ostream& out, const ComputeGraph& graph) {
  out << detail::text_form_name << ' ' << detail::text_form_version << '\n';
  const std::span<const ValueSequence> sequences = graph.sequences();
  const std::vector<std::uint64_t> places = sequence_places(sequences);
  std::size_t next = 0;
  // Writes every waiting sequence whose values are all below `end`, and moves `next` on so that
  // each is written once. Stopping at the first one not ready is enough because the places never
  // decrease. With places [3, 5], a call with 3 writes @0 and a later call with 5 writes @1.
  const auto sequences_ready = [&](std::uint64_t end) {
    while (next < sequences.size() && places[next] <= end) {
      write_sequence(out, sequences[next++]);
    }
  };
  const auto shape_of = [&](ValueId value) { return detail::recorded_typed_shape(graph, value); };
  const std::string indent;
  // Leading sequences without values wait for nothing, so they come before the first input.
  sequences_ready(0);
  detail::visit_in_creation_order(
      graph,
      [&](const GraphInput& input) {
        write_input(out, input);
        sequences_ready(std::uint64_t{input.value.number} + 1);
      },
      [&](const Operation& operation) {
        write_operation(out, indent, operation, graph.operation_name(operation.id), shape_of);
        // Guards `back()`, which is undefined on an empty list. The last result stands for all of
        // them, which relies on an operation's results being in ascending number order.
        if (!operation.results.empty()) {
          sequences_ready(std::uint64_t{operation.results.back().number} + 1);
        }
      });
  // Writes whatever is still waiting, so that no sequence is dropped and all of them precede the
  // outputs.
  sequences_ready(UINT64_MAX);
  for (const ValueId value : graph.outputs()) {
    out << "output ";
    write_value(out, value);
    out << '\n';
  }
}

}  // namespace

std::string to_text(const ComputeGraph& graph) {
  return detail::written_text([&graph] {
    std::ostringstream out = detail::text_stream();
    // Numbers in the classic form, whatever the global locale groups.
    out.imbue(std::locale::classic());
    // The locale has to be set by now, since it applies to each number as it is inserted. With a
    // grouping locale, a dimension of 1024 could come out as `1,024` and look like two entries of
    // a list.
    write_graph(out, graph);
    // Taking the string from the moved stream lets it hand over its buffer instead of copying the
    // text.
    return std::move(out).str();
  });
}

}  // namespace graph
