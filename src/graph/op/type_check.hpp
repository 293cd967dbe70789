#pragma once

// The element-type checks that the kinds' type rules share.
//
// A kind's type rule runs after its shape rule has accepted the inputs, so
// it sees exactly the inputs the shape rule checked, and returns the result's
// element type or InvalidType. Types are never promoted implicitly: operands
// that must agree must be of one type, and a cast says otherwise. Messages
// name the kind first, then what is wrong:
//
//   "Gemm operands must have one element type, not f32 and bf16"
//   "Gelu input must be float, not i32"
//
// Example (the rule of an element-wise function of two numeric operands):
//
//   Result<ElementType> type_rule(const Binary&, InputTypes types) {
//     return one_type("Binary", types, 2, TypeClass::Numeric);
//   }
//
// The front doors run a type rule only on inputs that the shape rule has
// accepted; the rules still check that the inputs they read exist (else
// InvalidShape("wrong input arity")), for the public append_operation,
// which takes result shapes on trust.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>

#include "graph/vocabulary/element_type.hpp"
#include "graph/vocabulary/graph_error.hpp"

namespace graph::detail {

// For each byte an ElementType can hold, the classes it belongs to, bit
// TypeClass c set for class c (the classes in TypeClass order, below); 0
// for a byte outside the enumeration.
inline constexpr std::array<std::uint8_t, 256> type_classes = [] {
  std::array<std::uint8_t, 256> classes{};
  for (const ElementTypeTraits& row : element_types) {
    const bool member[] = {true,           row.is_float || row.is_integer,
                           row.is_signed,  row.is_float,
                           row.is_integer, row.type == ElementType::Bool};
    std::uint8_t bits = 0;
    for (unsigned c = 0; c < std::size(member); ++c) {
      bits = static_cast<std::uint8_t>(bits | (member[c] ? 1U << c : 0U));
    }
    classes[static_cast<std::uint8_t>(row.type)] = bits;
  }
  return classes;
}();

}  // namespace graph::detail

namespace graph::op {

// The element types of an operation's inputs, one per input in input order.
using InputTypes = std::span<const ElementType>;

// The classes of types a kind accepts. Numeric is every float and integer
// type (not bool); SignedNumeric the floats and the signed integers.
enum class TypeClass : std::uint8_t { Any, Numeric, SignedNumeric, Float, Integer, Bool };

// Whether `type` is one of `kinds`' types. The classes of every byte a type
// can hold are in a table, so that the check is a load and a test, with no
// range check: every append runs it.
[[nodiscard]] constexpr bool belongs(ElementType type, TypeClass kinds) noexcept {
  const auto row = static_cast<unsigned>(kinds);
  return row < 8 &&
         ((graph::detail::type_classes[static_cast<std::uint8_t>(type)] >> row) & 1U) != 0;
}

// The class's name in messages: "numeric", "float", "integer", ...
[[nodiscard]] std::string_view class_name(TypeClass kinds) noexcept;

// InvalidType("<kind> <what> must be <class>, not <type>").
[[nodiscard]] std::unexpected<GraphError> wrong_class(std::string_view kind, std::string_view what,
                                                      TypeClass kinds, ElementType type);

// InvalidType("<kind> <what> must have one element type, not <a> and <b>").
[[nodiscard]] std::unexpected<GraphError> mismatch(std::string_view kind, std::string_view what,
                                                   ElementType first, ElementType other);

// The refusals of one_type, input_type and of_class, out of line and off
// the accepted path.
[[nodiscard, gnu::cold]] Result<ElementType> one_type_refusal(std::string_view kind,
                                                              InputTypes types, std::size_t count,
                                                              TypeClass kinds);
[[nodiscard, gnu::cold]] Result<ElementType> missing_input();

// The one type of the first `count` inputs when they are all equal and of
// class `kinds`; otherwise the first disagreement with types[0] in input
// order, then the class. Messages call the inputs "operands", or "input"
// when there is one. Fewer than `count` inputs (or none, for a count of 0,
// which means every input) are refused as a wrong arity. Inline, since
// every append runs a type rule: the accepted path is a few compares.
[[nodiscard]] inline Result<ElementType> one_type(std::string_view kind, InputTypes types,
                                                  std::size_t count, TypeClass kinds) {
  const std::size_t checked = count == 0 ? types.size() : count;
  if (!types.empty() && types.size() >= checked) {
    const ElementType first = types[0];
    bool same = true;
    for (std::size_t i = 1; i < checked; ++i) {
      same &= types[i] == first;
    }
    if (same && belongs(first, kinds)) {
      return first;
    }
  }
  return one_type_refusal(kind, types, count, kinds);
}

// The type of input `index`, or InvalidShape("wrong input arity") when
// there is no such input.
[[nodiscard]] inline Result<ElementType> input_type(InputTypes types, std::size_t index) {
  if (index < types.size()) {
    return types[index];
  }
  return missing_input();
}

// `type` when it is of class `kinds`, otherwise the refusal naming `what`
// ("input", "indices", "condition", ...).
[[nodiscard]] inline Result<ElementType> of_class(std::string_view kind, std::string_view what,
                                                  ElementType type, TypeClass kinds) {
  if (belongs(type, kinds)) {
    return type;
  }
  return wrong_class(kind, what, kinds, type);
}

}  // namespace graph::op
