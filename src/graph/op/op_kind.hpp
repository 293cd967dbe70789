#pragma once

// OpKind: what an operation computes, with the options of its kind.
//
// Six kinds: Gemm, Gelu, Add, View, FlashAttention and Repeat. A kind is
// built by its constructor, which stores the options unexamined; the options
// are checked only when result_shape_into (or result_shapes, which calls it)
// runs the kind's shape rule. That is the one place that dispatches on the
// kind.
//
// Example:
//
//   auto kind = graph::op::OpKind::view(graph::ViewOptions{{2, 3}});
//   graph::TensorShape six{6};
//   const graph::TensorShape* inputs[] = {&six};
//   kind.result_shapes(inputs);   // one shape: TensorShape([2, 3])
//
// A repeat's body is kept behind a pointer so that the common kinds stay
// small; get_if<Repeat>() reads it like any other payload.

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <variant>

#include "graph/graph_error.hpp"
#include "graph/indirect.hpp"
#include "graph/op/add_shape.hpp"
#include "graph/op/arity.hpp"
#include "graph/op/attention_shape.hpp"
#include "graph/op/gemm_shape.hpp"
#include "graph/op/unary_shape.hpp"
#include "graph/op/view_shape.hpp"
#include "graph/options.hpp"
#include "graph/repeat.hpp"
#include "graph/tensor_shape.hpp"

namespace graph::op {

// The payload of the Gelu kind, which has no options.
struct Gelu {
  friend bool operator==(Gelu, Gelu) = default;
};

class OpKind {
 public:
  // The six kinds, in their fixed order.
  enum class Tag : std::uint8_t { Gemm, Gelu, Add, View, FlashAttention, Repeat };

  // Inline, so that where a kind is built and used at once the compiler
  // knows which one it is and dispatches on it for free.
  [[nodiscard]] static OpKind gemm(GemmOptions options) noexcept {
    return OpKind(std::in_place_type<GemmOptions>, options);
  }
  [[nodiscard]] static OpKind gelu() noexcept { return OpKind(std::in_place_type<Gelu>); }
  [[nodiscard]] static OpKind add(AddOptions options) noexcept {
    return OpKind(std::in_place_type<AddOptions>, options);
  }
  [[nodiscard]] static OpKind view(ViewOptions options) noexcept {
    return OpKind(std::in_place_type<ViewOptions>, std::move(options));
  }
  [[nodiscard]] static OpKind flash_attention(AttentionOptions options) noexcept {
    return OpKind(std::in_place_type<AttentionOptions>, options);
  }
  [[nodiscard]] static OpKind repeat(Repeat options);

  [[nodiscard]] Tag tag() const noexcept { return static_cast<Tag>(payload_.index()); }

  // The payload if this kind carries a T (GemmOptions, Gelu, AddOptions,
  // ViewOptions, AttentionOptions or Repeat), otherwise null.
  template <class T>
  [[nodiscard]] const T* get_if() const noexcept {
    if constexpr (std::is_same_v<T, Repeat>) {
      const auto* boxed = std::get_if<Indirect<Repeat>>(&payload_);
      return boxed != nullptr ? &**boxed : nullptr;
    } else {
      return std::get_if<T>(&payload_);
    }
  }

  // The result shapes for these input shapes (one per input, in input
  // order), or the shape rule's refusal. Every kind but Repeat yields exactly
  // one shape; Repeat is always refused, since a repeat's result shapes come
  // from its carried values.
  [[nodiscard]] Result<ShapeList> result_shapes(InputShapes inputs) const;

  // The one result shape of every kind but Repeat, written over `output`
  // (which must not be an input or the kind's own view shape) by the kind's
  // shape rule; or the rule's refusal. result_shapes is this, collected
  // into a list.
  [[nodiscard]] Result<void> result_shape_into(InputShapes inputs, TensorShape& output) const;

  friend bool operator==(const OpKind&, const OpKind&) = default;

 private:
  using Payload =
      std::variant<GemmOptions, Gelu, AddOptions, ViewOptions, AttentionOptions, Indirect<Repeat>>;

  // Builds the payload in place, so that a kind and its options are not
  // moved once more on their way in.
  template <class T, class... Args>
  explicit OpKind(std::in_place_type_t<T> form,
                  Args&&... args) noexcept(std::is_nothrow_constructible_v<T, Args&&...>)
      : payload_(form, std::forward<Args>(args)...) {}

  // Repeat's refusal: its result shapes come from its carried values.
  [[nodiscard]] static std::unexpected<GraphError> repeat_refusal();

  Payload payload_;
};

[[gnu::always_inline]] inline Result<void> OpKind::result_shape_into(InputShapes inputs,
                                                                     TensorShape& output) const {
  switch (tag()) {
    case Tag::Gemm: return gemm_shape_into(inputs, *std::get_if<GemmOptions>(&payload_), output);
    case Tag::Gelu: return unary_shape_into(inputs, output);
    case Tag::Add: return add_shape_into(inputs, *std::get_if<AddOptions>(&payload_), output);
    case Tag::View: return view_shape_into(inputs, *std::get_if<ViewOptions>(&payload_), output);
    case Tag::FlashAttention:
      return attention_shape_into(inputs, *std::get_if<AttentionOptions>(&payload_), output);
    case Tag::Repeat: return repeat_refusal();
  }
  // Only a kind left valueless by a throwing move gets here, as std::visit
  // would refuse it.
  throw std::bad_variant_access();
}

// The kind's name as written in listings: "Gemm", "Gelu", "Add", "View",
// "FlashAttention" or "Repeat".
[[nodiscard]] std::string_view name(OpKind::Tag tag) noexcept;

}  // namespace graph::op
