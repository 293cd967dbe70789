#pragma once

// The interval and divisor that a canonical polynomial's values lie in,
// given the range and divisor of each symbol.
//
// Bounds are sound: every value the polynomial takes at an admissible
// binding lies in [lower, upper] and is a multiple of divisor. They may be
// loose (s*s - s is bounded as if the two s were independent), never
// wrong. lower is unbounded_below and upper unbounded_above where 64 bits
// cannot hold them; divisor 0 means the value is always 0.

#include <cstdint>
#include <limits>
#include <span>

#include "graph/symbolic/expression.hpp"

namespace graph::symbolic {

inline constexpr std::int64_t unbounded_below = std::numeric_limits<std::int64_t>::min();
inline constexpr std::int64_t unbounded_above = std::numeric_limits<std::int64_t>::max();

struct Bounds {
  std::int64_t lower = unbounded_below;
  std::int64_t upper = unbounded_above;
  std::uint64_t divisor = 1;

  friend bool operator==(const Bounds&, const Bounds&) = default;
};

// What a symbol may take: its declared range and divisor as narrowed by the
// assumptions, the ends rounded to multiples of the divisor.
struct SymbolBounds {
  std::int64_t lower = 1;
  std::int64_t upper = 4294967295;
  std::uint64_t multiple_of = 1;
};

// The bounds of `p` when symbol i takes values in symbols[i].
[[nodiscard]] Bounds bounds_of(const Polynomial& p, std::span<const SymbolBounds> symbols) noexcept;

// The divisor of `p`'s terms other than its number term.
[[nodiscard]] std::uint64_t divisor_without_number(const Polynomial& p,
                                                   std::span<const SymbolBounds> symbols) noexcept;

// Floor division and the remainder it leaves (0 <= r < k), k >= 1.
[[nodiscard]] std::int64_t floor_div(std::int64_t a, std::int64_t k) noexcept;
[[nodiscard]] std::int64_t floor_mod(std::int64_t a, std::int64_t k) noexcept;

}  // namespace graph::symbolic
