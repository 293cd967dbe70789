/*
 * Answers questions about a kind by dispatching on the payload it holds, and manages that
 * payload's lifetime inside raw bytes. Shape, type and count queries go through visit, which
 * unwraps a box, and the rule overload for each payload type is picked at compile time. The
 * constructors build a variant in storage_, the other members reach it through payload_of, and
 * both moves pass through take, so a live variant must be there from construction until the
 * destructor ends it.
 */
#include "graph/op/op_kind.hpp"

#include <memory>
#include <span>
#include <string>

namespace graph::op {

std::size_t OpKind::result_count() const noexcept {
  return visit([](const auto& payload) -> std::size_t {
    using Held = std::remove_cvref_t<decltype(payload)>;
    if constexpr (std::is_same_v<Held, Repeat>) {
      return repeat_result_count(payload);
    } else if constexpr (SeveralResults<Held>) {
      return op::result_count(payload);
    } else {
      return 1;
    }
  });
}

Result<void> OpKind::result_shape_into(InputShapes inputs, TensorShape& output) const {
  return visit([&](const auto& payload) -> Result<void> {
    using Held = std::remove_cvref_t<decltype(payload)>;
    if constexpr (SeveralResults<Held>) {
      return invalid_shape(std::string(kind_name<Held>) + " has several results");
    } else {
      return shape_rule_into(payload, inputs, output);
    }
  });
}

Result<ElementType> OpKind::result_type(InputTypes types) const {
  return visit([&](const auto& payload) -> Result<ElementType> {
    using Held = std::remove_cvref_t<decltype(payload)>;
    if constexpr (SeveralResults<Held>) {
      return invalid_type(std::string(kind_name<Held>) + " has several results");
    } else {
      return type_rule(payload, types);
    }
  });
}

Result<TypeList> OpKind::result_types(InputTypes types) const {
  return visit([&](const auto& payload) -> Result<TypeList> {
    using Held = std::remove_cvref_t<decltype(payload)>;
    Result<TypeList> list(std::in_place);
    if constexpr (SeveralResults<Held>) {
      // Sized first because the rule writes through a span, which cannot grow the list.
      list->resize(op::result_count(payload));
      if (auto written = type_rule_into(payload, types, std::span<ElementType>(*list)); !written) {
        list = std::unexpected(std::move(written).error());
      }
    } else {
      if (auto type = type_rule(payload, types); type) {
        list->push_back(*type);
      } else {
        list = std::unexpected(std::move(type).error());
      }
    }
    return list;
  });
}

Result<ShapeList> OpKind::result_shapes(InputShapes inputs) const {
  // Built in the returned value itself (one return statement), so that the
  // list is not moved once more on the way out.
  Result<ShapeList> shapes(std::in_place);
  visit([&](const auto& payload) {
    using Held = std::remove_cvref_t<decltype(payload)>;
    Result<void> written;
    if constexpr (SeveralResults<Held>) {
      shapes->resize(op::result_count(payload));
      written = shape_rule_into(payload, inputs, std::span<TensorShape>(*shapes));
    } else {
      shapes->emplace_back();
      written = shape_rule_into(payload, inputs, shapes->back());
    }
    if (!written) {
      // Overwriting the expected discards the shapes made above, so a caller gets either the full
      // list or the refusal alone.
      shapes = std::unexpected(std::move(written).error());
    }
  });
  return shapes;
}

std::string_view name(OpKind::Tag tag) noexcept {
  const auto index = static_cast<std::size_t>(tag);
  // A KindTag can hold any 8-bit value, so one past Flip (41), such as 200, must not index the
  // table.
  return index < kind_names.size() ? kind_names[index] : "Unknown";
}

// Names the payload type itself, not a box, so this compiles only while GemmOptions is stored
// unboxed; the four below depend on the same for theirs.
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

OpKind::OpKind(const OpKind& other) {
  // storage_ holds no object yet, so the variant is constructed there; assigning would act on one
  // that does not exist.
  std::construct_at(reinterpret_cast<Payload*>(storage_), payload_of(other));
}
OpKind::~OpKind() {
  // Every payload, boxed or not, fits the bytes the header sets aside.
  static_assert(sizeof(Payload) <= payload_bytes && alignof(Payload) <= payload_alignment,
                "a payload larger than 32 bytes, or 8-aligned, must be boxed");
  // Bytes have no destructor of their own, so without this call the payload's destructor would not
  // run and memory it owns would leak.
  std::destroy_at(&payload_of(*this));
}
OpKind& OpKind::operator=(const OpKind& other) {
  payload_of(*this) = payload_of(other);
  return *this;
}

OpKind::OpKind(OpKind&& other) noexcept {
  std::construct_at(reinterpret_cast<Payload*>(storage_), take(payload_of(other)));
}

OpKind& OpKind::operator=(OpKind&& other) noexcept {
  if (this != &other) {
    payload_of(*this) = take(payload_of(other));
  }
  return *this;
}

// Holds because the variant lists its alternatives in KindTag order: a Softmax payload has index
// 9, as KindTag::Softmax does.
OpKind::Tag OpKind::tag() const noexcept { return static_cast<Tag>(payload_of(*this).index()); }

bool operator==(const OpKind& left, const OpKind& right) {
  return OpKind::payload_of(left) == OpKind::payload_of(right);
}

// An emptied box leaves `source` a Gelu kind, so that no later copy,
// comparison or rendering of it reaches into the box.
OpKind::Payload OpKind::take(Payload& source) noexcept {
  return std::visit(
      [&source](auto& payload) -> Payload {
        using Held = std::remove_cvref_t<decltype(payload)>;
        if constexpr (is_indirect<Held>) {
          // Moved out before the emplace, which destroys the alternative that `payload` refers to;
          // after it only `moved` may be used.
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
