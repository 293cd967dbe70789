#pragma once

// AttentionScale: the factor that a flash attention applies to its scores.
//
// Two forms:
//   - InverseSqrtQueryWidth: 1/sqrt(query width), left symbolic; the graph
//     never computes it.
//   - ValueBits: an explicit scale, kept as the exact bit pattern of an
//     IEEE-754 single-precision float, so -0.0 and NaN payloads survive a
//     round trip bit for bit.
//
// The attention shape rule accepts an explicit scale only when it is finite
// and greater than zero.
//
// Example:
//
//   auto scale = graph::AttentionScale::value(0.125F);
//   scale.as_value();   // 0.125F
//   graph::AttentionScale::inverse_sqrt_query_width().as_value();  // nullopt

#include <bit>
#include <cstdint>
#include <optional>
#include <variant>

namespace graph {

class AttentionScale {
 public:
  struct InverseSqrtQueryWidth {
    friend bool operator==(InverseSqrtQueryWidth, InverseSqrtQueryWidth) = default;
  };
  struct ValueBits {
    std::uint32_t bits = 0;
    friend bool operator==(ValueBits, ValueBits) = default;
  };
  using Form = std::variant<InverseSqrtQueryWidth, ValueBits>;

  constexpr AttentionScale() noexcept = default;
  constexpr AttentionScale(InverseSqrtQueryWidth form) noexcept : form_(form) {}  // NOLINT
  constexpr AttentionScale(ValueBits form) noexcept : form_(form) {}              // NOLINT

  // The explicit scale `scale`, bit for bit; nothing is checked here.
  [[nodiscard]] static AttentionScale value(float scale) noexcept;
  [[nodiscard]] static constexpr AttentionScale inverse_sqrt_query_width() noexcept {
    return AttentionScale{InverseSqrtQueryWidth{}};
  }

  // The explicit scale as a float, or nothing for InverseSqrtQueryWidth.
  // Inline, since every attention append asks.
  [[nodiscard]] std::optional<float> as_value() const noexcept {
    if (const auto* bits = std::get_if<ValueBits>(&form_)) {
      return std::bit_cast<float>(bits->bits);
    }
    return std::nullopt;
  }

  [[nodiscard]] constexpr const Form& form() const noexcept { return form_; }

  friend bool operator==(const AttentionScale&, const AttentionScale&) = default;

 private:
  Form form_;
};

}  // namespace graph
