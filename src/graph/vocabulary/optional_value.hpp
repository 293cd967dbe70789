#pragma once

// OptionalValue: a ValueId or none, as std::optional<ValueId> reads
// (has_value, operator bool, operator*, value_or), in five bytes aligned to
// one, so that an option record naming two values still fits an operation
// record. Every ValueId, ValueId(4294967295) included, is a value: a caller
// who names one that the graph does not hold gets UnknownValue, never an
// option left out.
//
// Example:
//
//   graph::OptionalValue bias = graph::ValueId{4};
//   bias.has_value();   // true
//   *bias;              // ValueId(4)
//   graph::OptionalValue{}.has_value();   // false

#include <array>
#include <bit>
#include <cstdint>
#include <optional>

#include "graph/vocabulary/ids.hpp"

namespace graph {

class OptionalValue {
 public:
  constexpr OptionalValue() noexcept = default;
  constexpr OptionalValue(std::nullopt_t /*none*/) noexcept {}  // NOLINT
  constexpr OptionalValue(ValueId value) noexcept               // NOLINT
      : number_(std::bit_cast<Bytes>(value.number)), present_(true) {}

  [[nodiscard]] constexpr bool has_value() const noexcept { return present_; }
  constexpr explicit operator bool() const noexcept { return has_value(); }
  // The value; only for one that has it.
  [[nodiscard]] constexpr ValueId operator*() const noexcept {
    return ValueId{std::bit_cast<std::uint32_t>(number_)};
  }
  [[nodiscard]] constexpr ValueId value_or(ValueId otherwise) const noexcept {
    return has_value() ? **this : otherwise;
  }

  friend bool operator==(OptionalValue, OptionalValue) = default;

 private:
  // The number's bytes, so that the record aligns to one and packs beside
  // the flags and the other value.
  using Bytes = std::array<std::uint8_t, 4>;
  Bytes number_{};
  bool present_ = false;
};

static_assert(sizeof(OptionalValue) == 5 && alignof(OptionalValue) == 1);

}  // namespace graph
