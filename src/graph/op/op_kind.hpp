#pragma once

// OpKind: what an operation computes, with the options of its kind.
//
// A kind is built by its constructor, which stores the options unexamined;
// the options are checked only when the kind's shape rule runs.
//
// The kinds are listed once, in `Kinds` below: one payload type per kind, in
// the kinds' fixed order. That list makes the variant an OpKind holds, gives
// each kind its position (its Tag enumerator is defined from it) and its
// name (kind_name<Payload>, declared beside the payload). Everything else
// about a kind lives beside its shape rule and is found through its payload
// type: `shape_rule_into(payload, inputs, output)` runs the shape rule,
// `type_rule(payload, types)` the type rule (after the shape rule has
// accepted) and `write_options(out, payload)` renders the options
// (record_text.hpp).
// Adding a kind is therefore its rule file (payload, name, rule and
// rendering), its entry in Kinds with its Tag enumerator and the include of
// its rule file here, and its front door (front_doors.hpp).
//
// Example:
//
//   auto kind = graph::op::OpKind::view(graph::ViewOptions{{2, 3}});
//   graph::TensorShape six{6};
//   const graph::TensorShape* inputs[] = {&six};
//   kind.result_shapes(inputs);   // one shape: TensorShape([2, 3])
//
// A repeat's body, and the per-axis lists of the windowed kinds
// (Convolution, TransposedConvolution, Pool), are kept behind a pointer so
// that the common kinds stay small; get_if reads them like any other
// payload.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "graph/op/add_shape.hpp"
#include "graph/op/arg_reduce.hpp"
#include "graph/op/arity.hpp"
#include "graph/op/attention_shape.hpp"
#include "graph/op/binary.hpp"
#include "graph/op/cast.hpp"
#include "graph/op/channel_norms.hpp"
#include "graph/op/clamp.hpp"
#include "graph/op/compare.hpp"
#include "graph/op/concat.hpp"
#include "graph/op/constant.hpp"
#include "graph/op/convolution.hpp"
#include "graph/op/cumulative.hpp"
#include "graph/op/expand.hpp"
#include "graph/op/gather.hpp"
#include "graph/op/gather_elements.hpp"
#include "graph/op/gemm_shape.hpp"
#include "graph/op/index_add.hpp"
#include "graph/op/iota.hpp"
#include "graph/op/kind_name.hpp"
#include "graph/op/layer_norm.hpp"
#include "graph/op/logical.hpp"
#include "graph/op/one_hot.hpp"
#include "graph/op/pad.hpp"
#include "graph/op/permute.hpp"
#include "graph/op/pool.hpp"
#include "graph/op/reduce.hpp"
#include "graph/op/resize.hpp"
#include "graph/op/rms_norm.hpp"
#include "graph/op/scatter_add.hpp"
#include "graph/op/several_results.hpp"
#include "graph/op/slice.hpp"
#include "graph/op/softmax.hpp"
#include "graph/op/split.hpp"
#include "graph/op/tile.hpp"
#include "graph/op/top_k.hpp"
#include "graph/op/transposed_convolution.hpp"
#include "graph/op/type_check.hpp"
#include "graph/op/unary_op.hpp"
#include "graph/op/unary_shape.hpp"
#include "graph/op/view_shape.hpp"
#include "graph/op/where.hpp"
#include "graph/support/indirect.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/options.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph {
// Defined with the records, above the kinds: a repeat's body holds
// operations, and each operation holds its kind.
struct Repeat;
}  // namespace graph

namespace graph::detail {

// One slot of a KindList: payload type T at position I.
template <std::size_t I, class T>
struct KindSlot {};

// The position of T, deduced from the one KindSlot base that holds T; with
// T listed twice, or not at all, the deduction fails.
template <class T, std::size_t I>
constexpr std::size_t slot_index(const KindSlot<I, T>* /*slot*/) noexcept {
  return I;
}

template <class Indices, class... Payloads>
struct KindSlots;
template <std::size_t... Indices, class... Payloads>
struct KindSlots<std::index_sequence<Indices...>, Payloads...> : KindSlot<Indices, Payloads>... {};

}  // namespace graph::detail

namespace graph::op {

// The Repeat kind's payload is graph::Repeat; its rule is declared below.
template <>
inline constexpr std::string_view kind_name<Repeat> = "Repeat";

// A list of payload types, one per kind, each listed once.
//
// Positions are found by deducing a base class of one class that holds a
// slot per payload, not by comparing T with every payload: every includer
// computes the position of each kind (its Tag), and a comparison per pair
// of kinds would grow with the square of the kinds' number.
template <class... Payloads>
struct KindList {
  static constexpr std::size_t size = sizeof...(Payloads);

 private:
  using Slots = detail::KindSlots<std::index_sequence_for<Payloads...>, Payloads...>;

  template <class T>
  static constexpr bool listed_once =
      requires(const Slots* slots) { detail::slot_index<T>(slots); };

 public:
  // The position of T in the list, for a type listed once.
  template <class T>
    requires listed_once<T>
  static constexpr std::size_t index_of = detail::slot_index<T>(static_cast<const Slots*>(nullptr));

  // The kinds' names, in list order.
  static constexpr std::array<std::string_view, size> names{kind_name<Payloads>...};

  // std::variant<Store<Payload>...>: what an OpKind holds.
  template <template <class> class Store>
  using Variant = std::variant<Store<Payloads>...>;

  static_assert((listed_once<Payloads> && ...), "each payload type is listed once");
};

// Whether T is an Indirect box.
template <class T>
inline constexpr bool is_indirect = false;
template <class T>
inline constexpr bool is_indirect<Indirect<T>> = true;

// The kinds, in their fixed order: a kind's Tag is its payload's position.
using Kinds =
    KindList<GemmOptions, Gelu, AddOptions, ViewOptions, AttentionOptions, Repeat, Permute, Binary,
             Unary, Softmax, LayerNorm, RmsNorm, Reduce, Slice, Concat, Gather, Expand, Cast,
             Compare, Logical, Where, Constant, Full, Iota, TopK, Split, GatherElements, ScatterAdd,
             IndexAdd, Convolution, TransposedConvolution, Pool, BatchNorm, GroupNorm, Clamp,
             ArgReduce, Cumulative, OneHot, Tile, Pad, Resize>;

class OpKind {
  template <class T>
  static constexpr std::uint8_t position = static_cast<std::uint8_t>(Kinds::index_of<T>);

 public:
  // Whether a payload of type T is kept in an Indirect box, which building
  // the kind allocates: a repeat's body, which holds operations, and the
  // per-axis lists of a convolution (transposed or not) and of a pool.
  // Every other payload fits beside the tag, so that every operation record
  // stays 68 bytes (records/operation.hpp).
  template <class T>
  static constexpr bool boxed = std::is_same_v<T, Repeat> || std::is_same_v<T, Convolution> ||
                                std::is_same_v<T, TransposedConvolution> || std::is_same_v<T, Pool>;

  // The kinds, in their fixed order: each enumerator is its payload type's
  // position in Kinds.
  enum class Tag : std::uint8_t {
    Gemm = position<GemmOptions>,
    Gelu = position<op::Gelu>,
    Add = position<AddOptions>,
    View = position<ViewOptions>,
    FlashAttention = position<AttentionOptions>,
    Repeat = position<graph::Repeat>,
    Permute = position<op::Permute>,
    Binary = position<op::Binary>,
    Unary = position<op::Unary>,
    Softmax = position<op::Softmax>,
    LayerNorm = position<op::LayerNorm>,
    RmsNorm = position<op::RmsNorm>,
    Reduce = position<op::Reduce>,
    Slice = position<op::Slice>,
    Concat = position<op::Concat>,
    Gather = position<op::Gather>,
    Expand = position<op::Expand>,
    Cast = position<op::Cast>,
    Compare = position<op::Compare>,
    Logical = position<op::Logical>,
    Where = position<op::Where>,
    Constant = position<op::Constant>,
    Full = position<op::Full>,
    Iota = position<op::Iota>,
    TopK = position<op::TopK>,
    Split = position<op::Split>,
    GatherElements = position<op::GatherElements>,
    ScatterAdd = position<op::ScatterAdd>,
    IndexAdd = position<op::IndexAdd>,
    Convolution = position<op::Convolution>,
    TransposedConvolution = position<op::TransposedConvolution>,
    Pool = position<op::Pool>,
    BatchNorm = position<op::BatchNorm>,
    GroupNorm = position<op::GroupNorm>,
    Clamp = position<op::Clamp>,
    ArgReduce = position<op::ArgReduce>,
    Cumulative = position<op::Cumulative>,
    OneHot = position<op::OneHot>,
    Tile = position<op::Tile>,
    Pad = position<op::Pad>,
    Resize = position<op::Resize>,  // the last kind: see the static_assert below
  };

  // A kind carrying `payload`, for any payload type Kinds lists, boxed or
  // not. The named constructors below are this for the first six kinds.
  //
  //   graph::op::OpKind::of(graph::op::Softmax{.axis = 2});
  template <class T>
  [[nodiscard]] static OpKind of(T&& payload) noexcept(
      !boxed<std::remove_cvref_t<T>> &&
      std::is_nothrow_constructible_v<std::remove_cvref_t<T>, T&&>) {
    return OpKind(std::in_place_type<Stored<std::remove_cvref_t<T>>>, std::forward<T>(payload));
  }

  // Out of line (op_kind.cpp), as the copies are: building the variant in a
  // caller's translation unit compiles its clean-up over every payload. The
  // front doors build their kinds with `of`, in the library.
  [[nodiscard]] static OpKind gemm(GemmOptions options) noexcept;
  [[nodiscard]] static OpKind gelu() noexcept;
  [[nodiscard]] static OpKind add(AddOptions options) noexcept;
  [[nodiscard]] static OpKind view(ViewOptions options) noexcept;
  [[nodiscard]] static OpKind flash_attention(AttentionOptions options) noexcept;
  [[nodiscard]] static OpKind repeat(Repeat options);

  // Copies copy the payload, a repeat's body included. A move leaves the
  // kind moved from a Gelu kind when its payload was boxed (the box is
  // empty then), and otherwise holding its payload moved from: either way
  // it can still be copied, compared and printed.
  // The copies, moves and destruction are out of line (op_kind.cpp): each
  // dispatches over every payload, which a caller's translation unit should
  // not compile.
  OpKind(const OpKind& other);
  OpKind(OpKind&& other) noexcept;
  OpKind& operator=(const OpKind& other);
  OpKind& operator=(OpKind&& other) noexcept;
  ~OpKind();

  // Out of line (op_kind.cpp): the payload's index is read off the variant,
  // which a caller's translation unit does not instantiate.
  [[nodiscard]] Tag tag() const noexcept;

  // The payload if this kind carries a T (GemmOptions, Gelu, AddOptions,
  // ViewOptions, AttentionOptions, Repeat, op::Permute, ...), otherwise
  // null. A boxed payload is read through its box.
  template <class T>
  [[nodiscard]] const T* get_if() const noexcept {
    if constexpr (boxed<T>) {
      const auto* box = std::get_if<Indirect<T>>(&payload_of(*this));
      return box != nullptr ? box->get() : nullptr;
    } else {
      return std::get_if<T>(&payload_of(*this));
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
        payload_of(*this));
  }

  // How many results the kind makes: a repeat one per carried value, a
  // kind with several results (several_results.hpp: TopK, Split) as many
  // as its payload says, every other kind one.
  [[nodiscard]] std::size_t result_count() const noexcept;

  // The result shapes for these input shapes (one per input, in input
  // order), or the shape rule's refusal: result_count() shapes, in result
  // order. Repeat is always refused, since a repeat's result shapes come
  // from its carried values.
  [[nodiscard]] Result<ShapeList> result_shapes(InputShapes inputs) const;

  // The one result shape of a kind with one result, written over `output`
  // (which must not be an input or the kind's own view shape) by the kind's
  // shape rule; or the rule's refusal. A kind with several results is
  // refused with InvalidShape("TopK has several results"), and Repeat as
  // in result_shapes.
  [[nodiscard]] Result<void> result_shape_into(InputShapes inputs, TensorShape& output) const;

  // The one result's element type of a kind with one result for these
  // input types (one per input, in input order), or the type rule's
  // refusal. The inputs must be ones the kind's shape rule has accepted:
  // the type rule relies on its arity checks. A kind with several results
  // is refused with InvalidType("TopK has several results"), and Repeat
  // as in result_shapes.
  [[nodiscard]] Result<ElementType> result_type(InputTypes types) const;

  // The element types of every result, in result order: result_type's one
  // type, or those of a kind with several results. Repeat is refused as in
  // result_type.
  [[nodiscard]] Result<TypeList> result_types(InputTypes types) const;

  // Out of line (op_kind.cpp), as the copies are.
  friend bool operator==(const OpKind& left, const OpKind& right);

 private:
  // How a payload of type T is stored: in an Indirect box when it is boxed.
  template <class T>
  using Stored = std::conditional_t<boxed<T>, Indirect<T>, T>;

  // One stored payload type per kind, in Tag order.
  using Payload = Kinds::Variant<Stored>;

  // The bytes that hold the payload, a Payload built in them. A variant
  // over every kind is a large class to instantiate, and a member of that
  // type would make every translation unit that includes this header
  // instantiate it; in bytes, only the code that reads or builds a payload
  // does (op_kind.cpp checks that a Payload fits them). No payload may be
  // larger than 32 bytes, or ask for more than 4-byte alignment (a boxed one
  // is its Indirect, two pointers kept so): an operation record keeps its
  // kind beside three inputs and two results inline in 68 bytes.
  static constexpr std::size_t payload_bytes = 36;
  static constexpr std::size_t payload_alignment = 4;

  // The payload of `self` (an OpKind, const or not). A template, so that
  // the variant is instantiated only where a payload is read.
  template <class Self>
  [[nodiscard]] static auto& payload_of(Self& self) noexcept {
    using Held = std::conditional_t<std::is_const_v<Self>, const Payload, Payload>;
    return *std::launder(reinterpret_cast<Held*>(self.storage_));
  }

  // Builds the payload in place, so that a kind and its options are not
  // moved once more on their way in.
  template <class T, class... Args>
  explicit OpKind(std::in_place_type_t<T> form,
                  Args&&... args) noexcept(std::is_nothrow_constructible_v<T, Args&&...>) {
    std::construct_at(reinterpret_cast<Payload*>(storage_), form, std::forward<Args>(args)...);
  }

  // `source`'s payload, moved out in one dispatch on its alternative; an
  // emptied box leaves `source` a Gelu kind.
  static Payload take(Payload& source) noexcept;

  alignas(payload_alignment) std::byte storage_[payload_bytes];
};

static_assert(static_cast<std::size_t>(OpKind::Tag::Resize) + 1 == Kinds::size,
              "every kind in Kinds has a Tag enumerator");

// An operation record keeps its kind beside three inputs and two results
// inline in 68 bytes (records/operation.hpp).
static_assert(sizeof(OpKind) == 36 && alignof(OpKind) == 4, "a kind is its payload's bytes");

// Whether a kind with a payload of type T is built without a throw once
// its payload exists: an unboxed payload moved into the kind, or a box
// built beforehand moved along with the kind.
template <class T>
consteval bool kind_builds_without_throwing() {
  if constexpr (OpKind::boxed<T>) {
    return std::is_nothrow_move_constructible_v<Indirect<T>>;
  } else {
    return noexcept(OpKind::of(std::declval<T>()));
  }
}

template <class... Payloads>
consteval bool kinds_build_without_throwing(KindList<Payloads...> /*kinds*/) {
  return (kind_builds_without_throwing<Payloads>() && ...);
}

// The shape rule of Repeat: always InvalidShape("repeat result shapes are
// defined by carried values"), since a repeat's result shapes come from its
// carried values. The rule of every other kind is declared beside its
// payload; OpKind::result_shape_into picks the overload at run time, and a
// caller that has just built a kind, and so knows its payload type, calls
// the overload directly.
[[nodiscard]] Result<void> shape_rule_into(const Repeat& options, InputShapes inputs,
                                           TensorShape& output);

// How many results a repeat makes: one per carried value.
[[nodiscard]] std::size_t repeat_result_count(const Repeat& options) noexcept;

// The type rule of Repeat: always InvalidType("repeat result types are
// defined by carried values"), as its shape rule.
[[nodiscard]] Result<ElementType> type_rule(const Repeat& options, InputTypes types);

// The kind's name as written in listings and messages, such as "Gemm" or
// "FlashAttention".
[[nodiscard]] std::string_view name(OpKind::Tag tag) noexcept;

}  // namespace graph::op
