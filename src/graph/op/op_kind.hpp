#pragma once

// OpKind: what an operation computes, with the options of its kind.
//
// A kind is built by its constructor, which stores the options unexamined;
// the options are checked only when the kind's shape rule runs.
//
// The kinds are listed once, in OpKind: a Tag, a payload type in the
// variant and a name, each at the same position. Everything else about a
// kind lives beside its shape rule and is found through its payload type:
// `shape_rule_into(payload, inputs, output)` runs the rule and
// `write_options(out, payload)` renders the options (record_text.hpp).
// Adding a kind is therefore its rule file, its entry here and its front
// door (front_doors.hpp).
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

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "graph/op/add_shape.hpp"
#include "graph/op/arity.hpp"
#include "graph/op/attention_shape.hpp"
#include "graph/op/binary.hpp"
#include "graph/op/concat.hpp"
#include "graph/op/expand.hpp"
#include "graph/op/gather.hpp"
#include "graph/op/gemm_shape.hpp"
#include "graph/op/layer_norm.hpp"
#include "graph/op/permute.hpp"
#include "graph/op/reduce.hpp"
#include "graph/op/rms_norm.hpp"
#include "graph/op/slice.hpp"
#include "graph/op/softmax.hpp"
#include "graph/op/unary_op.hpp"
#include "graph/op/unary_shape.hpp"
#include "graph/op/view_shape.hpp"
#include "graph/support/indirect.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/options.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph {
// Defined with the records, above the kinds: a repeat's body holds
// operations, and each operation holds its kind.
struct Repeat;
}  // namespace graph

namespace graph::op {

// The payload of the Gelu kind, which has no options.
struct Gelu {
  friend bool operator==(Gelu, Gelu) = default;
};

// Whether T is an Indirect box.
template <class T>
inline constexpr bool is_indirect = false;
template <class T>
inline constexpr bool is_indirect<Indirect<T>> = true;

class OpKind {
 public:
  // Whether a payload of type T is kept in an Indirect box, which building
  // the kind allocates.
  template <class T>
  static constexpr bool boxed = std::is_same_v<T, Repeat> || std::is_same_v<T, Reduce>;

  // The kinds, in their fixed order: the positions of Payload's types.
  enum class Tag : std::uint8_t {
    Gemm,
    Gelu,
    Add,
    View,
    FlashAttention,
    Repeat,
    Permute,
    Binary,
    Unary,
    Softmax,
    LayerNorm,
    RmsNorm,
    Reduce,
    Slice,
    Concat,
    Gather,
    Expand,
  };

  // A kind carrying `payload`, for any payload type the variant lists,
  // boxed or not. The named constructors below are this for the first six
  // kinds.
  //
  //   graph::op::OpKind::of(graph::op::Softmax{.axis = 2});
  template <class T>
  [[nodiscard]] static OpKind of(T&& payload) noexcept(
      !boxed<std::remove_cvref_t<T>> &&
      std::is_nothrow_constructible_v<std::remove_cvref_t<T>, T&&>) {
    using Stored = std::remove_cvref_t<T>;
    if constexpr (boxed<Stored>) {
      return OpKind(std::in_place_type<Indirect<Stored>>, std::forward<T>(payload));
    } else {
      return OpKind(std::in_place_type<Stored>, std::forward<T>(payload));
    }
  }

  // Inline: each is a few stores, and every append builds one.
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
  // ViewOptions, AttentionOptions, Repeat, op::Permute, ...), otherwise
  // null. A boxed payload is read through its box.
  template <class T>
  [[nodiscard]] const T* get_if() const noexcept {
    if constexpr (boxed<T>) {
      const auto* box = std::get_if<Indirect<T>>(&payload_);
      return box != nullptr ? box->get() : nullptr;
    } else {
      return std::get_if<T>(&payload_);
    }
  }

  // Calls `visitor` with the payload (for a boxed payload, what the box
  // holds) and returns what it returns.
  template <class Visitor>
  decltype(auto) visit(Visitor&& visitor) const {
    return std::visit(
        [&](const auto& payload) -> decltype(auto) {
          if constexpr (is_indirect<std::remove_cvref_t<decltype(payload)>>) {
            return std::forward<Visitor>(visitor)(*payload);
          } else {
            return std::forward<Visitor>(visitor)(payload);
          }
        },
        payload_);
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
  // One type per Tag, in Tag order; a kind's name is at the same position
  // in kind_names. A payload larger than a shape (a repeat's body, a
  // reduction's axes with its flags) is boxed, so that every operation
  // record stays 80 bytes; get_if and visit hide the box.
  using Payload = std::variant<GemmOptions, Gelu, AddOptions, ViewOptions, AttentionOptions,
                               Indirect<Repeat>, Permute, Binary, Unary, Softmax, LayerNorm,
                               RmsNorm, Indirect<Reduce>, Slice, Concat, Gather, Expand>;

  friend std::string_view name(Tag tag) noexcept;
  static constexpr std::array<std::string_view, std::variant_size_v<Payload>> kind_names{
      "Gemm",    "Gelu",   "Add",    "View",    "FlashAttention", "Repeat",
      "Permute", "Binary", "Unary",  "Softmax", "LayerNorm",      "RmsNorm",
      "Reduce",  "Slice",  "Concat", "Gather",  "Expand"};

  // Builds the payload in place, so that a kind and its options are not
  // moved once more on their way in.
  template <class T, class... Args>
  explicit OpKind(std::in_place_type_t<T> form,
                  Args&&... args) noexcept(std::is_nothrow_constructible_v<T, Args&&...>)
      : payload_(form, std::forward<Args>(args)...) {}

  Payload payload_;
};

// The shape rule of each kind, chosen by the kind's payload: the one place
// that says which rule a kind runs. OpKind::result_shape_into picks the
// overload at run time; a caller that has just built a kind, and so knows
// its payload type, calls the overload directly. Each writes the one result
// shape over `output`, which must not be an input or the payload's own
// shape.
[[nodiscard, gnu::always_inline]] inline Result<void> shape_rule_into(const GemmOptions& options,
                                                                      InputShapes inputs,
                                                                      TensorShape& output) {
  return gemm_shape_into(inputs, options, output);
}
[[nodiscard, gnu::always_inline]] inline Result<void> shape_rule_into(const Gelu& /*options*/,
                                                                      InputShapes inputs,
                                                                      TensorShape& output) {
  return unary_shape_into(inputs, output);
}
[[nodiscard, gnu::always_inline]] inline Result<void> shape_rule_into(const AddOptions& options,
                                                                      InputShapes inputs,
                                                                      TensorShape& output) {
  return add_shape_into(inputs, options, output);
}
[[nodiscard, gnu::always_inline]] inline Result<void> shape_rule_into(const ViewOptions& options,
                                                                      InputShapes inputs,
                                                                      TensorShape& output) {
  return view_shape_into(inputs, options, output);
}
[[nodiscard, gnu::always_inline]] inline Result<void> shape_rule_into(
    const AttentionOptions& options, InputShapes inputs, TensorShape& output) {
  return attention_shape_into(inputs, options, output);
}
// Always InvalidShape("repeat result shapes are defined by carried values"):
// a repeat's result shapes come from its carried values.
[[nodiscard]] Result<void> shape_rule_into(const Repeat& options, InputShapes inputs,
                                           TensorShape& output);

// The kind's name as written in listings and messages, such as "Gemm" or
// "FlashAttention".
[[nodiscard]] std::string_view name(OpKind::Tag tag) noexcept;

}  // namespace graph::op
