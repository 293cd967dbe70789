#pragma once

// Extent: the size of one axis, a number or an expression of symbols.
//
// Every std::uint32_t converts to an Extent implicitly, and such an Extent
// holds only the number: it allocates nothing and compares as the number
// does. A symbolic Extent holds a canonical polynomial (expression.hpp) over
// the symbols of one SymbolTable, which builds every such Extent: its
// symbol() declares one, and its add, subtract, multiply, fdiv, mod, min and
// max combine them. A number that an expression folds to, from 0 to
// 4294967295, comes back as a number Extent, so that an Extent is a number
// exactly when is_number() says so; other constants (a negative
// intermediate such as 3 - 5) stay expressions.
//
// Two Extents are == exactly when their canonical forms are the same.
//
//   graph::SymbolTable symbols;
//   const graph::Extent batch = *symbols.symbol("batch");
//   const graph::Extent tokens = *symbols.multiply(batch, 768);
//   graph::to_string(tokens);                  // 768*batch
//   tokens == *symbols.multiply(768, batch);   // true

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "graph/symbolic/expression.hpp"

namespace graph {

class Extent {
 public:
  constexpr Extent() noexcept = default;
  constexpr Extent(std::uint32_t number) noexcept : number_(number) {}  // NOLINT: implicit

  // The Extent of a canonical polynomial: a number Extent when it folds to
  // one within 32 bits.
  [[nodiscard]] static Extent of(symbolic::PolynomialPointer expression);

  [[nodiscard]] bool is_number() const noexcept { return expression_ == nullptr; }
  // The number, for a number Extent.
  [[nodiscard]] std::optional<std::uint32_t> number() const noexcept {
    return is_number() ? std::optional<std::uint32_t>(number_) : std::nullopt;
  }
  // The canonical polynomial of a symbolic Extent, null for a number.
  [[nodiscard]] const symbolic::PolynomialPointer& expression() const noexcept {
    return expression_;
  }
  // The canonical polynomial of either kind (a number's is built here).
  [[nodiscard]] symbolic::PolynomialPointer polynomial() const;

  friend bool operator==(const Extent& a, const Extent& b) noexcept {
    if (a.is_number() || b.is_number()) {
      return a.is_number() && b.is_number() && a.number_ == b.number_;
    }
    return symbolic::same(*a.expression_, *b.expression_);
  }

 private:
  std::uint32_t number_ = 0;
  symbolic::PolynomialPointer expression_;
};

// Renders canonically, in the grammar extent_text.hpp describes: 768,
// 768*batch, 2*sequence + 1, fdiv(height - 1, 32) + 1, min(sequence, 256).
std::ostream& operator<<(std::ostream& out, const Extent& extent);
std::string to_string(const Extent& extent);

}  // namespace graph
