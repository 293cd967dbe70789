/*
 * Predicts what a builder call returns and records its effect in plain vectors. apply() sends a
 * call by its kind to one of the add_ methods or to append(), and each of these finishes its
 * checks before it changes the model, so an early return needs no undoing. Shapes, types and
 * sequences are found by number less the first number, so advancing a counter must go with a push
 * to the matching vector. A repeat runs its inner calls through a nested model, which is then kept
 * in the recorded operation.
 */
#include "model/reference_model.hpp"

#include <algorithm>
#include <limits>
#include <span>

#include "model/operation_calls.hpp"

namespace graph::model {

namespace {

// A counter that has reached this value cannot be advanced, so the highest number handed out is
// one below it.
constexpr std::uint32_t counter_limit = std::numeric_limits<std::uint32_t>::max();
constexpr const char* overflow = "attempt to add with overflow";

// For value 7 the text is UnknownValue(ValueId(7)).
Outcome unknown_value(std::uint32_t value) {
  return Outcome::refused("UnknownValue(ValueId(" + std::to_string(value) + "))");
}

}  // namespace

ReferenceModel::ReferenceModel(std::uint32_t next_value, std::uint32_t next_operation,
                               std::uint32_t next_sequence)
    : first_value_(next_value),
      next_value_(next_value),
      first_operation_(next_operation),
      next_operation_(next_operation),
      first_sequence_(next_sequence),
      next_sequence_(next_sequence) {}

ReferenceModel ReferenceModel::for_body(std::vector<Extents> arguments,
                                        std::vector<ElementType> types, std::uint32_t depth) {
  ReferenceModel body;
  body.depth_ = depth;
  // Counted here because the move below empties the vector.
  body.arguments_ = static_cast<std::uint32_t>(arguments.size());
  // Arguments take the values 0 to n - 1, so with three arguments the first result in the body is
  // value 3.
  body.next_value_ = body.arguments_;
  body.shapes_ = std::move(arguments);
  body.types_ = std::move(types);
  // Keeps types_ as long as shapes_: missing types become F32 and surplus ones are dropped.
  body.types_.resize(body.shapes_.size(), ElementType::F32);
  return body;
}

// The pointer leads into shapes_, so a later push to that vector can invalidate it.
const Extents* ReferenceModel::shape_of(std::uint32_t value) const {
  // The range is half open: with first_value_ 10 and next_value_ 12, value 11 is shapes_[1] and
  // value 12 is not held.
  if (value < first_value_ || value >= next_value_) {
    return nullptr;
  }
  return &shapes_[value - first_value_];
}

std::optional<ElementType> ReferenceModel::type_of(std::uint32_t value) const {
  if (value < first_value_ || value >= next_value_) {
    return std::nullopt;
  }
  return types_[value - first_value_];
}

const ReferenceModel::Sequence* ReferenceModel::sequence_of(std::uint32_t id) const {
  if (id < first_sequence_ || id >= next_sequence_) {
    return nullptr;
  }
  return &sequences_[id - first_sequence_];
}

Outcome ReferenceModel::apply(const BuilderCall& call) {
  switch (call.kind) {
    // A pure query: an unknown value is still accepted, with neither shape nor type, and nothing
    // is recorded.
    case CallKind::ValueShape: {
      const Extents* shape = shape_of(call.operands[0].number);
      return Outcome::accepted(std::nullopt,
                               shape != nullptr ? std::optional(*shape) : std::nullopt,
                               type_of(call.operands[0].number));
    }
    case CallKind::HostInput:
    case CallKind::Parameter: return add_input(call);
    case CallKind::Output: return add_output(call);
    case CallKind::Sequence: return add_sequence(call);
    case CallKind::Repeat: return add_repeat(call);
    // Every other kind is taken as an operation whose rules come from its operation_row.
    default: return append(call);
  }
}

// A call with several faults is refused for the first in this order: name, type, then the
// exhausted counter.
Outcome ReferenceModel::add_input(const BuilderCall& call) {
  if (call.name.empty()) {
    return Outcome::refused("EmptyName");
  }
  if (!known_type(call.type)) {
    return Outcome::refused("InvalidType(\"Input type is not a known ElementType (" +
                            std::to_string(static_cast<unsigned>(call.type)) + ")\")");
  }
  if (next_value_ == counter_limit) {
    return Outcome::threw(overflow);
  }
  const std::uint32_t value = next_value_++;
  shapes_.push_back(call.extents);
  types_.push_back(call.type);
  inputs_.push_back(Input{
      call.name,
      call.kind == CallKind::Parameter ? GraphInputKind::Parameter : GraphInputKind::Host, value});
  return Outcome::accepted(ValueId{value}, call.extents, call.type);
}

Outcome ReferenceModel::add_output(const BuilderCall& call) {
  const std::uint32_t value = call.operands[0].number;
  if (shape_of(value) == nullptr) {
    return unknown_value(value);
  }
  // Naming a value again is accepted but keeps its one entry at its first position.
  if (std::ranges::find(outputs_, value) == outputs_.end()) {
    outputs_.push_back(value);
  }
  return Outcome::accepted(std::nullopt, std::nullopt, std::nullopt);
}

// An empty list of values passes both loops and is recorded as an empty sequence.
Outcome ReferenceModel::add_sequence(const BuilderCall& call) {
  if (call.name.empty()) {
    return Outcome::refused("EmptyName");
  }
  for (const ValueId value : call.values) {
    // All values must be known before the next loop, which dereferences shape_of() without a test.
    if (shape_of(value.number) == nullptr) {
      return unknown_value(value.number);
    }
  }
  // A sequence holds values of one shape and one type.
  for (std::size_t entry = 1; entry < call.values.size(); ++entry) {
    // Comparing with entry 0 names the earliest entry that differs: shapes [2, 3], [2, 3], [4] are
    // refused with entry 2.
    if (*shape_of(call.values[entry].number) != *shape_of(call.values[0].number) ||
        type_of(call.values[entry].number) != type_of(call.values[0].number)) {
      return Outcome::refused("SequenceShape { entry: " + std::to_string(entry) + " }");
    }
  }
  if (next_sequence_ == counter_limit) {
    return Outcome::threw(overflow);
  }
  Sequence added{next_sequence_++, call.name, {}};
  for (const ValueId value : call.values) {
    added.values.push_back(value.number);
  }
  sequences_.push_back(std::move(added));
  Outcome outcome = Outcome::accepted(std::nullopt, std::nullopt, std::nullopt);
  // The new id is reported only as text, since the outcome's value is for a ValueId.
  outcome.text = to_string(ValueSequenceId{sequences_.back().id});
  return outcome;
}

Outcome ReferenceModel::add_repeat(const BuilderCall& call) {
  const std::vector<ValueId>& carried = call.values;
  if (call.count == 0 || carried.empty()) {
    return Outcome::refused("EmptyRepeat");
  }
  // Carried values are searched before invariant ones, which settles which unknown value is named.
  for (const std::vector<ValueId>* values : {&carried, &call.invariant}) {
    for (const ValueId value : *values) {
      if (shape_of(value.number) == nullptr) {
        return unknown_value(value.number);
      }
    }
  }
  for (const ValueSequenceId id : call.iterated) {
    if (sequence_of(id.number) == nullptr) {
      return Outcome::refused("UnknownSequence(" + to_string(id) + ")");
    }
  }
  std::vector<Extents> arguments;
  for (const ValueSequenceId id : call.iterated) {
    const Sequence& sequence = *sequence_of(id.number);
    // One entry is needed per iteration and spare ones are allowed: 3 entries with a count of 4
    // are refused. As count is at least 1 here, passing also ensures the first entry that front()
    // reads below.
    if (sequence.values.size() < call.count) {
      return Outcome::refused("ShortSequence { sequence: " + to_string(id) +
                              ", available: " + std::to_string(sequence.values.size()) +
                              ", required: " + std::to_string(call.count) + " }");
    }
  }
  // Bodies may sit at depths 1 to 64; a repeat inside a body at depth 64 is refused before its
  // inner calls run.
  if (depth_ >= 64) {
    return Outcome::refused(R"(InvalidShape("Repeat bodies nest at most 64 deep"))");
  }
  // Each argument has its source's shape and type; an iterated sequence's
  // entries all share its first entry's.
  std::vector<ElementType> argument_types;
  // This order fixes the body's numbering: with two carried values, one invariant and one
  // sequence, they are values 0 and 1, 2, and 3.
  for (const std::vector<ValueId>* values : {&carried, &call.invariant}) {
    for (const ValueId value : *values) {
      arguments.push_back(*shape_of(value.number));
      argument_types.push_back(*type_of(value.number));
    }
  }
  for (const ValueSequenceId id : call.iterated) {
    arguments.push_back(*shape_of(sequence_of(id.number)->values.front()));
    argument_types.push_back(*type_of(sequence_of(id.number)->values.front()));
  }

  auto body = std::make_shared<ReferenceModel>(
      for_body(std::move(arguments), std::move(argument_types), depth_ + 1));
  // The body is local until the operation is recorded, so returning from here discards it and
  // leaves this model untouched.
  for (const BuilderCall& inner : call.body) {
    const Outcome outcome = body->apply(inner);
    // Without stop_at_refusal a refused inner call is skipped and the next one runs; a throw ends
    // the repeat either way.
    if (outcome.kind == Outcome::Kind::Threw ||
        (outcome.kind == Outcome::Kind::Refused && call.stop_at_refusal)) {
      return outcome;  // the body's error, or its exception, unchanged
    }
  }
  if (call.yields.size() != carried.size()) {
    return Outcome::refused("YieldArity { expected: " + std::to_string(carried.size()) +
                            ", actual: " + std::to_string(call.yields.size()) + " }");
  }
  for (const ValueId yield : call.yields) {
    // Yields are numbered in the body, so they are looked up there and not in this model.
    if (body->shape_of(yield.number) == nullptr) {
      return unknown_value(yield.number);
    }
  }
  for (std::size_t i = 0; i < carried.size(); ++i) {
    // Yield i is matched with carried value i across the two models, each asked for its own
    // numbers.
    if (*body->shape_of(call.yields[i].number) != *shape_of(carried[i].number) ||
        body->type_of(call.yields[i].number) != type_of(carried[i].number)) {
      return Outcome::refused("YieldShape { index: " + std::to_string(i) + " }");
    }
  }
  // The sum is widened to 64 bits so that it cannot wrap before the comparison. Coming last, this
  // check yields to any failure in the body or its yields.
  if (next_operation_ == counter_limit ||
      std::uint64_t{next_value_} + carried.size() > counter_limit) {
    return Outcome::threw(overflow);
  }
  for (const ValueId yield : call.yields) {
    body->yields_.push_back(yield.number);
  }
  // The inputs will list carried and invariant values only; the iterated sequences are found in
  // the copied call.
  Operation operation{next_operation_++, {}, {}, call, std::move(body)};
  for (const std::vector<ValueId>* values : {&carried, &call.invariant}) {
    for (const ValueId value : *values) {
      operation.inputs.push_back(value.number);
    }
  }
  for (const ValueId value : carried) {
    // The counter runs ahead of shapes_ for a moment, which the lookups below tolerate because a
    // carried value is older than any new result.
    operation.results.push_back(next_value_++);
    shapes_.push_back(*shape_of(value.number));
    types_.push_back(*type_of(value.number));
  }
  // Read before the operation is moved away; carried is not empty, so there is a first result.
  const std::uint32_t first = operation.results.front();
  operations_.push_back(std::move(operation));
  return Outcome::accepted(ValueId{first}, *shape_of(first), type_of(first));
}

// Every operand must already be known, as append() ensures, because type_of() is dereferenced
// without a test.
std::expected<std::pair<Extents, ElementType>, std::string> ReferenceModel::rules(
    const BuilderCall& call) const {
  std::vector<const Extents*> inputs;
  std::vector<ElementType> types;
  for (const ValueId input : operands_of(call)) {
    inputs.push_back(shape_of(input.number));
    types.push_back(*type_of(input.number));
  }
  const OperationCall& row = operation_row(call.kind);
  RuleAnswer shape = row.reference(inputs, call);
  if (!shape) {
    return std::unexpected("InvalidShape(\"" + shape.error() + "\")");
  }
  // Types are checked only on inputs whose shapes passed, so a call wrong in
  // both is refused for its shapes.
  const TypeAnswer type = row.reference_type(types, call);
  if (!type) {
    return std::unexpected("InvalidType(\"" + type.error() + "\")");
  }
  return std::pair(std::move(*shape), *type);
}

Outcome ReferenceModel::append(const BuilderCall& call) {
  const std::span<const ValueId> operands = operands_of(call);
  for (const ValueId operand : operands) {
    if (shape_of(operand.number) == nullptr) {
      return unknown_value(operand.number);
    }
  }
  auto result = rules(call);
  if (!result) {
    return Outcome::refused(std::move(result.error()));
  }
  // The results after the first, for a kind with several.
  std::vector<TypedExtents> further;
  // Asked only after rules() has accepted the call, so the further results are worked out from
  // operands that passed.
  if (const OperationCall& row = operation_row(call.kind); row.further != nullptr) {
    std::vector<const Extents*> inputs;
    std::vector<ElementType> types;
    for (const ValueId input : operands) {
      inputs.push_back(shape_of(input.number));
      types.push_back(*type_of(input.number));
    }
    further = row.further(inputs, types, call);
  }
  // Counts the first result and all further ones together, so no call is recorded with only some
  // of its results.
  if (next_operation_ == counter_limit ||
      std::uint64_t{next_value_} + 1 + further.size() > counter_limit) {
    return Outcome::threw(overflow);
  }
  Operation operation{next_operation_++, {}, {next_value_++}, call, nullptr};
  for (const ValueId operand : operands) {
    operation.inputs.push_back(operand.number);
  }
  // Further results follow the first without a gap: from next_value_ 5, two of them make the
  // results 5, 6 and 7.
  for (std::size_t i = 0; i < further.size(); ++i) {
    operation.results.push_back(next_value_++);
  }
  const std::uint32_t value = operation.results.front();
  operations_.push_back(std::move(operation));
  // Copied, not moved, because the returned outcome still needs the shape. The pushes follow the
  // order in which the numbers were given out.
  shapes_.push_back(result->first);
  types_.push_back(result->second);
  for (TypedExtents& more : further) {
    shapes_.push_back(std::move(more.shape));
    types_.push_back(more.type);
  }
  return Outcome::accepted(ValueId{value}, std::move(result->first), result->second);
}

}  // namespace graph::model
