#pragma once

// OptionalValue: a ValueId or none, as std::optional<ValueId> reads
// (has_value, operator bool, operator*, value_or), in four bytes, so that an
// option record that names values fits an operation record. No graph
// issues ValueId(4294967295) (storage/id_counter.hpp), so that number holds
// none; OptionalValue(ValueId{4294967295}) is none. It keeps the number
// plus one, so that none is all zero bits, as most options are by default.
//
// Example:
//
//   graph::OptionalValue bias = graph::ValueId{4};
//   bias.has_value();   // true
//   *bias;              // ValueId(4)
//   graph::OptionalValue{}.has_value();   // false

#include <cstdint>
#include <optional>

#include "graph/vocabulary/ids.hpp"

namespace graph {

class OptionalValue {
 public:
  constexpr OptionalValue() noexcept = default;
  constexpr OptionalValue(std::nullopt_t /*none*/) noexcept {}                     // NOLINT
  constexpr OptionalValue(ValueId value) noexcept : stored_(value.number + 1U) {}  // NOLINT

  [[nodiscard]] constexpr bool has_value() const noexcept { return stored_ != 0; }
  constexpr explicit operator bool() const noexcept { return has_value(); }
  // The value; only for one that has it.
  [[nodiscard]] constexpr ValueId operator*() const noexcept { return ValueId{stored_ - 1U}; }
  [[nodiscard]] constexpr ValueId value_or(ValueId otherwise) const noexcept {
    return has_value() ? **this : otherwise;
  }

  friend bool operator==(OptionalValue, OptionalValue) = default;

 private:
  // The value's number plus one (4294967295 wraps to 0); 0 for none.
  std::uint32_t stored_ = 0;
};

}  // namespace graph
