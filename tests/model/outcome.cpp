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

Result<ValueId> call_builder(ComputeGraph& graph, const BuilderCall& call) {
  const auto& [first, second, third] = call.operands;
  switch (call.kind) {
    case CallKind::HostInput: return graph.host_input(call.name, call.extents);
    case CallKind::Parameter: return graph.parameter(call.name, call.extents);
    case CallKind::View: return graph.view(first, call.extents);
    case CallKind::GemmWithOptions: return graph.gemm_with_options(first, second, call.gemm);
    case CallKind::FlashAttentionWithOptions:
      return graph.flash_attention_with_options(first, second, third, call.attention);
    case CallKind::Gelu: return graph.gelu(first);
    case CallKind::Add: return graph.add(first, second);
    case CallKind::Gemm: return graph.gemm(first, second);
    case CallKind::FlashAttention: return graph.flash_attention(first, second, third);
    case CallKind::Permute: return graph.permute(first, call.extents);
    case CallKind::PermuteList:
      return as_braced_list<std::uint32_t>(call.extents,
                                           [&](auto axes) { return graph.permute(first, axes); });
    case CallKind::Binary: return graph.binary(call.binary_op, first, second);
    case CallKind::Sub: return graph.sub(first, second);
    case CallKind::Mul: return graph.mul(first, second);
    case CallKind::Div: return graph.div(first, second);
    case CallKind::Unary: return graph.unary(call.unary_op, first);
    case CallKind::Softmax: return graph.softmax(first, call.axis);
    case CallKind::LayerNorm: return graph.layer_norm(first, second, third, call.norm);
    case CallKind::RmsNorm: return graph.rms_norm(first, second, call.norm);
    case CallKind::Reduce: return graph.reduce(first, call.reduce);
    case CallKind::Slice: return graph.slice(first, call.slice);
    case CallKind::Concat: return graph.concat(std::span<const ValueId>(call.values), call.axis);
    case CallKind::ConcatList:
      return as_braced_list<ValueId>(call.values,
                                     [&](auto values) { return graph.concat(values, call.axis); });
    case CallKind::Gather: return graph.gather(first, second, call.axis);
    case CallKind::Expand: return graph.expand(first, call.extents);
    case CallKind::ExpandList:
      return as_braced_list<std::uint32_t>(call.extents,
                                           [&](auto shape) { return graph.expand(first, shape); });
    case CallKind::ValueShape: break;
  }
  throw std::logic_error("call_builder: not a builder call");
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
