#include "graph/op/op_kind.hpp"

#include "graph/vocabulary/operation.hpp"

namespace graph::op {

OpKind OpKind::repeat(Repeat options) { return of(std::move(options)); }

Result<void> shape_rule_into(const Repeat& /*options*/, InputShapes /*inputs*/,
                             TensorShape& /*output*/) {
  return shape_refusal("repeat result shapes are defined by carried values");
}

Result<void> OpKind::result_shape_into(InputShapes inputs, TensorShape& output) const {
  return visit([&](const auto& payload) { return shape_rule_into(payload, inputs, output); });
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
  const auto index = static_cast<std::size_t>(tag);
  return index < OpKind::kind_names.size() ? OpKind::kind_names[index] : "Unknown";
}

}  // namespace graph::op
