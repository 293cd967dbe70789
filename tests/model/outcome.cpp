#include "model/outcome.hpp"

#include <exception>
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
