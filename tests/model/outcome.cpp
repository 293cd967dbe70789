#include "model/outcome.hpp"

#include <exception>
#include <type_traits>
#include <utility>

#include "model/operation_calls.hpp"

namespace graph::model {

namespace {

std::vector<std::uint32_t> extents_of(const TensorShape& shape) {
  return {shape.dimensions.begin(), shape.dimensions.end()};
}

// What the graph reports for `value`: its shape and its type, or neither.
Outcome read(const ComputeGraph& graph, std::optional<ValueId> handed_out, ValueId value) {
  const TensorShape* shape = graph.value_shape(value);
  return Outcome::accepted(handed_out,
                           shape != nullptr ? std::optional(extents_of(*shape)) : std::nullopt,
                           graph.value_type(value));
}

// The outcome of a builder call that hands out a value: its id and the
// shape and type the graph now reports for it.
Outcome observed(const ComputeGraph& graph, const Result<ValueId>& result) {
  if (!result) {
    return Outcome::refused(to_string(result.error()));
  }
  return read(graph, *result, *result);
}

// An operation call on a graph or a body.
template <class Builder>
Result<ValueId> call_operation(Builder& builder, const BuilderCall& call) {
  const OperationCall& row = operation_row(call.kind);
  if constexpr (std::is_same_v<Builder, ComputeGraph>) {
    return row.on_graph(builder, call);
  } else {
    return row.on_body(builder, call);
  }
}

// A repeat call on a graph or a body: its body runs the body calls on the
// RegionBuilder, then yields (or returns the first refusal, if it stops at
// one).
template <class Builder>
Result<std::vector<ValueId>> call_repeat(Builder& builder, const BuilderCall& call) {
  const RepeatRequest request{call.count, call.values, call.invariant, call.iterated};
  return builder.repeat(request, [&call](RegionBuilder& body) -> Result<std::vector<ValueId>> {
    for (const BuilderCall& inner : call.body) {
      if (inner.kind == CallKind::Repeat) {
        if (auto made = call_repeat(body, inner); !made && call.stop_at_refusal) {
          return made;
        }
      } else if (auto made = call_operation(body, inner); !made && call.stop_at_refusal) {
        return std::unexpected(made.error());
      }
    }
    return call.yields;
  });
}

Result<ValueId> call_builder(ComputeGraph& graph, const BuilderCall& call) {
  switch (call.kind) {
    case CallKind::HostInput: return graph.host_input(call.name, call.extents, call.type);
    case CallKind::Parameter: return graph.parameter(call.name, call.extents, call.type);
    default: return call_operation(graph, call);
  }
}

// The calls that hand out no ValueId of their own making: output, sequence
// (whose id the outcome's text carries) and repeat (its first result).
Outcome other_call(ComputeGraph& graph, const BuilderCall& call) {
  switch (call.kind) {
    case CallKind::Output: {
      const Result<void> marked = graph.output(call.operands[0]);
      return marked ? Outcome::accepted(std::nullopt, std::nullopt, std::nullopt)
                    : Outcome::refused(to_string(marked.error()));
    }
    case CallKind::Sequence: {
      const Result<ValueSequenceId> added = graph.sequence(call.name, call.values);
      if (!added) {
        return Outcome::refused(to_string(added.error()));
      }
      Outcome outcome = Outcome::accepted(std::nullopt, std::nullopt, std::nullopt);
      outcome.text = to_string(*added);
      return outcome;
    }
    default: {
      const Result<std::vector<ValueId>> results = call_repeat(graph, call);
      if (!results) {
        return Outcome::refused(to_string(results.error()));
      }
      return observed(graph, results->front());
    }
  }
}

}  // namespace

Outcome Outcome::accepted(std::optional<ValueId> value,
                          std::optional<std::vector<std::uint32_t>> shape,
                          std::optional<ElementType> type) {
  return Outcome{Kind::Accepted, value, std::move(shape), type, {}};
}

Outcome Outcome::refused(std::string rendering) {
  return Outcome{Kind::Refused, std::nullopt, std::nullopt, std::nullopt, std::move(rendering)};
}

Outcome Outcome::threw(std::string message) {
  return Outcome{Kind::Threw, std::nullopt, std::nullopt, std::nullopt, std::move(message)};
}

Outcome perform(ComputeGraph& graph, const BuilderCall& call) {
  if (call.kind == CallKind::ValueShape) {
    return read(graph, std::nullopt, call.operands[0]);
  }
  try {
    if (call.kind == CallKind::Output || call.kind == CallKind::Sequence ||
        call.kind == CallKind::Repeat) {
      return other_call(graph, call);
    }
    return observed(graph, call_builder(graph, call));
  } catch (const InvariantFailure& failure) {
    return Outcome::threw(failure.what());
  } catch (const std::exception& unexpected) {
    return Outcome::threw(std::string("unexpected exception: ") + unexpected.what());
  }
}

std::string describe(const Outcome& outcome) {
  // Built by appending: g++ 12 warns falsely (-Wrestrict) about
  // "literal" + std::string&& here.
  std::string text;
  switch (outcome.kind) {
    case Outcome::Kind::Accepted:
      text = "accepted";
      if (outcome.value) {
        text += " ";
        text += to_string(*outcome.value);
      }
      text += outcome.shape ? " with shape " : " with no shape";
      if (outcome.type) {
        text += outcome.shape ? "" : " and type ";
        text += describe_type(*outcome.type);
      }
      if (outcome.shape) {
        text += describe_extents(*outcome.shape);
      }
      return text;
    case Outcome::Kind::Refused: text = "refused: "; break;
    case Outcome::Kind::Threw: text = "threw: "; break;
  }
  text += outcome.text;
  return text;
}

}  // namespace graph::model
