#include "graph/op/op_kind.hpp"

#include "graph/operation.hpp"

namespace graph::op {

OpKind OpKind::repeat(Repeat options) {
  return OpKind(std::in_place_type<Indirect<Repeat>>, std::move(options));
}

Result<void> shape_rule_into(const Repeat& /*options*/, InputShapes /*inputs*/,
                             TensorShape& /*output*/) {
  return shape_refusal("repeat result shapes are defined by carried values");
}

Result<void> OpKind::result_shape_into(InputShapes inputs, TensorShape& output) const {
  return std::visit(
      [&](const auto& payload) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(payload)>, Indirect<Repeat>>) {
          return shape_rule_into(*payload, inputs, output);
        } else {
          return shape_rule_into(payload, inputs, output);
        }
      },
      payload_);
}

Result<ShapeList> OpKind::result_shapes(InputShapes inputs) const {
  // Built in the returned value itself (one return statement), so that the
  // list is not moved once more on the way out.
  Result<ShapeList> shapes(std::in_place);
  shapes->emplace_back();
  if (auto written = result_shape_into(inputs, shapes->back()); !written) {
    shapes = std::unexpected(std::move(written).error());
  }
  return shapes;
}

std::string_view name(OpKind::Tag tag) noexcept {
  switch (tag) {
    case OpKind::Tag::Gemm: return "Gemm";
    case OpKind::Tag::Gelu: return "Gelu";
    case OpKind::Tag::Add: return "Add";
    case OpKind::Tag::View: return "View";
    case OpKind::Tag::FlashAttention: return "FlashAttention";
    case OpKind::Tag::Repeat: return "Repeat";
  }
  return "Unknown";
}

}  // namespace graph::op
