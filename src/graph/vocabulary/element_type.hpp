#pragma once

// ElementType: what each element of a tensor value holds.
//
// Every value of a graph has exactly one element type, fixed when the value
// is created. Types never change implicitly: operands that must agree must
// have the same type. The renderings are the short names a code generator
// and its users know:
//
//   graph::ElementType type = graph::ElementType::BF16;
//   graph::name(type);          // "bf16"
//   graph::bits(type);          // 16
//   graph::is_float(type);      // true
//   graph::element_type_named("i64");   // ElementType::I64
//
// The floats are IEEE binary64, binary32 and binary16, bfloat16, and the two
// 8-bit formats of accelerators (e4m3 without infinities, e5m2). Bool holds
// one byte per element.

#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace graph {

enum class ElementType : std::uint8_t {
  F64,
  F32,
  F16,
  BF16,
  F8E4M3FN,
  F8E5M2,
  I64,
  I32,
  I16,
  I8,
  U64,
  U32,
  U16,
  U8,
  Bool,
};

namespace detail {

// One row per ElementType, in its order.
struct ElementTypeTraits {
  ElementType type;
  std::string_view name;
  std::uint8_t bits;
  bool is_float;
  bool is_integer;
  bool is_signed;
};

inline constexpr std::array<ElementTypeTraits, 15> element_types{{
    {ElementType::F64, "f64", 64, true, false, true},
    {ElementType::F32, "f32", 32, true, false, true},
    {ElementType::F16, "f16", 16, true, false, true},
    {ElementType::BF16, "bf16", 16, true, false, true},
    {ElementType::F8E4M3FN, "f8e4m3fn", 8, true, false, true},
    {ElementType::F8E5M2, "f8e5m2", 8, true, false, true},
    {ElementType::I64, "i64", 64, false, true, true},
    {ElementType::I32, "i32", 32, false, true, true},
    {ElementType::I16, "i16", 16, false, true, true},
    {ElementType::I8, "i8", 8, false, true, true},
    {ElementType::U64, "u64", 64, false, true, false},
    {ElementType::U32, "u32", 32, false, true, false},
    {ElementType::U16, "u16", 16, false, true, false},
    {ElementType::U8, "u8", 8, false, true, false},
    {ElementType::Bool, "bool", 8, false, false, false},
}};

[[nodiscard]] constexpr bool rows_follow_the_enumeration() {
  for (std::size_t i = 0; i < element_types.size(); ++i) {
    if (static_cast<std::size_t>(element_types[i].type) != i) {
      return false;
    }
  }
  return static_cast<std::size_t>(ElementType::Bool) + 1 == element_types.size();
}
static_assert(rows_follow_the_enumeration(), "element_types must list every type in order");

// The row of `type`; null for a value outside the enumeration.
[[nodiscard]] constexpr const ElementTypeTraits* traits_of(ElementType type) noexcept {
  const auto index = static_cast<std::size_t>(type);
  return index < element_types.size() ? &element_types[index] : nullptr;
}

}  // namespace detail

// Whether `type` is one of the enumeration's values (a cast integer may not
// be).
[[nodiscard]] constexpr bool is_known(ElementType type) noexcept {
  return detail::traits_of(type) != nullptr;
}

// The rendering, such as "f32" or "bool"; "unknown" outside the enumeration.
[[nodiscard]] constexpr std::string_view name(ElementType type) noexcept {
  const auto* row = detail::traits_of(type);
  return row != nullptr ? row->name : "unknown";
}

// Bits per element (Bool: 8, one byte per element); 0 outside the
// enumeration.
[[nodiscard]] constexpr std::uint32_t bits(ElementType type) noexcept {
  const auto* row = detail::traits_of(type);
  return row != nullptr ? row->bits : 0;
}

// The floating-point types, f64 to f8e5m2.
[[nodiscard]] constexpr bool is_float(ElementType type) noexcept {
  const auto* row = detail::traits_of(type);
  return row != nullptr && row->is_float;
}

// The signed and unsigned integer types; Bool is neither integer nor float.
[[nodiscard]] constexpr bool is_integer(ElementType type) noexcept {
  const auto* row = detail::traits_of(type);
  return row != nullptr && row->is_integer;
}

// The types that hold negative numbers: every float and the signed
// integers.
[[nodiscard]] constexpr bool is_signed(ElementType type) noexcept {
  const auto* row = detail::traits_of(type);
  return row != nullptr && row->is_signed;
}

// The type rendered as `text`, such as "bf16"; absent for any other text.
[[nodiscard]] constexpr std::optional<ElementType> element_type_named(
    std::string_view text) noexcept {
  for (const auto& row : detail::element_types) {
    if (row.name == text) {
      return row.type;
    }
  }
  return std::nullopt;
}

// Renders as name(type).
std::ostream& operator<<(std::ostream& out, ElementType type);
std::string to_string(ElementType type);

}  // namespace graph
