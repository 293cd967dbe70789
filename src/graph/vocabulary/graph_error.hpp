#pragma once

// GraphError: why a graph refused a request.
//
// Every failure that a caller can cause while building a graph comes back as
// a GraphError inside a graph::Result; nothing is thrown across the library's
// interface for it. A refused request leaves the graph exactly as it was.
//
// The ten variants are nested aggregates. A GraphError converts from each of
// them, tells which one it holds, and renders as a fixed text:
//
//   graph::GraphError error = graph::GraphError::InvalidShape{"wrong input arity"};
//   error.holds<graph::GraphError::InvalidShape>();       // true
//   error.get_if<graph::GraphError::InvalidShape>()->message;
//   graph::to_string(error);   // InvalidShape("wrong input arity")
//
// Every variant is returned by some builder call: the operation front doors
// return UnknownValue and InvalidShape; host_input and parameter EmptyName;
// output UnknownValue; sequence EmptyName, UnknownValue and SequenceShape;
// repeat EmptyRepeat, UnknownValue, UnknownSequence, ShortSequence,
// YieldArity and YieldShape, and any error its body returns. InvalidType
// comes from the front doors, after every shape check of the kind has
// passed, and from host_input and parameter for a type outside ElementType.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <iosfwd>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "graph/vocabulary/ids.hpp"

namespace graph {

class GraphError {
 public:
  // A graph input or a value sequence was given an empty name.
  struct EmptyName {
    friend bool operator==(const EmptyName&, const EmptyName&) = default;
  };
  // A call named a value that the graph (or the body) does not hold: the
  // first such value, in the call's order.
  struct UnknownValue {
    ValueId value;
    friend bool operator==(const UnknownValue&, const UnknownValue&) = default;
  };
  // A repeat iterates a sequence that the builder does not hold (a body
  // holds none).
  struct UnknownSequence {
    ValueSequenceId sequence;
    friend bool operator==(const UnknownSequence&, const UnknownSequence&) = default;
  };
  // A repeat with a count of 0 or no carried value.
  struct EmptyRepeat {
    friend bool operator==(const EmptyRepeat&, const EmptyRepeat&) = default;
  };
  // A repeat iterates a sequence with fewer entries (`available`) than its
  // count (`required`).
  struct ShortSequence {
    ValueSequenceId sequence;
    std::uint64_t available = 0;
    std::uint32_t required = 0;
    friend bool operator==(const ShortSequence&, const ShortSequence&) = default;
  };
  // A repeat's body yields `actual` values for `expected` carried ones.
  struct YieldArity {
    std::uint64_t expected = 0;
    std::uint64_t actual = 0;
    friend bool operator==(const YieldArity&, const YieldArity&) = default;
  };
  // A shape rule refused the operation's input shapes or options; `message`
  // says which check failed.
  struct InvalidShape {
    std::string message;
    friend bool operator==(const InvalidShape&, const InvalidShape&) = default;
  };
  // A sequence's entry `entry` differs in shape from entry 0.
  struct SequenceShape {
    std::uint64_t entry = 0;
    friend bool operator==(const SequenceShape&, const SequenceShape&) = default;
  };
  // A repeat's yield `index` differs in shape from carried value `index`.
  struct YieldShape {
    std::uint64_t index = 0;
    friend bool operator==(const YieldShape&, const YieldShape&) = default;
  };
  // The operands' element types do not suit the kind (types are never
  // promoted implicitly); the message names the kind and the types.
  struct InvalidType {
    std::string message;
    friend bool operator==(const InvalidType&, const InvalidType&) = default;
  };

  // The variants in their fixed order; variant().index() follows it.
  using Variant = std::variant<EmptyName, UnknownValue, UnknownSequence, EmptyRepeat, ShortSequence,
                               YieldArity, InvalidShape, SequenceShape, YieldShape, InvalidType>;

  // True for exactly the ten variant types.
  template <class V>
  static constexpr bool is_variant = []<class... Vs>(std::type_identity<std::variant<Vs...>>) {
    return (std::is_same_v<V, Vs> || ...);
  }(std::type_identity<Variant>{});

  // Implicit, so that a function returning Result<T> can return a variant
  // directly through std::unexpected.
  template <class V>
    requires is_variant<std::remove_cvref_t<V>>
  GraphError(V&& variant) noexcept(std::is_nothrow_constructible_v<Variant, V&&>)  // NOLINT
      : variant_(std::forward<V>(variant)) {}

  // The copies are out of line (graph_error.cpp): each dispatches over the
  // ten variants, which a caller's translation unit should not compile.
  // The moves and the destruction stay inline: the appends run them, and
  // their calls would cost the accepted appends the registers saved around
  // them.
  GraphError(const GraphError& other);
  GraphError(GraphError&& other) noexcept = default;
  GraphError& operator=(const GraphError& other);
  GraphError& operator=(GraphError&& other) noexcept = default;
  ~GraphError() = default;

  // The held variant, for std::visit or index().
  [[nodiscard]] const Variant& variant() const noexcept { return variant_; }

  template <class V>
  [[nodiscard]] bool holds() const noexcept {
    return std::holds_alternative<V>(variant_);
  }

  // The held variant if it is a V, otherwise null.
  template <class V>
  [[nodiscard]] const V* get_if() const noexcept {
    return std::get_if<V>(&variant_);
  }

  friend bool operator==(const GraphError&, const GraphError&) = default;

 private:
  Variant variant_;
};

// The outcome of a fallible graph operation: the result, or why it was
// refused.
template <class T>
using Result = std::expected<T, GraphError>;

// Shorthand for returning a shape rule's refusal.
[[nodiscard]] inline std::unexpected<GraphError> invalid_shape(std::string message) {
  return std::unexpected<GraphError>(GraphError::InvalidShape{std::move(message)});
}

namespace detail {

// shape_refusal of an owned message.
[[nodiscard]] inline Result<void> shape_refusal(std::string&& message) {
  return Result<void>(std::unexpect, GraphError::InvalidShape{std::move(message)});
}

// shape_refusal of a copy of `message`. Out of line, so that a rule inlined
// into the append keeps only a call on its refusal paths, not the building
// of a string.
[[nodiscard]] Result<void> shape_refusal_copy(std::string_view message);

}  // namespace detail

// A shape rule's refusal, InvalidShape(message), built where the rule
// returns it: as the rule's own Result<void>, so that the error is not moved
// through a std::unexpected on its way out. The length of a fixed message is
// known where it is written.
//
//   return shape_refusal("view must preserve element count");
template <std::size_t Length>
[[nodiscard]] Result<void> shape_refusal(const char (&message)[Length]) {
  return detail::shape_refusal_copy(std::string_view(message, Length - 1));
}

// A type rule's refusal, InvalidType(message).
[[nodiscard]] inline std::unexpected<GraphError> invalid_type(std::string message) {
  return std::unexpected<GraphError>(GraphError::InvalidType{std::move(message)});
}

// A failed `outcome`'s error, moved once into a Result of another type, so
// that a refusal passes up the pipeline without an extra move at each step.
//
//   if (auto found = look_up(...); !found) {
//     return pass_error<ValueId>(std::move(found));
//   }
template <class T, class U>
[[nodiscard]] Result<T> pass_error(Result<U>&& outcome) {
  return Result<T>(std::unexpect, std::move(outcome).error());
}

// Renders as, for example, EmptyName, UnknownValue(ValueId(5)),
// ShortSequence { sequence: ValueSequenceId(1), available: 2, required: 3 } or
// InvalidShape("wrong input arity") or InvalidType("..."); the message is a
// quoted literal, escaped
// as write_quoted describes.
std::ostream& operator<<(std::ostream& out, const GraphError& error);
std::string to_string(const GraphError& error);

}  // namespace graph
