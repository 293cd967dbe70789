/*
 * Recomputes what each operation should produce and compares it with what the graph has stored.
 * `verify` passes the graph's operations to `Verifier`, which looks up the stored inputs, applies
 * the kind's shape and type rules to them and checks the stored results against the answer. A
 * repeat is instead compared with its carried inputs, and its body goes through the same
 * `operations` walk using the body's own values. The first disagreement ends the walk and comes
 * back as an error that names the operation.
 */
#include "graph/analysis/verify.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "graph/op/op_kind.hpp"
#include "graph/records/operation.hpp"
#include "graph/records/repeat.hpp"
#include "graph/support/stream_text.hpp"
#include "graph/vocabulary/typed_shape.hpp"
#include "graph/vocabulary/value_sequence.hpp"

namespace graph {
namespace {

// A stored value: its shape and type, or nothing for a value not stored.
struct Stored {
  // Borrowed from the graph, from a body's map or from the shapes the rules returned, so it must
  // not be used after its source is gone. While it is null, `type` means nothing.
  const TensorShape* shape = nullptr;
  ElementType type = ElementType::F32;
};

// The values of the graph.
class GraphValues {
 public:
  explicit GraphValues(const ComputeGraph& graph) : graph_(graph) {}
  [[nodiscard]] Stored find(ValueId value) const {
    const TensorShape* shape = graph_.value_shape(value);
    if (shape == nullptr) {
      return {};
    }
    return {shape, graph_.shapes().known_type(value)};
  }
  [[nodiscard]] const ComputeGraph* graph() const noexcept { return &graph_; }

 private:
  const ComputeGraph& graph_;
};

// The values of a repeat body, numbered on their own.
class BodyValues {
 public:
  explicit BodyValues(const Region& body) : body_(body) {}
  [[nodiscard]] Stored find(ValueId value) const {
    const auto shape = body_.value_shapes.find(value);
    const auto type = body_.value_types.find(value);
    // Shape and type are kept in separate maps. A value present in only one of them counts as not
    // stored.
    if (shape == body_.value_shapes.end() || type == body_.value_types.end()) {
      return {};
    }
    return {&shape->second, type->second};
  }
  [[nodiscard]] static const ComputeGraph* graph() noexcept { return nullptr; }

 private:
  const Region& body_;
};

std::string value_text(ValueId value) {
  std::string text(1, '%');
  text += std::to_string(value.number);
  return text;
}

std::string typed_text(const Stored& stored) {
  // Dereferences the shape, so callers must first make sure the value is stored.
  return detail::stream_text(TypedShape{stored.type, *stored.shape});
}

// Checks one list of operations: a graph's, or a body's, whose operations
// `where` names ("" for the graph's).
class Verifier {
 public:
  template <class Values>
  Result<void> operations(std::span<const Operation> list, const Values& values,
                          const std::string& where) {
    for (const Operation& operation : list) {
      // `where` carries the path out of nested bodies, so a message can begin "operation 3 (Gemm)
      // of the body of operation 9 (Repeat)".
      const std::string named = "operation " + std::to_string(operation.id.number) + " (" +
                                std::string(op::name(operation.kind.tag())) + ")" + where;
      // `this->` is needed because the loop variable hides the method of the same name.
      if (auto checked = this->operation(operation, values, named); !checked) {
        return checked;
      }
    }
    return {};
  }

 private:
  // The stored input, defined before the operation's first result.
  template <class Values>
  Result<Stored> input(const Operation& operation, std::size_t index, const Values& values,
                       const std::string& named) {
    const ValueId value = operation.inputs[index];
    const Stored stored = values.find(value);
    // Value numbers serve as the order of definition. For an operation whose first result is %6,
    // input %5 passes, while %6 or %7 is refused even if it is stored. An operation without
    // results has nothing to compare with, so its inputs only need to be stored.
    const bool before =
        operation.results.empty() || value.number < operation.results.front().number;
    if (stored.shape == nullptr || !before) {
      return invalid_shape(named + ": input " + value_text(value) +
                           " is not a value defined before it");
    }
    return stored;
  }

  template <class Values>
  Result<void> operation(const Operation& operation, const Values& values,
                         const std::string& named) {
    std::vector<const TensorShape*> shapes;
    std::vector<ElementType> types;
    shapes.reserve(operation.inputs.size());
    types.reserve(operation.inputs.size());
    for (std::size_t index = 0; index < operation.inputs.size(); ++index) {
      // The first bad input ends the check, so the rules below see only stored shapes and types.
      auto stored = input(operation, index, values, named);
      if (!stored) {
        return std::unexpected(std::move(stored).error());
      }
      shapes.push_back(stored->shape);
      types.push_back(stored->type);
    }
    // A repeat branches off before the general rules, because checking it also means walking its
    // body.
    if (const auto* repeat = operation.kind.get_if<Repeat>()) {
      return this->repeat(operation, *repeat, shapes, types, values, named);
    }
    auto given_shapes = operation.kind.result_shapes(shapes);
    if (!given_shapes) {
      // A refusal at this stage is reported as a shape error, with the rule's own message appended
      // after the operation's name.
      return invalid_shape(
          named + ": its rules refuse its stored inputs: " + to_string(given_shapes.error()));
    }
    auto given_types = operation.kind.result_types(types);
    if (!given_types) {
      return invalid_type(
          named + ": its rules refuse its stored inputs: " + to_string(given_types.error()));
    }
    std::vector<Stored> given;
    given.reserve(given_shapes->size());
    for (std::size_t index = 0; index < given_shapes->size(); ++index) {
      // Points into `given_shapes`, which therefore has to stay alive and unchanged until
      // `results` returns.
      given.push_back({&(*given_shapes)[index], (*given_types)[index]});
    }
    return results(operation.results, given, values, named, "result", "its rules give");
  }

  // Each of `made` (results, arguments or yields, as `noun` says) stored as
  // `given` says, which `source` names.
  template <class Values>
  Result<void> results(std::span<const ValueId> made, std::span<const Stored> given,
                       const Values& values, const std::string& named, const char* noun,
                       const char* source) {
    // Comparing the sizes first keeps `given[index]` within range in the loop below.
    if (made.size() != given.size()) {
      return invalid_shape(named + ": it stores " + std::to_string(made.size()) + " " + noun +
                           "s, " + source + " " + std::to_string(given.size()));
    }
    for (std::size_t index = 0; index < made.size(); ++index) {
      const Stored stored = values.find(made[index]);
      if (stored.shape == nullptr) {
        return invalid_shape(named + ": " + noun + " " + value_text(made[index]) +
                             " is not stored");
      }
      const bool same_shape = *stored.shape == *given[index].shape;
      if (same_shape && stored.type == given[index].type) {
        continue;
      }
      std::string message = named + ": " + noun + " " + value_text(made[index]) + " is stored as " +
                            typed_text(stored) + ", " + source + " " + typed_text(given[index]);
      // The shape takes precedence: if both differ, the error is a shape error. A type error means
      // that the shapes agree, as with a {8, 512} value stored as F32 where BF16 is expected. The
      // message shows both in full either way.
      return same_shape ? invalid_type(std::move(message)) : invalid_shape(std::move(message));
    }
    return {};
  }

  template <class Values>
  Result<void> repeat(const Operation& operation, const Repeat& repeat,
                      std::span<const TensorShape* const> shapes,
                      std::span<const ElementType> types, const Values& values,
                      const std::string& named) {
    if (repeat.carried_inputs + repeat.invariant_inputs != operation.inputs.size()) {
      return invalid_shape(named + ": it has " + std::to_string(operation.inputs.size()) +
                           " inputs for " + std::to_string(repeat.carried_inputs) +
                           " carried and " + std::to_string(repeat.invariant_inputs) +
                           " invariant values");
    }
    const auto carried = static_cast<std::size_t>(repeat.carried_inputs);
    std::vector<Stored> inputs;
    inputs.reserve(shapes.size());
    for (std::size_t index = 0; index < shapes.size(); ++index) {
      inputs.push_back({shapes[index], types[index]});
    }
    // Carried values come first in the input list, so this prefix is what the results and, further
    // down, the body's yields have to match.
    const std::span<const Stored> carried_values = std::span<const Stored>(inputs).first(carried);
    if (auto checked = results(operation.results, carried_values, values, named, "result",
                               "its carried inputs give");
        !checked) {
      return checked;
    }
    const Region& body = repeat.body;
    // A body numbers its values on its own, so %3 here is unrelated to %3 outside. Looking up
    // arguments, operations or yields through `values` would find the wrong value or none.
    const BodyValues body_values(body);
    const std::string in_body = " of the body of " + named;
    // Each input and each iterated sequence has one argument. One carried input, two invariant
    // ones and 12 sequences need 15 arguments.
    const std::size_t arguments = inputs.size() + repeat.iterated_inputs.size();
    if (body.arguments.size() != arguments) {
      return invalid_shape(named + ": its body has " + std::to_string(body.arguments.size()) +
                           " arguments for " + std::to_string(arguments) + " inputs");
    }
    // The leading arguments stand for the inputs in the same order, carried before invariant. The
    // count check above ensures that there are enough arguments to take this prefix.
    if (auto checked = results(std::span<const ValueId>(body.arguments).first(inputs.size()),
                               inputs, body_values, named, "body argument", "its inputs give");
        !checked) {
      return checked;
    }
    // A repeat found inside the body comes back to this method, so nesting is followed to its full
    // depth.
    if (auto checked = operations(body.operations, body_values, in_body); !checked) {
      return checked;
    }
    // Yields become the carried values of the next iteration, so they must have the carried
    // inputs' shapes and types. Invariant inputs are left out because the body does not yield
    // them.
    return results(body.yields, carried_values, body_values, named, "body yield",
                   "its carried inputs give");
  }
};

}  // namespace

Result<void> verify(const ComputeGraph& graph) {
  Verifier verifier;
  // The empty text marks the outermost level, so operations of the graph itself are named without
  // a suffix.
  return verifier.operations(graph.operations(), GraphValues(graph), "");
}

}  // namespace graph
