#pragma once

// Constant and Full: operations without inputs whose every element is one
// literal, stored in the record.
//
// The literal is kept as the type needs it: a double for a float type, a
// std::int64_t for an integer type or bool (0 or 1). A caller gives any
// number; literal_for turns it into the stored form and refuses a number no
// integer holds (a NaN, an infinity, a fraction) for an integer type or
// bool. The rule then checks that the stored value fits the type:
//
//   - an integer type or bool: the value lies in the type's range (bool: 0
//     or 1);
//   - a float type: a finite value must round to a finite value of the
//     type, so 1e39 does not fit f32 nor 70000 f16, while 65519 rounds to
//     f16's largest value, 65504, and fits. A NaN fits every float type,
//     and so does an infinity, except in f8e4m3fn, which has none.
//
// Example:
//
//   g.constant(1.5, graph::ElementType::F32);             // f32[]
//   g.full({2, 3}, 0, graph::ElementType::I64);          // i64[2, 3]
//   g.constant(300, graph::ElementType::I8);   // InvalidType("Constant value 300 does not fit i8")

#include <array>
#include <bit>
#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "graph/op/arity.hpp"
#include "graph/op/kind_declaration.hpp"
#include "graph/op/type_check.hpp"
#include "graph/support/small_vector.hpp"
#include "graph/vocabulary/element_type.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph::op {

// A stored literal: eight bytes that hold a double or a std::int64_t; the
// type of the kind that holds it says which. Two literals are equal when
// their bits are, so a NaN equals the same NaN, and 0.0 differs from -0.0.
class Literal {
 public:
  constexpr Literal() noexcept = default;

  [[nodiscard]] static constexpr Literal real(double value) noexcept {
    return Literal(std::bit_cast<std::uint64_t>(value));
  }
  [[nodiscard]] static constexpr Literal integer(std::int64_t value) noexcept {
    return Literal(static_cast<std::uint64_t>(value));
  }

  [[nodiscard]] constexpr double as_real() const noexcept { return std::bit_cast<double>(bits_); }
  [[nodiscard]] constexpr std::int64_t as_integer() const noexcept {
    return std::bit_cast<std::int64_t>(bits_);
  }

  friend bool operator==(Literal, Literal) = default;

 private:
  constexpr explicit Literal(std::uint64_t bits) noexcept : bits_(std::bit_cast<Halves>(bits)) {}
  // The 64 bits as two 32-bit halves, so that a payload holding a literal
  // is aligned to 4 bytes like every other kind's, and an operation record
  // packs without padding.
  using Halves = std::array<std::uint32_t, 2>;
  Halves bits_{};
};

// A number as a caller gives it: an integer that fits 64 signed bits, or a
// floating-point number (any other integer is given as the nearest double).
using Number = std::variant<std::int64_t, double>;

template <class T>
  requires std::is_arithmetic_v<T>
[[nodiscard]] constexpr Number number(T value) noexcept {
  if constexpr (std::is_floating_point_v<T>) {
    return static_cast<double>(value);
  } else if constexpr (std::is_signed_v<T>) {
    return static_cast<std::int64_t>(value);
  } else if (static_cast<std::uint64_t>(value) <=
             static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return static_cast<std::int64_t>(value);  // bool and characters included
  } else {
    return static_cast<double>(value);
  }
}

// `value` stored for `type`: as a double for a float type (an integer is
// converted to the nearest double) or an unknown type (which the rule
// refuses); as a std::int64_t for an integer type or bool, when the number
// is an integer of 64 signed bits, else InvalidType("<kind> value <v> does
// not fit <type>"). Whether the value fits the type itself is the rule's
// check.
[[nodiscard]] Result<Literal> literal_for(std::string_view kind, Number value, ElementType type);

// Whether `value`, stored for `type`, fits it, as described above; for a
// type outside ElementType, InvalidType("<kind> type is not a known
// ElementType"), else InvalidType("<kind> value <v> does not fit <type>").
[[nodiscard]] Result<ElementType> literal_type(std::string_view kind, Literal value,
                                               ElementType type);

// Writes `value` as `type` reads it: a double as the shortest text that
// reads back to it (a NaN by its bits, ValueBits(0x7ff8000000000000)), an
// integer in decimal.
void write_literal(std::ostream& out, Literal value, ElementType type);

// The payload of the Constant kind: a rank-0 value of `type` holding
// `value`.
struct Constant {
  static constexpr std::string_view name = "Constant";
  Literal value;
  ElementType type = ElementType::F32;
  friend bool operator==(const Constant&, const Constant&) = default;
};

// The extents of a Full kind's result. Four are kept inline, which leaves
// room beside them for the literal within the size of every kind
// (op_kind.hpp); a longer list is allocated when the payload is built.
using FullExtents = SmallVector<std::uint32_t, 4>;

// The payload of the Full kind: a value of shape `shape` and type `type`
// whose every element is `value`.
struct Full {
  static constexpr std::string_view name = "Full";
  FullExtents shape;
  ElementType type = ElementType::F32;
  Literal value;
  friend bool operator==(const Full&, const Full&) = default;
};

// Constant's shape: no inputs ("wrong input arity" otherwise); the result
// has rank 0.
[[nodiscard]] Result<void> constant_shape_into(InputShapes inputs, const Constant& payload,
                                               TensorShape& output);

// Full's shape: no inputs ("wrong input arity" otherwise); the result is
// payload.shape, whatever its extents (zero included).
[[nodiscard]] Result<void> full_shape_into(InputShapes inputs, const Full& payload,
                                           TensorShape& output);

// The rules that a Constant and a Full kind run, chosen by their payloads.
[[nodiscard]] inline Result<void> shape_rule_into(const Constant& payload, InputShapes inputs,
                                                  TensorShape& output) {
  return constant_shape_into(inputs, payload, output);
}
[[nodiscard]] inline Result<void> shape_rule_into(const Full& payload, InputShapes inputs,
                                                  TensorShape& output) {
  return full_shape_into(inputs, payload, output);
}

// Writes " { value: 1.5, type: f32 }" and
// " { shape: TensorShape([2, 3]), value: 0, type: i64 }", the text that
// follows the kind's name in a listing.
void write_options(std::ostream& out, const Constant& payload);
void write_options(std::ostream& out, const Full& payload);

// Their types: the payload's type, when the value fits it (literal_type).
[[nodiscard]] Result<ElementType> type_rule(const Constant& payload, InputTypes types);
[[nodiscard]] Result<ElementType> type_rule(const Full& payload, InputTypes types);

// The Constant kind's declaration (kind_declaration.hpp).
template <>
struct Kind<KindTag::Constant> {
  using Payload = Constant;
  static constexpr Operands operands = Operands::exactly(0);
  static Cost cost(const Constant& /*payload*/, const CostQuery& query) noexcept {
    return creation_cost(query);
  }
};

// The Full kind's declaration (kind_declaration.hpp).
template <>
struct Kind<KindTag::Full> {
  using Payload = Full;
  static constexpr Operands operands = Operands::exactly(0);
  static auto lists(const Full& payload) noexcept { return std::tie(payload.shape); }
  static Cost cost(const Full& /*payload*/, const CostQuery& query) noexcept {
    return creation_cost(query);
  }
};

}  // namespace graph::op
