#pragma once

// SymbolTable: the symbols of one graph, the facts assumed about them, and
// every operation that builds or questions a symbolic Extent.
//
// A symbol is a named extent that is not known yet, with a range [min, max]
// and a divisor (multiple_of). Building is canonical: add, subtract,
// multiply, fdiv, mod, min and max return the one canonical form of their
// result (expression.hpp), deciding min, max, fdiv and mod where the ranges,
// divisors and assumptions settle them:
//
//   graph::SymbolTable t;
//   const graph::Extent batch = *t.symbol("batch");          // min 1
//   *t.max(batch, 1) == batch;                                // true
//   *t.min(batch, 0) == 0;                                    // true
//   const graph::Extent s = *t.symbol("s");
//   *t.fdiv(*t.add(*t.multiply(4, s), 3), 4) == s;            // true
//   (void)t.assume(graph::Relation::less_equal(s, 256));
//   *t.min(256, s) == s;                                      // true
//
// decide(relation) answers proven, disproven or undecided (relation.hpp),
// soundly. assume(relation) keeps a fact that is not disproven; it narrows
// the ranges of the symbols it bounds and makes later decisions use it.
// Extents built before an assumption keep their form; simplify rebuilds one
// under the facts known now, and decide simplifies both sides first.
//
// Every Extent given to a table must be a number or built by this table
// (or by the table it was copied from, before the copy): one that holds a
// symbol the table does not declare is refused. Copies of a table are
// independent and share the immutable nodes built so far, so every Extent
// stays valid in both.
//
// Refusals are InvalidShape with a message, except an empty name
// (EmptyName); every call keeps the strong guarantee.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graph/symbolic/bounds.hpp"
#include "graph/symbolic/extent.hpp"
#include "graph/symbolic/relation.hpp"
#include "graph/vocabulary/graph_error.hpp"

namespace graph {

struct SymbolRange {
  std::uint32_t min = 1;
  std::uint32_t max = 4294967295;
  std::uint32_t multiple_of = 1;

  friend bool operator==(const SymbolRange&, const SymbolRange&) = default;
};

struct Symbol {
  std::string name;
  SymbolRange range;  // as declared

  friend bool operator==(const Symbol&, const Symbol&) = default;
};

// Values for symbols, by name.
using Bindings = std::map<std::string, std::uint32_t, std::less<>>;

class SymbolTable {
 public:
  // Declares a symbol and returns it as an Extent. Refused: an empty name
  // (EmptyName); InvalidShape for a name declared before ("Symbol batch is
  // already declared"), min > max ("Symbol batch range must satisfy
  // min <= max"), a multiple_of of 0 ("Symbol batch multiple_of must be
  // positive") and a range that holds no multiple of multiple_of ("Symbol
  // batch range holds no multiple of 4").
  [[nodiscard]] Result<Extent> symbol(std::string name, SymbolRange range = {});

  [[nodiscard]] const std::vector<Symbol>& symbols() const noexcept { return declared_; }
  // The symbol of that name, as an Extent.
  [[nodiscard]] std::optional<Extent> find(std::string_view name) const;
  // What symbol `index` may take now: its range narrowed by the
  // assumptions.
  [[nodiscard]] symbolic::SymbolBounds symbol_bounds(std::uint32_t index) const {
    return narrowed_.at(index);
  }

  // The canonical result of each operation. fdiv is floor division and mod
  // the remainder it leaves, from 0 to k - 1; fdiv(e, 1) is e and mod(e, 1)
  // is 0; a divisor of 0 is refused ("Extent division by 0"). Refused past
  // the size cap ("Extent expression exceeds 64 terms or 64-bit
  // coefficients") and for an Extent of another table ("Extent holds a
  // symbol this graph does not declare").
  [[nodiscard]] Result<Extent> add(const Extent& a, const Extent& b) const;
  [[nodiscard]] Result<Extent> subtract(const Extent& a, const Extent& b) const;
  [[nodiscard]] Result<Extent> multiply(const Extent& a, const Extent& b) const;
  [[nodiscard]] Result<Extent> fdiv(const Extent& e, std::uint32_t k) const;
  [[nodiscard]] Result<Extent> mod(const Extent& e, std::uint32_t k) const;
  [[nodiscard]] Result<Extent> min(const Extent& a, const Extent& b) const;
  [[nodiscard]] Result<Extent> max(const Extent& a, const Extent& b) const;
  // `e` rebuilt canonically under the assumptions made so far.
  [[nodiscard]] Result<Extent> simplify(const Extent& e) const;

  // The interval and divisor of `e`'s values at every admissible binding.
  [[nodiscard]] Result<symbolic::Bounds> bounds(const Extent& e) const;

  // Whether `relation` holds at every admissible binding (proven), at none
  // (disproven), or the table cannot tell (undecided). An Extent of
  // another table, or one past the cap on the way, is undecided.
  [[nodiscard]] Decision decide(const Relation& relation) const;

  // Keeps `relation` as a fact. Refused when it is disproven ("Assumption
  // never holds: sequence <= 0"), or when it leaves a symbol no value.
  [[nodiscard]] Result<void> assume(const Relation& relation);
  [[nodiscard]] const std::vector<Relation>& assumptions() const noexcept { return assumptions_; }

  // Checks bindings as specialising needs them: each name is a declared
  // symbol ("Binding names no symbol: \"x\""), each value lies in the
  // symbol's range ("Binding batch = 0 is outside [1, 4294967295]") and
  // divisor ("Binding batch = 6 is not a multiple of 4"), and each
  // assumption whose symbols are all bound holds ("Assumption does not hold
  // at these bindings: sequence <= 256").
  [[nodiscard]] Result<void> check(const Bindings& bindings) const;

  // The number `e` takes at `bindings`. Refused: a symbol of `e` without a
  // binding ("Symbol batch has no binding"), a binding outside its symbol's
  // range or divisor (as check), an intermediate past 64 signed bits
  // ("Extent 768*batch overflows 64 bits at these bindings"), or a result
  // below 0 or past 32 bits ("Extent batch - 2 is -1 at these bindings,
  // outside 32 bits").
  [[nodiscard]] Result<std::uint32_t> evaluate(const Extent& e, const Bindings& bindings) const;

  // Tables are equal when they declare the same symbols in the same order
  // and made the same assumptions in the same order.
  friend bool operator==(const SymbolTable& a, const SymbolTable& b) {
    return a.declared_ == b.declared_ && a.assumptions_ == b.assumptions_;
  }

 private:
  // Whether `value` lies in symbol `index`'s declared range and divisor.
  [[nodiscard]] Result<void> admissible(std::uint32_t index, std::uint32_t value) const;
  [[nodiscard]] const symbolic::Atom& symbol_atom(std::uint32_t index) const noexcept {
    return *symbol_polynomials_[index]->terms.front().factors.front().atom;
  }
  [[nodiscard]] Result<void> owned(const symbolic::Polynomial& p) const;
  [[nodiscard]] Result<void> owned(const Extent& e) const;
  [[nodiscard]] Result<void> owned(const Extent& a, const Extent& b) const;

  // fdiv and mod (kind), min and max (kind) of checked operands.
  [[nodiscard]] Result<Extent> divided(symbolic::AtomKind kind, const Extent& e,
                                       std::uint32_t k) const;
  [[nodiscard]] Result<Extent> extremum(symbolic::AtomKind kind, const Extent& a,
                                        const Extent& b) const;

  // The canonical builders on canonical polynomials of this table.
  [[nodiscard]] Result<symbolic::PolynomialPointer> fdiv_of(const symbolic::Polynomial& e,
                                                            std::int64_t k) const;
  [[nodiscard]] Result<symbolic::PolynomialPointer> fdiv_rest(symbolic::PolynomialPointer r,
                                                              std::int64_t k) const;
  [[nodiscard]] Result<symbolic::PolynomialPointer> mod_of(const symbolic::Polynomial& e,
                                                           std::int64_t k) const;
  [[nodiscard]] Result<symbolic::PolynomialPointer> extremum_of(
      symbolic::AtomKind kind, const symbolic::Polynomial& a, const symbolic::Polynomial& b) const;
  [[nodiscard]] Result<symbolic::PolynomialPointer> simplify_of(
      const symbolic::Polynomial& p) const;

  // The decisions on canonical polynomials, without simplifying them.
  [[nodiscard]] bool nonnegative(const symbolic::Polynomial& x) const;
  [[nodiscard]] Decision less_equal_of(const symbolic::Polynomial& a,
                                       const symbolic::Polynomial& b) const;
  [[nodiscard]] Decision equal_of(const symbolic::Polynomial& a,
                                  const symbolic::Polynomial& b) const;
  [[nodiscard]] Decision divides_of(std::uint32_t k, const symbolic::Polynomial& a) const;
  [[nodiscard]] Decision decide_simplified(const Relation& relation) const;

  [[nodiscard]] symbolic::Bounds bounds_of(const symbolic::Polynomial& p) const noexcept {
    return symbolic::bounds_of(p, narrowed_);
  }

  std::vector<Symbol> declared_;
  // Each symbol as a polynomial (1*symbol), one per symbol in order: every
  // Extent of the symbol shares it, and its atom is the symbol's identity.
  std::vector<symbolic::PolynomialPointer> symbol_polynomials_;
  std::vector<symbolic::SymbolBounds> narrowed_;  // one per symbol, in order
  std::map<std::string, std::uint32_t, std::less<>> index_;
  std::vector<Relation> assumptions_;
  // Each assumption as differences known to be >= 0 (b - a for a <= b;
  // both signs for an equality), and the equalities' differences, known 0.
  std::vector<symbolic::PolynomialPointer> nonnegative_;
  std::vector<symbolic::PolynomialPointer> zero_;
};

}  // namespace graph
