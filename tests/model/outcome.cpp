#include "model/outcome.hpp"

#include <exception>
#include <initializer_list>
#include <span>
#include <utility>

namespace graph::model {

namespace {

std::vector<std::uint32_t> extents_of(const TensorShape& shape) {
  return {shape.dimensions.begin(), shape.dimensions.end()};
}

// The outcome of a builder call that hands out a value: its id and the
// shape the graph now reports for it.
Outcome observed(const ComputeGraph& graph, const Result<ValueId>& result) {
  if (!result) {
    return Outcome::refused(to_string(result.error()));
  }
  const TensorShape* shape = graph.value_shape(*result);
  return Outcome::accepted(*result,
                           shape != nullptr ? std::optional(extents_of(*shape)) : std::nullopt);
}

// The longest list that as_braced_list passes as a braced list.
constexpr std::size_t longest_braced_list = 8;

// Calls `front_door` with `items` as a std::initializer_list, the argument
// a braced list such as g.concat({a, b}, 0) becomes, so that the
// initializer_list overloads are the ones tested. Lists longer than
// longest_braced_list, which no caller writes out by hand, go through the
// span overload instead.
template <class T, std::size_t Size = 0, class FrontDoor>
Result<ValueId> as_braced_list(std::span<const T> items, FrontDoor&& front_door) {
  if constexpr (Size > longest_braced_list) {
    return front_door(items);
  } else {
    if (items.size() != Size) {
      return as_braced_list<T, Size + 1>(items, std::forward<FrontDoor>(front_door));
    }
    return [&]<std::size_t... Index>(std::index_sequence<Index...>) {
      return front_door(std::initializer_list<T>{items[Index]...});
    }(std::make_index_sequence<Size>{});
  }
}

// An operation call on a graph or a body.
template <class Builder>
Result<ValueId> call_operation(Builder& builder, const BuilderCall& call) {
  const auto& [first, second, third] = call.operands;
  switch (call.kind) {
    case CallKind::View: return builder.view(first, call.extents);
    case CallKind::GemmWithOptions: return builder.gemm_with_options(first, second, call.gemm);
    case CallKind::FlashAttentionWithOptions:
      return builder.flash_attention_with_options(first, second, third, call.attention);
    case CallKind::Gelu: return builder.gelu(first);
    case CallKind::Add: return builder.add(first, second);
    case CallKind::Gemm: return builder.gemm(first, second);
    case CallKind::FlashAttention: return builder.flash_attention(first, second, third);
    case CallKind::Permute: return builder.permute(first, call.extents);
    case CallKind::PermuteList:
      return as_braced_list<std::uint32_t>(call.extents,
                                           [&](auto axes) { return builder.permute(first, axes); });
    case CallKind::Binary: return builder.binary(call.binary_op, first, second);
    case CallKind::Sub: return builder.sub(first, second);
    case CallKind::Mul: return builder.mul(first, second);
    case CallKind::Div: return builder.div(first, second);
    case CallKind::Unary: return builder.unary(call.unary_op, first);
    case CallKind::Softmax: return builder.softmax(first, call.axis);
    case CallKind::LayerNorm: return builder.layer_norm(first, second, third, call.norm);
    case CallKind::RmsNorm: return builder.rms_norm(first, second, call.norm);
    case CallKind::Reduce: return builder.reduce(first, call.reduce);
    case CallKind::Slice: return builder.slice(first, call.slice);
    case CallKind::Concat: return builder.concat(std::span<const ValueId>(call.values), call.axis);
    case CallKind::ConcatList:
      return as_braced_list<ValueId>(call.values,
                                     [&](auto values) { return builder.concat(values, call.axis); });
    case CallKind::Gather: return builder.gather(first, second, call.axis);
    case CallKind::Expand: return builder.expand(first, call.extents);
    case CallKind::ExpandList:
      return as_braced_list<std::uint32_t>(call.extents,
                                           [&](auto shape) { return builder.expand(first, shape); });
    default: break;
  }
  throw std::logic_error("call_operation: not an operation call");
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
    case CallKind::HostInput: return graph.host_input(call.name, call.extents);
    case CallKind::Parameter: return graph.parameter(call.name, call.extents);
    default: return call_operation(graph, call);
  }
}

// The calls that hand out no ValueId of their own making: output, sequence
// (whose id the outcome's text carries) and repeat (its first result).
Outcome other_call(ComputeGraph& graph, const BuilderCall& call) {
  switch (call.kind) {
    case CallKind::Output: {
      const Result<void> marked = graph.output(call.operands[0]);
      return marked ? Outcome::accepted(std::nullopt, std::nullopt)
                    : Outcome::refused(to_string(marked.error()));
    }
    case CallKind::Sequence: {
      const Result<ValueSequenceId> added = graph.sequence(call.name, call.values);
      if (!added) {
        return Outcome::refused(to_string(added.error()));
      }
      Outcome outcome = Outcome::accepted(std::nullopt, std::nullopt);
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
                          std::optional<std::vector<std::uint32_t>> shape) {
  return Outcome{Kind::Accepted, value, std::move(shape), {}};
}

Outcome Outcome::refused(std::string rendering) {
  return Outcome{Kind::Refused, std::nullopt, std::nullopt, std::move(rendering)};
}

Outcome Outcome::threw(std::string message) {
  return Outcome{Kind::Threw, std::nullopt, std::nullopt, std::move(message)};
}

Outcome perform(ComputeGraph& graph, const BuilderCall& call) {
  if (call.kind == CallKind::ValueShape) {
    const TensorShape* shape = graph.value_shape(call.operands[0]);
    return Outcome::accepted(std::nullopt,
                             shape != nullptr ? std::optional(extents_of(*shape)) : std::nullopt);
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
