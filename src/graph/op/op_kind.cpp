#include "graph/op/op_kind.hpp"

namespace graph::op {

Result<void> OpKind::result_shape_into(InputShapes inputs, TensorShape& output) const {
  return visit([&](const auto& payload) { return shape_rule_into(payload, inputs, output); });
}

Result<ElementType> OpKind::result_type(InputTypes types) const {
  return visit([&](const auto& payload) { return type_rule(payload, types); });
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
  return index < Kinds::names.size() ? Kinds::names[index] : "Unknown";
}

OpKind OpKind::gemm(GemmOptions options) noexcept {
  return OpKind(std::in_place_type<GemmOptions>, options);
}
OpKind OpKind::gelu() noexcept { return OpKind(std::in_place_type<Gelu>); }
OpKind OpKind::add(AddOptions options) noexcept {
  return OpKind(std::in_place_type<AddOptions>, options);
}
OpKind OpKind::view(ViewOptions options) noexcept {
  return OpKind(std::in_place_type<ViewOptions>, std::move(options));
}
OpKind OpKind::flash_attention(AttentionOptions options) noexcept {
  return OpKind(std::in_place_type<AttentionOptions>, options);
}

OpKind::OpKind(const OpKind& other) = default;
OpKind::~OpKind() = default;
OpKind& OpKind::operator=(const OpKind& other) = default;

OpKind::OpKind(OpKind&& other) noexcept : payload_(take(other.payload_)) {}

OpKind& OpKind::operator=(OpKind&& other) noexcept {
  if (this != &other) {
    payload_ = take(other.payload_);
  }
  return *this;
}

// An emptied box leaves `source` a Gelu kind, so that no later copy,
// comparison or rendering of it reaches into the box.
OpKind::Payload OpKind::take(Payload& source) noexcept {
  return std::visit(
      [&source](auto& payload) -> Payload {
        using Held = std::remove_cvref_t<decltype(payload)>;
        if constexpr (is_indirect<Held>) {
          Payload moved(std::in_place_type<Held>, std::move(payload));
          source.emplace<Gelu>();
          return moved;
        } else {
          return Payload(std::in_place_type<Held>, std::move(payload));
        }
      },
      source);
}

}  // namespace graph::op
