// What the operator handlers share: a node's attributes and operands, and
// the way its results enter the importer's table and the graph.

#include <algorithm>
#include <limits>
#include <variant>

#include "graph/vocabulary/graph_error.hpp"
#include "onnx/importer.hpp"
#include "onnx/text.hpp"

namespace graph::onnx::detail {
namespace {

std::string_view attribute_kind_name(::onnx::AttributeProto::AttributeType type) {
  return ::onnx::AttributeProto::AttributeType_Name(type);
}

}  // namespace

// Names the operator in its message, so a handler can call this before it builds anything and pass
// the error on unchanged.
Outcome<> require_float(const Node& node, ElementType type) {
  if (!is_float(type)) {
    return refuse(fill("{} takes floats, not {}", node.op_type(), name(type)));
  }
  return {};
}

std::int64_t Node::opset() const noexcept { return importer_.opset(); }

ComputeGraph& Node::graph() noexcept { return importer_.graph; }

// The lookup is dereferenced untested, so `id` must be a value the importer's graph already holds,
// such as one that append or operand returned.
const TensorShape& Node::shape_of(ValueId id) const { return *importer_.graph.value_shape(id); }

ElementType Node::type_of(ValueId id) const { return *importer_.graph.value_type(id); }

// A successful result holds a non-null pointer, which is why handlers write `**input` without a
// second test. An operand that may be absent has to go through input(index) and a null check
// instead.
Outcome<const Value*> Node::required(std::size_t index) const {
  const Value* value = input(index);
  if (value == nullptr) {
    return refuse(fill("operand {} is missing", index));
  }
  return value;
}

// A linear scan in which the first attribute of that name wins. Null means absent, which the typed
// readers below turn into their fallback or an empty optional.
const ::onnx::AttributeProto* Node::attribute(std::string_view name) const noexcept {
  for (const auto& attribute : proto_.attribute()) {
    if (attribute.name() == name) {
      return &attribute;
    }
  }
  return nullptr;
}

// The fallback stands in for an absent attribute alone: one that is present but holds no integer
// is an error, so a malformed model is not read as if it used the default.
Outcome<std::int64_t> Node::int_attribute(std::string_view name, std::int64_t fallback) const {
  const auto* found = attribute(name);
  if (found == nullptr) {
    return fallback;
  }
  // The presence of the field decides, not the declared type, which serves the message only: an
  // attribute that carries `i` is accepted whatever its type says.
  if (!found->has_i()) {
    return unreadable(
        fill("attribute '{}' is {}, not an integer", name, attribute_kind_name(found->type())));
  }
  return found->i();
}

Outcome<float> Node::float_attribute(std::string_view name, float fallback) const {
  const auto* found = attribute(name);
  if (found == nullptr) {
    return fallback;
  }
  if (!found->has_f()) {
    return unreadable(
        fill("attribute '{}' is {}, not a float", name, attribute_kind_name(found->type())));
  }
  return found->f();
}

Outcome<std::string> Node::string_attribute(std::string_view name,
                                            std::string_view fallback) const {
  const auto* found = attribute(name);
  if (found == nullptr) {
    // Copied, because the result owns its text while `fallback` is a view.
    return std::string(fallback);
  }
  if (!found->has_s()) {
    return unreadable(
        fill("attribute '{}' is {}, not a string", name, attribute_kind_name(found->type())));
  }
  return found->s();
}

// Keeps three cases apart: an absent attribute gives an empty optional, a list without entries
// gives an optional holding an empty vector, and an attribute of another kind is an error.
// axes_from depends on the first two being distinct.
Outcome<std::optional<std::vector<std::int64_t>>> Node::ints_attribute(
    std::string_view name) const {
  const auto* found = attribute(name);
  if (found == nullptr) {
    return std::optional<std::vector<std::int64_t>>();
  }
  // A repeated field has no presence flag, so with no entries the declared type is what tells an
  // empty list from an attribute of another kind.
  if (found->ints_size() == 0 && found->type() != ::onnx::AttributeProto::INTS) {
    return unreadable(fill("attribute '{}' is {}, not a list of integers", name,
                           attribute_kind_name(found->type())));
  }
  return std::optional(std::vector<std::int64_t>(found->ints().begin(), found->ints().end()));
}

// The span points into the operand's own `integers`, so it must not outlive them; axes_from copies
// the elements for that reason.
Outcome<std::span<const std::int64_t>> Node::known_integers(std::size_t index,
                                                            std::string_view role) const {
  const Value* value = input(index);
  if (value == nullptr) {
    return refuse(fill("the {} operand is missing", role));
  }
  if (!value->integers) {
    return refuse(
        fill("the {} operand is not known while the model is read (a data-dependent shape)", role));
  }
  return std::span<const std::int64_t>(*value->integers);
}

// Covers operators whose axes moved from an attribute to an operand: the attribute wins when it is
// present, even as an empty list, and otherwise the operand at `index` is read. With neither, the
// optional is empty and the caller applies its own default.
Outcome<std::optional<std::vector<std::int64_t>>> Node::axes_from(std::string_view attribute_name,
                                                                  std::size_t index) const {
  auto listed = ints_attribute(attribute_name);
  if (!listed) {
    return std::unexpected(listed.error());
  }
  if (*listed) {
    return listed;
  }
  if (input(index) == nullptr) {
    return std::optional<std::vector<std::int64_t>>();
  }
  auto known = known_integers(index, "axes");
  if (!known) {
    return std::unexpected(known.error());
  }
  return std::optional(std::vector<std::int64_t>(known->begin(), known->end()));
}

// Maps an axis counted from either end to one counted from the front. At rank 4 the range is -4 to
// 3: -1 gives 3, -4 gives 0, and 4 or -5 is refused. At rank 0 the range is empty, so no axis
// passes.
Outcome<std::uint32_t> Node::axis(std::int64_t axis, std::uint64_t rank) const {
  // The rank is made signed first, since negating the unsigned value would wrap to a huge number
  // and break the lower bound.
  const auto signed_rank = static_cast<std::int64_t>(rank);
  if (axis < -signed_rank || axis >= signed_rank) {
    return refuse(fill("axis {} is outside rank {}", axis, rank));
  }
  return static_cast<std::uint32_t>(axis < 0 ? axis + signed_rank : axis);
}

// The fallback passes the same check as a written axis, so a default of 1 is refused at rank 1.
Outcome<std::uint32_t> Node::axis_attribute(std::int64_t fallback, std::uint64_t rank) const {
  auto attribute = int_attribute("axis", fallback);
  if (!attribute) {
    return std::unexpected(attribute.error());
  }
  return axis(*attribute, rank);
}

// Keeps the order of the list: at rank 3, {-1, 0} gives {2, 0}.
Outcome<std::vector<std::uint32_t>> Node::axes(std::span<const std::int64_t> listed,
                                               std::uint64_t rank) const {
  // One flag per axis keeps the check linear in the list's length.
  std::vector<std::uint32_t> out;
  out.reserve(listed.size());
  std::vector<bool> named(static_cast<std::size_t>(rank), false);
  for (const std::int64_t entry : listed) {
    auto normalised = axis(entry, rank);
    if (!normalised) {
      return std::unexpected(normalised.error());
    }
    // Tested after normalising, so at rank 3 the entries 2 and -1 count as the same axis. The
    // message shows the entry as the model wrote it.
    if (named[*normalised]) {
      return refuse(fill("axis {} is named twice", entry));
    }
    named[*normalised] = true;
    out.push_back(*normalised);
  }
  return out;
}

// Brings the operand into the graph on demand. A handler that finishes while reading should not
// call it, since entering a value can add a parameter or operations. The id is stored in the
// shared Value, so asking again gives the same one.
Outcome<ValueId> Node::operand(std::size_t index) {
  if (input(index) == nullptr) {
    return refuse(fill("operand {} is missing", index));
  }
  return importer_.enter(names_.inputs[index], *inputs_[index]);
}

namespace {

// The number every element of `value` holds, when it is known here.
std::optional<op::Number> uniform(const Value& value) {
  // A splat answers at once, without a scan of the elements.
  if (value.splat) {
    return *value.splat;
  }
  if (!value.integers) {
    return std::nullopt;
  }
  const auto& elements = *value.integers;
  // With no elements any number fits, so zero is given; the return also keeps front() below from
  // reading an empty list.
  if (elements.empty()) {
    return std::int64_t{0};
  }
  if (std::ranges::any_of(elements, [&](std::int64_t e) { return e != elements.front(); })) {
    return std::nullopt;
  }
  return elements.front();
}

// Whether `value` is 0, 1, 2, ... along its one axis.
bool counts_up(const Value& value) {
  // Lists shorter than two are left to uniform, which enter tries first: a single element is
  // always uniform.
  if (!value.integers || value.shape.rank() != 1 || value.integers->size() < 2) {
    return false;
  }
  for (std::size_t i = 0; i < value.integers->size(); ++i) {
    if ((*value.integers)[i] != static_cast<std::int64_t>(i)) {
      return false;
    }
  }
  return true;
}

// A graph value of `type` and `shape` whose every element is `number`.
Result<ValueId> literal_value(ComputeGraph& graph, op::Number number, ElementType type,
                              const TensorShape& shape) {
  // The visit hands the graph the number in the alternative it is held as. A shape of rank 0
  // becomes a constant, any other a full of that shape.
  return std::visit(
      [&](auto element) {
        return shape.rank() == 0 ? graph.constant(element, type)
                                 : graph.full(shape.dimensions, element, type);
      },
      number);
}

}  // namespace

Outcome<ValueId> Node::literal(op::Number number, ElementType type, const TensorShape& shape) {
  return append(literal_value(importer_.graph, number, type, shape));
}

// Null when `base` has no id, initializer or derivation to be rebuilt from. Otherwise the base is
// copied into the record, and nothing enters the graph until enter_derived replays it. Empty
// `starts` record a change of shape rather than a slice.
std::shared_ptr<const Derivation> derive(const Value& base, std::span<const std::uint32_t> starts,
                                         std::span<const std::uint32_t> stops,
                                         std::span<const std::uint32_t> steps) {
  if (!base.id && !base.initializer && !base.derived) {
    return nullptr;
  }
  return std::make_shared<const Derivation>(
      Derivation{base, std::vector(starts.begin(), starts.end()),
                 std::vector(stops.begin(), stops.end()), std::vector(steps.begin(), steps.end())});
}

// Tries the cheapest form first: an id already given, the initializer's id, a literal, a replayed
// derivation, and last a parameter. The id is written to the Value and to its initializer, so
// later uses share it.
Outcome<ValueId> Importer::enter(std::string_view name, Value& value) {
  if (value.id) {
    return *value.id;
  }
  Initializer* initializer = value.initializer ? &initializers.at(*value.initializer) : nullptr;
  // Several Values can refer to one initializer. Without this check each of them would enter it
  // again, as a parameter of its own.
  if (initializer != nullptr && initializer->id) {
    value.id = initializer->id;
    return *value.id;
  }
  // A literal the graph refuses (a u64 past 2^63, say) stays a parameter.
  std::optional<Result<ValueId>> literal;
  // For example {3, 3, 3} becomes a full and {0, 1, 2} an iota, while {0, 2, 1} is neither and
  // goes on to the branches below.
  if (const auto number = uniform(value)) {
    literal = literal_value(graph, *number, value.type, value.shape);
  } else if (counts_up(value)) {
    literal = graph.iota(value.shape.dimensions, 0, value.type);
  }
  if (literal && *literal) {
    value.id = **literal;
  } else if (value.derived) {
    auto derived = enter_derived(name, *value.derived, value.shape);
    if (!derived) {
      return derived;
    }
    value.id = *derived;
  } else {
    // The initializer's own name is preferred because `name` may belong to a value derived from
    // it, which enter_derived passes down.
    const std::string_view shown = initializer != nullptr ? initializer->name : name;
    auto id = graph.parameter(shown, value.shape.dimensions, value.type);
    if (!id) {
      return refuse(fill("the graph refuses parameter '{}': {}", shown, to_string(id.error())));
    }
    value.id = *id;
    if (initializer != nullptr) {
      // Links the parameter to the index of its initializer. One that became a literal gets no
      // such entry.
      parameters.emplace_back(*id, *value.initializer);
    }
  }
  if (initializer != nullptr) {
    initializer->id = value.id;
  }
  return *value.id;
}

// Replays a recorded view or slice on its base, which is entered first and may itself be derived,
// so the calls recurse down to a value the graph can take.
Outcome<ValueId> Importer::enter_derived(std::string_view name, const Derivation& derivation,
                                         const TensorShape& shape) {
  // A copy, because the derivation is const and enter writes the id into the Value it is given.
  Value base = derivation.base;
  auto id = enter(name, base);
  if (!id) {
    return id;
  }
  auto refused = [](const GraphError& error) {
    return refuse(fill("the graph refuses a value computed while reading: {}", to_string(error)));
  };
  if (derivation.starts.empty()) {
    auto viewed = graph.view(*id, shape.dimensions);
    return viewed ? Outcome<ValueId>(*viewed) : refused(viewed.error());
  }
  for (std::size_t axis = 0; axis < derivation.starts.size(); ++axis) {
    // An axis taken whole adds no operation: with extent 8, start 0, stop 8 and step 1 it is
    // skipped, while start 2 is cut. Each slice changes its own axis alone, so the base's extents
    // stay right for the axes still to come.
    const bool whole = derivation.starts[axis] == 0 && derivation.steps[axis] == 1 &&
                       derivation.stops[axis] == base.shape.dimensions[axis];
    if (whole) {
      continue;
    }
    auto cut = graph.slice(*id, SliceOptions{.axis = static_cast<std::uint32_t>(axis),
                                             .start = derivation.starts[axis],
                                             .stop = derivation.stops[axis],
                                             .step = derivation.steps[axis]});
    if (!cut) {
      return refused(cut.error());
    }
    id = *cut;
  }
  return id;
}

Outcome<> Importer::check_operations() const {
  // A graph of exactly max_operations_ operations passes. The check looks at what the graph
  // already holds, so it has to follow each addition, as in append.
  if (graph.operations().size() > max_operations_) {
    return refuse(
        fill("it takes the graph past the import's budget of {} operations "
             "(ImportOptions::max_operations; the command's --max-operations raises it)",
             max_operations_));
  }
  return {};
}

Outcome<> Importer::spend_folded(std::uint64_t elements) {
  // Compared before subtracting, since the unsigned remainder would wrap; a refused request spends
  // nothing.
  if (elements > folded_left_) {
    return refuse(
        fill("it computes {} elements while reading, past what is left of the import's budget "
             "of {} (ImportOptions::max_folded_elements; the command's --max-folded-elements "
             "raises it)",
             elements, max_folded_));
  }
  folded_left_ -= elements;
  return {};
}

Outcome<> Importer::spend_extents(std::uint64_t extents) {
  if (extents > extents_left_) {
    return refuse(
        fill("it records shapes of {} axes, past what is left of the import's budget of {} "
             "(ImportOptions::max_extents; the command's --max-extents raises it)",
             extents, max_extents_));
  }
  extents_left_ -= extents;
  return {};
}

Outcome<> Node::spend_folded(std::uint64_t elements) { return importer_.spend_folded(elements); }

// Takes the graph's Result directly, so a handler can wrap a builder call in it. Each operation
// added this way is held to the operation budget, and its result's rank is charged to the extents
// budget.
Outcome<ValueId> Node::append(Result<ValueId> appended) {
  if (!appended) {
    return refuse(fill("the graph refuses it: {}", to_string(appended.error())));
  }
  if (auto within = importer_.check_operations(); !within) {
    return std::unexpected(within.error());
  }
  if (auto spent = importer_.spend_extents(shape_of(*appended).rank()); !spent) {
    return std::unexpected(spent.error());
  }
  return *appended;
}

Outcome<> Node::define(std::size_t index, Value value) {
  // An output the node does not want succeeds without spending budget or entering the table, so
  // handlers may define it regardless.
  if (!wants_output(index)) {
    return {};
  }
  // Both budgets are charged before the value is moved into the table, while its shape and
  // integers can still be read.
  if (auto spent = importer_.spend_extents(value.shape.rank()); !spent) {
    return spent;
  }
  if (value.integers) {
    if (auto spent = spend_folded(value.integers->size()); !spent) {
      return spent;
    }
  }
  const std::string_view name = names_.outputs[index];
  const auto [where, inserted] =
      importer_.values.try_emplace(name, output_hashes_[index], std::move(value));
  // A name already in the table is an error of the model, because each value may be produced once.
  if (!inserted) {
    return unreadable(fill("value '{}' is defined twice", name));
  }
  if (defined_.size() <= index) {
    defined_.resize(index + 1);
  }
  defined_[index] = true;
  return {};
}

// Type and shape are taken from the graph, so they match what it inferred. The integers stay
// absent, so known_integers will refuse this result if a later operator needs its contents.
Outcome<> Node::define_graph(std::size_t index, ValueId id) {
  return define(index, Value{type_of(id), shape_of(id), id, std::nullopt, std::nullopt});
}

}  // namespace graph::onnx::detail
