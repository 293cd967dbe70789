#pragma once

// The canonical expression behind a symbolic Extent, and the arithmetic on
// it that needs no symbol ranges: sums and products of integer polynomials.
//
// A Polynomial is a sum of Terms, each an integer coefficient times a
// product of Factors (an Atom raised to a power of at least 1). An Atom is a
// symbol of one SymbolTable, or fdiv(e, k), mod(e, k) (k >= 2), min(e, f),
// max(e, f) of polynomials. Nodes are immutable once built and shared
// through std::shared_ptr<const ...>: copying an Extent copies a pointer,
// and a graph that is copied shares its nodes with the original, which
// stays valid since nothing ever changes a node.
//
// The canonical order, which rendering follows:
//   - terms by descending degree (the sum of the factors' powers), then by
//     their factors compared in turn, the number term last;
//   - factors by atom: symbols first, in declaration order, then fdiv, mod,
//     min and max atoms, each by its divisor and then its arguments;
//   - min and max keep their two arguments in that order too.
// A polynomial has no zero coefficient and no two terms with the same
// factors; the empty polynomial is 0.
//
// Equality is structural. A node caches its hash, so unequal nodes are
// told apart by one comparison almost always, and equal ones are often the
// same node (a shared pointer), which compares by identity; only the rest
// walk both trees, whose size the cap below bounds. Interning by identity
// alone was ruled out: it would make equality depend on the table that built
// a node, so that a graph read back from its text, or built twice, would not
// equal the original.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "graph/vocabulary/graph_error.hpp"

namespace graph::symbolic {

// At most this many terms in one expression, counting the terms of every
// nested argument; past it, building is refused.
inline constexpr std::uint32_t max_expression_terms = 64;
// At most this degree in one term (batch^2 * sequence has degree 3).
inline constexpr std::uint32_t max_term_degree = 64;

struct Atom;
struct Polynomial;
using AtomPointer = std::shared_ptr<const Atom>;
using PolynomialPointer = std::shared_ptr<const Polynomial>;

struct Factor {
  AtomPointer atom;
  std::uint32_t power = 1;
};

struct Term {
  std::int64_t coefficient = 0;
  std::vector<Factor> factors;  // canonical order; empty for the number term
};

struct Polynomial {
  std::vector<Term> terms;  // canonical order
  std::uint64_t hash = 0;
  std::uint32_t size = 0;  // terms, nested arguments' terms included
};

enum class AtomKind : std::uint8_t { symbol, fdiv, mod, min, max };

struct Atom {
  AtomKind kind = AtomKind::symbol;
  std::uint32_t symbol = 0;  // the index in its table (symbol)
  std::string name;          // as declared (symbol)
  std::int64_t divisor = 0;  // k of fdiv and mod, at least 2
  PolynomialPointer first;   // e of fdiv and mod; the first of min and max
  PolynomialPointer second;  // the second of min and max
  std::uint64_t hash = 0;
  std::uint32_t size = 0;  // the arguments' terms
};

// Negative, zero or positive as `a` orders before, with or after `b`.
[[nodiscard]] int compare(const Atom& a, const Atom& b) noexcept;
[[nodiscard]] int compare(const Polynomial& a, const Polynomial& b) noexcept;
[[nodiscard]] int compare_factors(std::span<const Factor> a, std::span<const Factor> b) noexcept;
[[nodiscard]] bool same(const Polynomial& a, const Polynomial& b) noexcept;

[[nodiscard]] std::uint32_t degree(const Term& term) noexcept;

// The atom of symbol `index`, named `name`.
[[nodiscard]] AtomPointer symbol_atom(std::uint32_t index, std::string name);
// An fdiv or mod atom of `e` by `divisor`, or a min or max atom of `first`
// and `second` (in either order: the atom orders them).
[[nodiscard]] AtomPointer divided_atom(AtomKind kind, PolynomialPointer e, std::int64_t divisor);
[[nodiscard]] AtomPointer paired_atom(AtomKind kind, PolynomialPointer first,
                                      PolynomialPointer second);

// `terms` in canonical form: sorted, like terms collected, zeros dropped;
// refused past max_expression_terms or when a coefficient leaves 64 bits.
[[nodiscard]] Result<PolynomialPointer> canonical(std::vector<Term> terms);

// The sum, difference and product of two canonical polynomials, canonical;
// refused as canonical is, and past max_term_degree.
[[nodiscard]] Result<PolynomialPointer> add(const Polynomial& a, const Polynomial& b);
[[nodiscard]] Result<PolynomialPointer> subtract(const Polynomial& a, const Polynomial& b);
[[nodiscard]] Result<PolynomialPointer> multiply(const Polynomial& a, const Polynomial& b);
[[nodiscard]] Result<PolynomialPointer> scale(const Polynomial& a, std::int64_t factor);

// The polynomial of a number, and of one atom to the first power.
[[nodiscard]] PolynomialPointer number_polynomial(std::int64_t number);
[[nodiscard]] Result<PolynomialPointer> atom_polynomial(AtomPointer atom);

// The number a polynomial is, when it has no factor: 0 for the empty one.
[[nodiscard]] bool is_number(const Polynomial& p) noexcept;
[[nodiscard]] std::int64_t number_of(const Polynomial& p) noexcept;  // is_number(p) only

// The single atom `p` is, when p is exactly 1*atom^1.
[[nodiscard]] const AtomPointer* single_atom(const Polynomial& p) noexcept;

// The refusal past the cap, and on a coefficient past 64 bits.
[[nodiscard]] GraphError too_large();

}  // namespace graph::symbolic
