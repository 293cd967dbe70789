#pragma once

// OpKind: what an operation computes, with the options of its kind.
//
// A kind is built by its constructor, which stores the options unexamined;
// the options are checked only when the kind's shape rule runs.
//
// The kinds are listed once, in KindTag (kind_declaration.hpp), and each is
// declared beside its rule as Kind<tag>: its payload, name, operands and
// cost. Kinds below is made from those declarations, in tag order, and
// checked here: a declaration that misses anything fails to compile with a
// message that says what. OpKind holds one payload of Kinds.
// Adding a kind is therefore its rule file (payload, declaration, rules),
// its KindTag enumerator, the include of its rule file here, and its front
// door (front_doors.hpp).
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
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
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
#include "graph/op/flip.hpp"
#include "graph/op/gather.hpp"
#include "graph/op/gather_elements.hpp"
#include "graph/op/gemm_shape.hpp"
#include "graph/op/index_add.hpp"
#include "graph/op/iota.hpp"
#include "graph/op/kind_declaration.hpp"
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

// The Repeat kind's declaration. Its payload, graph::Repeat, is defined with
// the records (a body holds operations) and always boxed; its cost is that
// of its body, which the summary walks once per iteration, so the repeat
// itself costs nothing.
template <>
struct Kind<KindTag::Repeat> {
  using Payload = Repeat;
  static constexpr std::string_view name = "Repeat";
  static constexpr Operands operands = Operands::any();
  static constexpr bool boxed = true;
  static constexpr Cost cost(const Repeat& /*payload*/, const CostQuery& /*query*/) noexcept {
    return {};
  }
};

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

namespace declared {

// Whether the kind `Tag` has a declaration.
template <KindTag Tag>
concept kind_declared = requires { typename Kind<Tag>::Payload; };

// What stands in Kinds for a tag without a declaration, so that the check
// below, and not a page of template errors, reports it.
template <KindTag Tag>
struct UndeclaredKind {
  friend bool operator==(UndeclaredKind, UndeclaredKind) = default;
};

template <KindTag Tag>
struct PayloadOf {
  using type = UndeclaredKind<Tag>;
};
template <KindTag Tag>
  requires kind_declared<Tag>
struct PayloadOf<Tag> {
  using type = typename Kind<Tag>::Payload;
};

inline constexpr std::size_t kind_count = static_cast<std::size_t>(last_kind) + 1;

template <std::size_t... Tags>
auto kinds_of(std::index_sequence<Tags...> /*tags*/)
    -> KindList<typename PayloadOf<static_cast<KindTag>(Tags)>::type...>;

}  // namespace declared

// The kinds' payload types, in tag order: a kind's tag is its payload's
// position.
using Kinds = decltype(declared::kinds_of(std::make_index_sequence<declared::kind_count>{}));

// The tag of the kind whose payload is P.
template <class P>
inline constexpr KindTag tag_of = static_cast<KindTag>(Kinds::index_of<P>);

// The declaration of the kind whose payload is P.
template <class P>
using KindOf = Kind<tag_of<P>>;

// The kind's name, as listings and messages write it ("Gemm",
// "FlashAttention"): its declaration's, or else its payload's.
template <class P>
consteval std::string_view declared_name() {
  if constexpr (requires { KindOf<P>::name; }) {
    return KindOf<P>::name;
  } else if constexpr (requires { P::name; }) {
    return P::name;
  } else {
    return {};
  }
}
template <class P>
inline constexpr std::string_view kind_name = declared_name<P>();

// Whether a payload of type P is kept in an Indirect box, which building
// the kind allocates: one its declaration boxes (a repeat's body, which
// holds operations), or one too large to keep beside the tag (the per-axis
// lists of a convolution, transposed or not, and of a pool). Every other
// payload fits beside the tag, so that every operation record stays 68
// bytes (records/operation.hpp).
template <class P>
consteval bool declared_boxed() {
  if constexpr (requires { KindOf<P>::boxed; }) {
    return KindOf<P>::boxed;
  } else {
    return sizeof(P) > 32 || alignof(P) > 4;
  }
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

// The kinds' names, in tag order.
template <class... Payloads>
consteval std::array<std::string_view, sizeof...(Payloads)> names_of(
    KindList<Payloads...> /*kinds*/) {
  return {kind_name<Payloads>...};
}
inline constexpr std::array<std::string_view, Kinds::size> kind_names = names_of(Kinds{});

// How many operands each kind's text line names, in tag order (none for a
// kind without a declaration, which the checks below report).
template <class P>
consteval Operands declared_operands() {
  if constexpr (requires { KindOf<P>::operands; }) {
    return KindOf<P>::operands;
  } else {
    return {};
  }
}
template <class... Payloads>
consteval std::array<Operands, sizeof...(Payloads)> operands_of(KindList<Payloads...> /*kinds*/) {
  return {declared_operands<Payloads>()...};
}
inline constexpr std::array<Operands, Kinds::size> kind_operands = operands_of(Kinds{});

namespace declared {

// What a kind's declaration must give, each checked on its own below so that
// a kind missing one is told which.
template <class P>
concept has_shape_rule = requires(const P& payload, InputShapes inputs, TensorShape& output) {
  { shape_rule_into(payload, inputs, output) } -> std::same_as<Result<void>>;
} || requires(const P& payload, InputShapes inputs, std::span<TensorShape> outputs) {
  { shape_rule_into(payload, inputs, outputs) } -> std::same_as<Result<void>>;
};
template <class P>
concept has_type_rule = requires(const P& payload, InputTypes types) {
  { type_rule(payload, types) } -> std::same_as<Result<ElementType>>;
} || requires(const P& payload, InputTypes types, std::span<ElementType> outputs) {
  { type_rule_into(payload, types, outputs) } -> std::same_as<Result<void>>;
};
template <class D>
concept has_operands = requires {
  { D::operands } -> std::convertible_to<Operands>;
};
template <class D, class P>
concept has_cost = requires(const P& payload, const CostQuery& query) {
  { D::cost(payload, query) } -> std::same_as<Cost>;
};
template <class D, class P>
concept has_lists = requires(const P& payload) { D::lists(payload); };

// Checks the declaration of the kind `Tag`; each failure is one line that
// says what the declaration misses.
template <KindTag Tag>
consteval bool check_declaration() {
  static_assert(kind_declared<Tag>,
                "a KindTag has no Kind<tag> declaration: declare it beside the kind's rule and "
                "include that rule's header in op/op_kind.hpp");
  if constexpr (kind_declared<Tag>) {
    using Declaration = Kind<Tag>;
    using P = typename Declaration::Payload;
    static_assert(!kind_name<P>.empty(),
                  "a kind has no name: give its payload or its Kind<tag> a static constexpr "
                  "std::string_view name");
    static_assert(has_operands<Declaration>,
                  "a kind's declaration has no operand count: static constexpr Operands operands");
    static_assert(has_cost<Declaration, P>,
                  "a kind's declaration has no cost: static Cost cost(const Payload&, const "
                  "CostQuery&)");
    static_assert(has_shape_rule<P>,
                  "a kind has no shape rule: shape_rule_into(const Payload&, InputShapes, "
                  "TensorShape&) beside its declaration");
    static_assert(has_type_rule<P>,
                  "a kind has no type rule: type_rule(const Payload&, InputTypes) beside its "
                  "declaration");
    if constexpr (!declared_boxed<P>()) {
      static_assert(std::is_trivially_copyable_v<P> || has_lists<Declaration, P>,
                    "a kind's payload owns memory and its declaration lists none: static auto "
                    "lists(const Payload&) returning std::tie of its SmallVector members");
    }
  }
  return true;
}

template <std::size_t... Tags>
consteval bool check_declarations(std::index_sequence<Tags...> /*tags*/) {
  static_assert(!kind_declared<static_cast<KindTag>(kind_count)>,
                "a kind is declared past last_kind: move last_kind in op/kind_declaration.hpp");
  return (check_declaration<static_cast<KindTag>(Tags)>() && ...);
}

}  // namespace declared

static_assert(declared::check_declarations(std::make_index_sequence<declared::kind_count>{}));

class OpKind {
  template <class T>
  static constexpr std::uint8_t position = static_cast<std::uint8_t>(Kinds::index_of<T>);

 public:
  // Whether a payload of type T is kept in an Indirect box (declared_boxed).
  template <class T>
  static constexpr bool boxed = declared_boxed<T>();

  // The kinds, in their fixed order (kind_declaration.hpp).
  using Tag = KindTag;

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

// The kind's name as written in listings and messages, such as "Gemm" or
// "FlashAttention".
[[nodiscard]] std::string_view name(OpKind::Tag tag) noexcept;

}  // namespace graph::op
