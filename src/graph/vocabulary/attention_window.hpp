#pragma once

// AttentionWindow: a flash attention's sliding window, a count of key
// positions, or no window. It reads as a std::optional<std::uint32_t> does
// (has_value, operator bool, operator*, value_or) in half the bytes, so
// that an attention's options fit an operation record: the largest count,
// 4294967295, covers every key position that a value can have, and is held
// as no window. It keeps the count plus one, so that no window is all zero
// bits, as the other options are by default.
//
// Example:
//
//   graph::AttentionWindow window = 4096;
//   window.has_value();                              // true
//   *window;                                         // 4096
//   graph::AttentionWindow{}.has_value();            // false
//   graph::AttentionWindow{4294967295U}.has_value(); // false: it limits nothing

#include <cstdint>
#include <optional>

namespace graph {

class AttentionWindow {
 public:
  constexpr AttentionWindow() noexcept = default;
  constexpr AttentionWindow(std::nullopt_t /*none*/) noexcept {}  // NOLINT
  constexpr AttentionWindow(std::uint32_t positions) noexcept     // NOLINT
      : stored_(positions + 1U) {}

  [[nodiscard]] constexpr bool has_value() const noexcept { return stored_ != 0; }
  constexpr explicit operator bool() const noexcept { return has_value(); }
  // The count; only for a window that has one.
  [[nodiscard]] constexpr std::uint32_t operator*() const noexcept { return stored_ - 1U; }
  [[nodiscard]] constexpr std::uint32_t value_or(std::uint32_t otherwise) const noexcept {
    return has_value() ? stored_ - 1U : otherwise;
  }

  friend bool operator==(AttentionWindow, AttentionWindow) = default;

 private:
  // The count plus one (4294967295 wraps to 0); 0 for no window.
  std::uint32_t stored_ = 0;
};

}  // namespace graph
