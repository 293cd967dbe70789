#include "model/reference_model.hpp"

#include <limits>
#include <span>

namespace graph::model {

namespace {

constexpr std::uint32_t counter_limit = std::numeric_limits<std::uint32_t>::max();
constexpr const char* overflow = "attempt to add with overflow";

// The default options that gemm and flash_attention stand for.
AttentionOptions default_attention() {
  return AttentionOptions{.causal = false, .scale = AttentionScale::inverse_sqrt_query_width()};
}

}  // namespace

ReferenceModel::ReferenceModel(std::uint32_t next_value, std::uint32_t next_operation)
    : first_value_(next_value),
      next_value_(next_value),
      first_operation_(next_operation),
      next_operation_(next_operation) {}

const Extents* ReferenceModel::shape_of(std::uint32_t value) const {
  if (value < first_value_ || value >= next_value_) {
    return nullptr;
  }
  return &shapes_[value - first_value_];
}

Outcome ReferenceModel::apply(const BuilderCall& call) {
  if (call.kind == CallKind::ValueShape) {
    const Extents* shape = shape_of(call.operands[0].number);
    return Outcome::accepted(std::nullopt, shape != nullptr ? std::optional(*shape) : std::nullopt);
  }
  return adds_input(call.kind) ? add_input(call) : append(call);
}

Outcome ReferenceModel::add_input(const BuilderCall& call) {
  if (call.name.empty()) {
    return Outcome::refused("EmptyName");
  }
  if (next_value_ == counter_limit) {
    return Outcome::threw(overflow);
  }
  const std::uint32_t value = next_value_++;
  shapes_.push_back(call.extents);
  inputs_.push_back(Input{
      call.name,
      call.kind == CallKind::Parameter ? GraphInputKind::Parameter : GraphInputKind::Host, value});
  return Outcome::accepted(ValueId{value}, call.extents);
}

RuleAnswer ReferenceModel::rule(const BuilderCall& call) const {
  const auto shape = [&](std::size_t operand) -> const Extents& {
    return *shape_of(call.operands[operand].number);
  };
  switch (call.kind) {
    case CallKind::View: return reference_view(shape(0), call.extents);
    case CallKind::Gelu: return shape(0);
    case CallKind::Add: return reference_add(shape(0), shape(1));
    case CallKind::GemmWithOptions: return reference_gemm(shape(0), shape(1), call.gemm);
    case CallKind::Gemm: return reference_gemm(shape(0), shape(1), GemmOptions{});
    case CallKind::FlashAttentionWithOptions:
      return reference_attention(shape(0), shape(1), shape(2), call.attention.scale);
    case CallKind::FlashAttention:
      return reference_attention(shape(0), shape(1), shape(2), default_attention().scale);
    case CallKind::Permute:
    case CallKind::PermuteList: return reference_permute(shape(0), call.extents);
    case CallKind::Binary:
    case CallKind::Sub:
    case CallKind::Mul:
    case CallKind::Div: return reference_broadcast(shape(0), shape(1));
    case CallKind::Unary: return reference_unary(shape(0));
    case CallKind::Softmax: return reference_softmax(shape(0), call.axis);
    case CallKind::LayerNorm: return reference_layer_norm(shape(0), shape(1), shape(2), call.norm);
    case CallKind::RmsNorm: return reference_rms_norm(shape(0), shape(1), call.norm);
    case CallKind::Reduce: return reference_reduce(shape(0), call.reduce);
    case CallKind::Slice: return reference_slice(shape(0), call.slice);
    case CallKind::Concat:
    case CallKind::ConcatList: {
      std::vector<Extents> inputs;
      for (const ValueId value : call.values) {
        inputs.push_back(*shape_of(value.number));
      }
      return reference_concat(inputs, call.axis);
    }
    case CallKind::Gather: return reference_gather(shape(0), shape(1), call.axis);
    case CallKind::Expand:
    case CallKind::ExpandList: return reference_expand(shape(0), call.extents);
    default: break;
  }
  return std::unexpected(std::string("the model has no rule for ") +
                         std::string(call_name(call.kind)));
}

Outcome ReferenceModel::append(const BuilderCall& call) {
  const std::span<const ValueId> operands = operands_of(call);
  for (const ValueId operand : operands) {
    if (shape_of(operand.number) == nullptr) {
      return Outcome::refused("UnknownValue(ValueId(" + std::to_string(operand.number) + "))");
    }
  }
  RuleAnswer result = rule(call);
  if (!result) {
    std::string rendering = "InvalidShape(\"" + result.error() + "\")";
    return Outcome::refused(std::move(rendering));
  }
  if (next_operation_ == counter_limit || next_value_ == counter_limit) {
    return Outcome::threw(overflow);
  }
  Operation operation{next_operation_++, {}, next_value_++, call};
  for (const ValueId operand : operands) {
    operation.inputs.push_back(operand.number);
  }
  if (call.kind == CallKind::Gemm) {
    operation.call.gemm = GemmOptions{};
  } else if (call.kind == CallKind::FlashAttention) {
    operation.call.attention = default_attention();
  }
  const std::uint32_t value = operation.result;
  operations_.push_back(std::move(operation));
  shapes_.push_back(*result);
  return Outcome::accepted(ValueId{value}, std::move(*result));
}

}  // namespace graph::model
