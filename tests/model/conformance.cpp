/*
 * Checks a real graph against the reference model and reports the first difference as text, or
 * nothing when they agree. check_call applies one call to the model and then to the graph,
 * compares the two outcomes, and hands both to compare_state, which reads the counters, values,
 * inputs, sequences, outputs and operations in turn. Repeat bodies are compared by recursion,
 * through the same operation comparison as the top level. listing_fault is a separate path: it
 * walks the printed listing line by line with a cursor, following the order in which the model
 * made things.
 */
#include "model/conformance.hpp"

#include <algorithm>
#include <limits>
#include <span>

#include "model/operation_calls.hpp"
#include "model/outcome.hpp"
#include "model/reference_type_rules.hpp"

namespace graph::model {

namespace {

using Fault = std::optional<std::string>;

// The ranks must agree as well as the extents, since ranges of different length are unequal; two
// empty shapes are equal.
bool same_extents(const TensorShape& shape, const Extents& extents) {
  return std::ranges::equal(shape.dimensions, extents);
}

std::string position(std::string_view what, std::size_t index) {
  return std::string(what) + " " + std::to_string(index) + ": ";
}

// An identifier used up by a refused call shows here, even when nothing was stored under it.
Fault compare_counters(const ComputeGraph& graph, const ReferenceModel& model) {
  if (graph.next_value() != model.next_value()) {
    return "next_value is " + std::to_string(graph.next_value()) + ", expected " +
           std::to_string(model.next_value());
  }
  if (graph.next_operation() != model.next_operation()) {
    return "next_operation is " + std::to_string(graph.next_operation()) + ", expected " +
           std::to_string(model.next_operation());
  }
  if (graph.next_sequence() != model.next_sequence()) {
    return "next_sequence is " + std::to_string(graph.next_sequence()) + ", expected " +
           std::to_string(model.next_sequence());
  }
  return std::nullopt;
}

// The sequences (each also through value_sequence) and the outputs.
Fault compare_sequences_and_outputs(const ComputeGraph& graph, const ReferenceModel& model) {
  const std::span<const ValueSequence> sequences = graph.sequences();
  // The sizes are settled first because the loop below indexes the model's list with the graph's
  // positions.
  if (sequences.size() != model.sequences().size()) {
    return "the graph has " + std::to_string(sequences.size()) + " sequences, expected " +
           std::to_string(model.sequences().size());
  }
  for (std::size_t i = 0; i < sequences.size(); ++i) {
    const ReferenceModel::Sequence& expected = model.sequences()[i];
    const bool same_values = std::ranges::equal(sequences[i].values, expected.values, {},
                                                [](ValueId v) { return v.number; });
    // value_sequence must return the address of the very element that sequences() lists; a copy
    // with the same contents counts as a difference.
    if (sequences[i].id.number != expected.id || sequences[i].name != expected.name ||
        !same_values || graph.value_sequence(sequences[i].id) != &sequences[i]) {
      return position("sequence", i) + "is " + to_string(sequences[i].id) + " of " +
             describe_ids(sequences[i].values) + ", expected ValueSequenceId(" +
             std::to_string(expected.id) + ")";
    }
  }
  // next_sequence is the number the next sequence will get, so nothing may be found under it yet.
  if (graph.value_sequence(ValueSequenceId{model.next_sequence()}) != nullptr) {
    return std::string("value_sequence finds a sequence never handed out");
  }
  // Outputs are compared in order and with repeats, not as a set.
  if (!std::ranges::equal(graph.outputs(), model.outputs(), {},
                          [](ValueId v) { return v.number; })) {
    return "the outputs are " + describe_ids(graph.outputs());
  }
  return std::nullopt;
}

// The value set, the shape map, value_shape and value_type all agree with
// the model, and values outside [first, next) are unknown.
Fault compare_values(const ComputeGraph& graph, const ReferenceModel& model) {
  const std::vector<Extents>& shapes = model.shapes();
  // Both sizes must match before the loops below, which use positions in the graph's containers as
  // indices into the model's shapes and types.
  if (graph.values().size() != shapes.size() || graph.shapes().size() != shapes.size()) {
    return "the graph holds " + std::to_string(graph.values().size()) + " values and " +
           std::to_string(graph.shapes().size()) + " shapes, expected " +
           std::to_string(shapes.size());
  }
  std::uint32_t number = model.first_value();
  for (const ValueId value : graph.values()) {
    // Values must ascend without gaps from first_value. With a first value of 5 and three values,
    // only 5, 6, 7 passes.
    if (value.number != number++) {
      return "the value set lists " + to_string(value) + " out of order";
    }
  }
  std::size_t index = 0;
  for (const auto [value, shape] : graph.shapes()) {
    // The model's lists are indexed by position, not by value number: entry i belongs to
    // first_value + i.
    if (value.number != model.first_value() + index || !same_extents(shape, shapes[index])) {
      return position("shape map entry", index) + to_string(value) + " " + to_string(shape) +
             ", expected " + describe_extents(shapes[index]);
    }
    const TensorShape* read = graph.value_shape(value);
    // Addresses are compared, not contents. The loop binds its element by value, so this can hold
    // only while that element carries a reference to the stored shape rather than a copy of it.
    if (read != &shape) {
      return "value_shape(" + to_string(value) + ") does not point at the stored shape";
    }
    const std::optional<ElementType> type = graph.value_type(value);
    if (type != model.types()[index]) {
      return "value_type(" + to_string(value) + ") is " +
             (type ? describe_type(*type) : std::string("absent")) + ", expected " +
             describe_type(model.types()[index]);
    }
    ++index;
  }
  constexpr std::uint32_t limit = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> unknown = {model.next_value(), limit};
  // At limit - 1 the successor is the limit, already listed; at the limit it would wrap to 0,
  // which may be a real value. With first 10 and next 13 the probes are 13, 4294967295, 14 and 9.
  if (model.next_value() < limit - 1) {
    unknown.push_back(model.next_value() + 1);
  }
  if (model.first_value() > 0) {
    unknown.push_back(model.first_value() - 1);
  }
  for (const std::uint32_t outside : unknown) {
    if (graph.value_shape(ValueId{outside}) != nullptr ||
        graph.value_type(ValueId{outside}).has_value() ||
        graph.values().contains(ValueId{outside})) {
      return "the graph knows " + to_string(ValueId{outside}) + ", which it never handed out";
    }
  }
  return std::nullopt;
}

Fault compare_inputs(const ComputeGraph& graph, const ReferenceModel& model) {
  const std::span<const GraphInput> inputs = graph.inputs();
  if (inputs.size() != model.inputs().size()) {
    return "the graph has " + std::to_string(inputs.size()) + " inputs, expected " +
           std::to_string(model.inputs().size());
  }
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const ReferenceModel::Input& expected = model.inputs()[i];
    // The model must know a shape and a type for each of its own inputs, as both are dereferenced
    // here and in the message. The message gives names by their length in bytes, since a name may
    // hold NUL bytes or invalid UTF-8.
    if (inputs[i].name != expected.name || inputs[i].kind != expected.kind ||
        inputs[i].value.number != expected.value ||
        !same_extents(inputs[i].shape, *model.shape_of(expected.value)) ||
        inputs[i].type != model.type_of(expected.value)) {
      return position("input", i) + "is " + to_string(inputs[i].value) + " " +
             describe_type(inputs[i].type) + " " + to_string(inputs[i].shape) + " named with " +
             std::to_string(inputs[i].name.size()) + " bytes, expected ValueId(" +
             std::to_string(expected.value) + ") " + describe_type(*model.type_of(expected.value)) +
             describe_extents(*model.shape_of(expected.value)) + " named with " +
             std::to_string(expected.name.size()) + " bytes";
    }
  }
  return std::nullopt;
}

// The recorded kind carries the call's kind and exactly its options (an
// epsilon or a scale bit for bit, so that a NaN or a -0 must be stored
// exactly as it came).
bool kind_matches(const op::OpKind& kind, const BuilderCall& call) {
  // Operations with a table row are checked by letting the row build the kind this call should
  // have recorded, then comparing it whole. A row that yields no kind for the call is a mismatch,
  // and the tag must also be the one the row names.
  if (is_operation_call(call.kind)) {
    const OperationCall& row = operation_row(call.kind);
    const std::optional<op::OpKind> recorded = row.recorded(call);
    return recorded && kind == *recorded && kind.tag() == row.records;
  }
  // Outside the table only a repeat can match. Its count and the sizes of its three input groups
  // are checked here; its body is left to compare_operation_list.
  const auto* repeat = kind.get_if<Repeat>();
  return call.kind == CallKind::Repeat && repeat != nullptr && repeat->count == call.count &&
         repeat->carried_inputs == call.values.size() &&
         repeat->invariant_inputs == call.invariant.size() &&
         repeat->iterated_inputs == call.iterated;
}

// Declared ahead because a region holds operations and a repeat operation holds a region, so the
// two comparisons call each other.
Fault compare_operation_list(std::span<const Operation> operations, const ReferenceModel& model);

// A stored body against the model of the body: arguments, every value's
// shape and type, the operations (nested bodies included) and the yields.
Fault compare_region(const Region& region, const ReferenceModel& model) {
  // A body numbers its values from 0, whatever the graph's first value is, and its arguments come
  // first: three arguments must be 0, 1, 2.
  std::vector<std::uint32_t> arguments(model.argument_count());
  for (std::uint32_t i = 0; i < arguments.size(); ++i) {
    arguments[i] = i;
  }
  if (!std::ranges::equal(region.arguments, arguments, {}, [](ValueId v) { return v.number; })) {
    return "the body's arguments are " + describe_ids(region.arguments);
  }
  // An equal count keeps every number in the loop below known to the model, whose shape_of is
  // dereferenced unchecked.
  if (region.value_shapes.size() != model.shapes().size()) {
    return "the body holds " + std::to_string(region.value_shapes.size()) + " shapes, expected " +
           std::to_string(model.shapes().size());
  }
  std::uint32_t number = 0;
  for (const auto& [value, shape] : region.value_shapes) {
    if (value.number != number || !same_extents(shape, *model.shape_of(number))) {
      return "the body's shape of " + to_string(value) + " is " + to_string(shape) + ", expected " +
             describe_extents(*model.shape_of(number));
    }
    ++number;
  }
  if (region.value_types.size() != model.types().size()) {
    return "the body holds " + std::to_string(region.value_types.size()) + " types, expected " +
           std::to_string(model.types().size());
  }
  number = 0;
  for (const auto& [value, type] : region.value_types) {
    if (value.number != number || type != model.types()[number]) {
      return "the body's type of " + to_string(value) + " is " + describe_type(type) +
             ", expected " + describe_type(model.types()[number]);
    }
    ++number;
  }
  if (!std::ranges::equal(region.yields, model.yields(), {}, [](ValueId v) { return v.number; })) {
    return "the body yields " + describe_ids(region.yields);
  }
  // Each level of nesting adds its own prefix, so a deep fault reads "operation 2: in a body:
  // operation 0: differs from ...".
  if (Fault fault = compare_operation_list(region.operations, model)) {
    return "in a body: " + *fault;
  }
  return std::nullopt;
}

Fault compare_operation_list(std::span<const Operation> operations, const ReferenceModel& model) {
  if (operations.size() != model.operations().size()) {
    return "there are " + std::to_string(operations.size()) + " operations, expected " +
           std::to_string(model.operations().size());
  }
  for (std::size_t i = 0; i < operations.size(); ++i) {
    const Operation& actual = operations[i];
    const ReferenceModel::Operation& expected = model.operations()[i];
    const auto number = [](ValueId v) { return v.number; };
    if (actual.id.number != expected.id ||
        !std::ranges::equal(actual.inputs, expected.inputs, {}, number) ||
        !std::ranges::equal(actual.results, expected.results, {}, number) ||
        !kind_matches(actual.kind, expected.call)) {
      return position("operation", i) + "differs from the one recorded by " +
             describe(expected.call) + " as OperationId(" + std::to_string(expected.id) +
             ") with results " + describe_ids(actual.results);
    }
    // The unchecked get_if relies on two things: kind_matches has just passed, and the model gives
    // a body only to a repeat. Moving this above the comparison could dereference null.
    if (expected.body != nullptr) {
      if (Fault fault = compare_region(actual.kind.get_if<Repeat>()->body, *expected.body)) {
        return position("operation", i) + *fault;
      }
    }
  }
  return std::nullopt;
}

Fault compare_operations(const ComputeGraph& graph, const ReferenceModel& model) {
  return compare_operation_list(graph.operations(), model);
}

// --- The listing ------------------------------------------------------------

// How the listing should show a value of `model`: its type, then all its
// extents, "bf16[2, 3]".
std::string typed_text(const ReferenceModel& model, std::uint32_t value) {
  std::string text(type_text(*model.type_of(value)));
  text += '[';
  const Extents& extents = *model.shape_of(value);
  for (std::size_t axis = 0; axis < extents.size(); ++axis) {
    text += (axis == 0 ? "" : ", ") + std::to_string(extents[axis]);
  }
  return text + ']';
}

std::string value_text(std::uint32_t value) { return to_string(ValueId{value}); }

// The listing's lines, read in order.
struct ListedLines {
  // These are views into the listing's text, which must outlive them.
  std::vector<std::string_view> lines;
  std::size_t at = 1;  // past the header

  // Past the last line this returns nothing and leaves the cursor where it is.
  [[nodiscard]] std::optional<std::string_view> next() {
    return at < lines.size() ? std::optional(lines[at++]) : std::nullopt;
  }
};

Fault listed_wrong(std::size_t line, std::string_view text, std::string_view expected) {
  constexpr std::size_t shown = 200;
  return "listing line " + std::to_string(line) + " \"" + std::string(text.substr(0, shown)) +
         (text.size() > shown ? "...\"" : "\"") + " should be " + std::string(expected);
}

// A line that must begin with `head` and end with `tail`.
Fault expect_line(ListedLines& listed, const std::string& head, const std::string& tail) {
  const std::optional<std::string_view> line = listed.next();
  // The text between head and tail is not checked. The size test stops the two from sharing
  // characters: "a: b" starts with "a: " and ends with ": b", yet is shorter than both together
  // and fails.
  if (!line || !line->starts_with(head) || !line->ends_with(tail) ||
      line->size() < head.size() + tail.size()) {
    return listed_wrong(listed.at - 1, line.value_or("(none)"), head + "..." + tail);
  }
  return std::nullopt;
}

// Declared ahead for the recursion from operations to a repeat's body and back to its operations.
Fault expect_operations(ListedLines& listed, const std::string& indent,
                        const ReferenceModel& model);

// A repeat's body, one level deeper than its operation's line: its
// arguments, its operations and its yields, each with its typed shape.
Fault expect_body(ListedLines& listed, const std::string& indent, const ReferenceModel& body) {
  for (std::uint32_t argument = 0; argument < body.argument_count(); ++argument) {
    if (Fault fault = expect_line(listed, indent + "argument " + value_text(argument) + " ",
                                  ": " + typed_text(body, argument))) {
      return fault;
    }
  }
  if (Fault fault = expect_operations(listed, indent, body)) {
    return fault;
  }
  for (const std::uint32_t yield : body.yields()) {
    if (Fault fault = expect_line(listed, indent + "yield " + value_text(yield) + ": ",
                                  typed_text(body, yield))) {
      return fault;
    }
  }
  return std::nullopt;
}

// One operation's line, its results' typed shapes last, then its body.
Fault expect_operation(ListedLines& listed, const std::string& indent, const ReferenceModel& model,
                       const ReferenceModel::Operation& operation) {
  // The tail begins at the closing parenthesis, so it pins the whole result list, as in ") ->
  // ValueId(7): f32[2], ValueId(8): f32[3]". The separator is chosen by comparing with the first
  // result, which relies on result numbers being distinct.
  std::string results = ") ->";
  for (const std::uint32_t result : operation.results) {
    results += (result == operation.results.front() ? " " : ", ") + value_text(result) + ": " +
               typed_text(model, result);
  }
  if (Fault fault = expect_line(
          listed, indent + "operation OperationId(" + std::to_string(operation.id) + ") ",
          results)) {
    return fault;
  }
  return operation.body != nullptr ? expect_body(listed, indent + "  ", *operation.body)
                                   : std::nullopt;
}

Fault expect_operations(ListedLines& listed, const std::string& indent,
                        const ReferenceModel& model) {
  for (const ReferenceModel::Operation& operation : model.operations()) {
    if (Fault fault = expect_operation(listed, indent, model, operation)) {
      return fault;
    }
  }
  return std::nullopt;
}

}  // namespace

Fault compare_state(const ComputeGraph& graph, const ReferenceModel& model) {
  // Counters go first because the later checks take the model's next numbers as the first ones the
  // graph has not handed out.
  if (Fault fault = compare_counters(graph, model)) {
    return fault;
  }
  if (Fault fault = compare_values(graph, model)) {
    return fault;
  }
  if (Fault fault = compare_inputs(graph, model)) {
    return fault;
  }
  if (Fault fault = compare_sequences_and_outputs(graph, model)) {
    return fault;
  }
  return compare_operations(graph, model);
}

Fault listing_fault(const ReferenceModel& model, std::string_view listing) {
  ListedLines listed;
  // A final newline adds no empty line: "a\nb\n" and "a\nb" both split into two. Without a
  // newline, end is npos and substr clamps the oversized count.
  for (std::size_t from = 0; from < listing.size();) {
    const std::size_t end = listing.find('\n', from);
    listed.lines.push_back(listing.substr(from, end - from));
    from = end == std::string_view::npos ? listing.size() : end + 1;
  }
  // Inputs, operations and sequences come in the order they were made, by
  // value number: an input's line, or an operation's with its body, next
  // as the model made them.
  std::size_t input = 0;
  std::size_t operation = 0;
  const auto& inputs = model.inputs();
  const auto& operations = model.operations();
  while (input < inputs.size() || operation < operations.size()) {
    // The lower value number goes first, and an operation without results waits until the inputs
    // run out. With inputs 0 and 2 and an operation yielding 1, the order is input 0, the
    // operation, input 2.
    const bool input_next =
        operation == operations.size() ||
        (input < inputs.size() && (operations[operation].results.empty() ||
                                   inputs[input].value < operations[operation].results.front()));
    // Sequence lines may stand between any two entries and are passed over unread; compare_state
    // checks the sequences themselves.
    if (listed.at < listed.lines.size() && listed.lines[listed.at].starts_with("  sequence ")) {
      ++listed.at;
      continue;
    }
    Fault fault = input_next
                      ? expect_line(listed, "  input " + value_text(inputs[input].value) + " ",
                                    ": " + typed_text(model, inputs[input].value))
                      : expect_operation(listed, "  ", model, operations[operation]);
    if (fault) {
      return fault;
    }
    ++(input_next ? input : operation);
  }
  // The loop above stops once inputs and operations run out, so sequences made after the last of
  // them are skipped here.
  while (listed.at < listed.lines.size() && listed.lines[listed.at].starts_with("  sequence ")) {
    ++listed.at;
  }
  for (const std::uint32_t output : model.outputs()) {
    if (Fault fault = expect_line(listed, "  output " + value_text(output) + ": ",
                                  typed_text(model, output))) {
      return fault;
    }
  }
  if (listed.at != listed.lines.size()) {
    return listed_wrong(listed.at, listed.lines[listed.at], "the end of the listing");
  }
  return std::nullopt;
}

CallCheck check_call(ComputeGraph& graph, ReferenceModel& model, const BuilderCall& call) {
  // A shape read before the call: the graph must not move it unless the call
  // changes the graph.
  const ValueId newest{model.next_value() - 1};
  // newest is meaningful only when held is set: with no values yet, its subtraction may wrap or
  // name a number below the first value.
  const TensorShape* held =
      model.next_value() > model.first_value() ? graph.value_shape(newest) : nullptr;
  // The model goes first so that its verdict is known while the graph is still untouched, in time
  // to copy it. Graph and model must agree on entry.
  const Outcome expected = model.apply(call);
  // A call that must fail must leave the graph equal to a copy taken
  // before it, in every field, not only in what compare_state reads.
  std::optional<ComputeGraph> before;
  if (expected.kind != Outcome::Kind::Accepted) {
    before.emplace(graph);
  }
  const Outcome actual = perform(graph, call);
  // By now the model has already taken the call, so after a difference the two may be out of step
  // and later checks on the pair mean little.
  if (actual != expected) {
    return {actual,
            "outcome differs: library " + describe(actual) + "; model " + describe(expected)};
  }
  if (before && graph != *before) {
    return {actual,
            "the graph differs from its copy taken before the call, though it " + describe(actual)};
  }
  // Only a call that hands out a value changes the graph.
  const bool changed = expected.kind == Outcome::Kind::Accepted && expected.value.has_value();
  // The pointer is compared before it is read, so held is dereferenced only while the graph still
  // returns that same address. Calls that hand out a value are exempt, as storing it may move the
  // shapes.
  if (held != nullptr && !changed &&
      (graph.value_shape(newest) != held || !same_extents(*held, *model.shape_of(newest.number)))) {
    return {actual, "a shape read before the call moved or changed, though the graph did not"};
  }
  if (Fault fault = compare_state(graph, model)) {
    return {actual, "after " + describe(expected) + ": " + *fault};
  }
  return {actual, std::nullopt};
}

}  // namespace graph::model
