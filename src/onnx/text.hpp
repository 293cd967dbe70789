#pragma once

// Message text: "{}" placeholders filled in order, for the compilers whose
// standard library has no <format> yet.
//
//   graph::onnx::fill("axis {} is outside rank {}", -3, 2)   // "axis -3 is outside rank 2"

#include <concepts>
#include <sstream>
#include <string>
#include <string_view>

namespace graph::onnx {

namespace detail {

template <class T>
void put(std::ostringstream& out, const T& value) {
  if constexpr (std::same_as<T, bool>) {
    out << (value ? "true" : "false");
  } else if constexpr (std::integral<T> && sizeof(T) == 1) {
    out << static_cast<int>(value);
  } else {
    out << value;
  }
}

}  // namespace detail

// `pattern` with each "{}" replaced by the next argument; surplus
// placeholders stay as they are.
template <class... Args>
[[nodiscard]] std::string fill(std::string_view pattern, const Args&... args) {
  std::ostringstream out;
  auto next = [&](const auto& value) {
    const auto at = pattern.find("{}");
    if (at == std::string_view::npos) {
      return;
    }
    out << pattern.substr(0, at);
    detail::put(out, value);
    pattern.remove_prefix(at + 2);
  };
  (next(args), ...);
  out << pattern;
  return std::move(out).str();
}

}  // namespace graph::onnx
