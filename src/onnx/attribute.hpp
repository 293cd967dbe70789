#pragma once

// An ONNX attribute as a handler declares it: its name and the default
// ONNX's operator definition gives it, declared once beside the handler
// that reads it, so that a reader sees each operator's defaults in one
// place and a read cannot pair a name with another attribute's default.
//
//   constexpr Attribute<float> leaky_relu_alpha{"alpha", 0.01F};
//   auto alpha = read(node, leaky_relu_alpha);   // Outcome<float>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "onnx/importer.hpp"

namespace graph::onnx::detail {

template <class T>
struct Attribute {
  std::string_view name;
  T fallback;
};

// The attribute's value in `node`, its default when absent; unreadable
// when it holds another type.
[[nodiscard]] inline Outcome<std::int64_t> read(const Node& node,
                                                Attribute<std::int64_t> attribute) {
  return node.int_attribute(attribute.name, attribute.fallback);
}
[[nodiscard]] inline Outcome<float> read(const Node& node, Attribute<float> attribute) {
  return node.float_attribute(attribute.name, attribute.fallback);
}
[[nodiscard]] inline Outcome<std::string> read(const Node& node,
                                               Attribute<std::string_view> attribute) {
  return node.string_attribute(attribute.name, attribute.fallback);
}
[[nodiscard]] inline Outcome<std::vector<std::int64_t>> read(
    const Node& node, Attribute<std::span<const std::int64_t>> attribute) {
  auto listed = node.ints_attribute(attribute.name);
  if (!listed) {
    return std::unexpected(listed.error());
  }
  return listed->value_or(
      std::vector<std::int64_t>(attribute.fallback.begin(), attribute.fallback.end()));
}

// An axis attribute as an axis below `rank` (negative counts from the end).
[[nodiscard]] inline Outcome<std::uint32_t> read_axis(const Node& node,
                                                      Attribute<std::int64_t> attribute,
                                                      std::uint64_t rank) {
  auto axis = read(node, attribute);
  if (!axis) {
    return std::unexpected(axis.error());
  }
  return node.axis(*axis, rank);
}

// An attribute that holds an element type's number (Cast's to, EyeLike's
// dtype, LayerNormalization's stash_type), read whole: a number past 32
// bits names no type ONNX has, not the type of its low bits.
struct TypeNumber {
  std::int64_t number = 0;
  std::optional<ElementType> type;  // absent: a type the graph lacks, or none ONNX has

  // ONNX's name for the type ("string"), or the number as the model gives it.
  [[nodiscard]] std::string name() const {
    return std::in_range<std::int32_t>(number) ? onnx_type_name(static_cast<std::int32_t>(number))
                                               : std::to_string(number);
  }
};

[[nodiscard]] inline Outcome<TypeNumber> read_type(const Node& node,
                                                   Attribute<std::int64_t> attribute) {
  auto number = read(node, attribute);
  if (!number) {
    return std::unexpected(number.error());
  }
  TypeNumber read{.number = *number, .type = std::nullopt};
  if (std::in_range<std::int32_t>(*number)) {
    read.type = element_type_of(static_cast<std::int32_t>(*number));
  }
  return read;
}

}  // namespace graph::onnx::detail
