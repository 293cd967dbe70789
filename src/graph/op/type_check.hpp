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

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "graph/vocabulary/element_type.hpp"
#include "graph/vocabulary/graph_error.hpp"

namespace graph::op {

// The element types of an operation's inputs, one per input in input order.
using InputTypes = std::span<const ElementType>;

// The classes of types a kind accepts. Numeric is every float and integer
// type (not bool); SignedNumeric the floats and the signed integers.
enum class TypeClass : std::uint8_t { Any, Numeric, SignedNumeric, Float, Integer, Bool };

// Whether `type` is one of `kinds`' types.
[[nodiscard]] constexpr bool belongs(ElementType type, TypeClass kinds) noexcept {
  switch (kinds) {
    case TypeClass::Any: return is_known(type);
    case TypeClass::Numeric: return is_float(type) || is_integer(type);
    case TypeClass::SignedNumeric: return is_signed(type);
    case TypeClass::Float: return is_float(type);
    case TypeClass::Integer: return is_integer(type);
    case TypeClass::Bool: return type == ElementType::Bool;
  }
  return false;
}

// The class's name in messages: "numeric", "float", "integer", ...
[[nodiscard]] std::string_view class_name(TypeClass kinds) noexcept;

// InvalidType("<kind> <what> must be <class>, not <type>").
[[nodiscard]] std::unexpected<GraphError> wrong_class(std::string_view kind, std::string_view what,
                                                      TypeClass kinds, ElementType type);

// InvalidType("<kind> <what> must have one element type, not <a> and <b>").
[[nodiscard]] std::unexpected<GraphError> mismatch(std::string_view kind, std::string_view what,
                                                   ElementType first, ElementType other);

// The one type of the first `count` inputs when they are all equal and of
// class `kinds`; otherwise the first disagreement with types[0] in input
// order, then the class. Messages call the inputs "operands", or "input"
// when there is one. Fewer than `count` inputs (or none, for a count of 0,
// which means every input) are refused as a wrong arity.
[[nodiscard]] Result<ElementType> one_type(std::string_view kind, InputTypes types,
                                           std::size_t count, TypeClass kinds);

// The type of input `index`, or InvalidShape("wrong input arity") when
// there is no such input.
[[nodiscard]] Result<ElementType> input_type(InputTypes types, std::size_t index);

// `type` when it is of class `kinds`, otherwise the refusal naming `what`
// ("input", "indices", "condition", ...).
[[nodiscard]] Result<ElementType> of_class(std::string_view kind, std::string_view what,
                                           ElementType type, TypeClass kinds);

}  // namespace graph::op
