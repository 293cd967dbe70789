#pragma once

// An ONNX attribute as a handler declares it: its name and the default
// ONNX's operator definition gives it, declared once beside the handler
// that reads it, so that a reader sees each operator's defaults in one
// place and a read cannot pair a name with another attribute's default.
//
//   constexpr Attribute<float> leaky_relu_alpha{"alpha", 0.01F};
//   auto alpha = read(node, leaky_relu_alpha);   // Outcome<float>

#include <cstdint>
#include <string>
#include <string_view>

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

}  // namespace graph::onnx::detail
