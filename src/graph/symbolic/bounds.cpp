/*
 * Computes, by interval arithmetic, a range that holds a polynomial's value and a number that
 * divides it. A polynomial adds up its terms, a term multiplies its atoms, and an atom that wraps
 * other polynomials recurses into them, ending at the caller's table of symbol bounds. Two
 * sentinel values mark an open end, and a result that overflows or lands on a sentinel becomes
 * open too, so ranges widen rather than wrap.
 */
#include "graph/symbolic/bounds.hpp"

#include <algorithm>
#include <numeric>

namespace graph::symbolic {

namespace {

bool finite(std::int64_t bound) noexcept {
  return bound != unbounded_below && bound != unbounded_above;
}

// a + b where each is a lower bound (an overflow or an unbounded operand
// gives unbounded_below), or each an upper bound.
std::int64_t add_lower(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t sum = 0;
  if (!finite(a) || !finite(b) || __builtin_add_overflow(a, b, &sum) || !finite(sum)) {
    return unbounded_below;
  }
  return sum;
}

std::int64_t add_upper(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t sum = 0;
  if (!finite(a) || !finite(b) || __builtin_add_overflow(a, b, &sum) || !finite(sum)) {
    return unbounded_above;
  }
  return sum;
}

// A product of two interval ends, saturated: the sign decides which
// infinity an unbounded or overflowing product becomes; 0 times anything is
// 0.
struct End {
  // Just -1 or 1 when infinite, not a usable magnitude.
  std::int64_t value;
  bool infinite;  // value's sign says which infinity
};

End end_product(std::int64_t a, std::int64_t b) noexcept {
  if (a == 0 || b == 0) {
    return {0, false};
  }
  // Taken from the operands, because an overflowed product no longer has a reliable sign.
  const bool negative = (a < 0) != (b < 0);
  std::int64_t product = 0;
  if (!finite(a) || !finite(b) || __builtin_mul_overflow(a, b, &product) || !finite(product)) {
    return {negative ? -1 : 1, true};
  }
  return {product, false};
}

// The extremes of a product of two intervals lie at its corners: [-2, 3] times [4, 5] gives -8,
// -10, 12 and 15, hence [-10, 15]. The divisor of 1 is a placeholder that term_bounds replaces.
Bounds product(const Bounds& x, const Bounds& y) noexcept {
  const End corners[] = {end_product(x.lower, y.lower), end_product(x.lower, y.upper),
                         end_product(x.upper, y.lower), end_product(x.upper, y.upper)};
  bool below = false;  // some corner is -infinity
  bool above = false;  // some corner is +infinity
  bool seen = false;
  std::int64_t lower = 0;
  std::int64_t upper = 0;
  for (const End& corner : corners) {
    if (corner.infinite) {
      (corner.value < 0 ? below : above) = true;
    } else if (!seen) {
      lower = upper = corner.value;
      seen = true;
    } else {
      lower = std::min(lower, corner.value);
      upper = std::max(upper, corner.value);
    }
  }
  // If no corner is finite there is no number to report for either end, so both are left open,
  // even when all the infinities have the same sign.
  return {below || !seen ? unbounded_below : lower, above || !seen ? unbounded_above : upper, 1};
}

// a * b for divisors; on overflow, `a` alone (still a divisor).
std::uint64_t divisor_product(std::uint64_t a, std::uint64_t b) noexcept {
  std::uint64_t out = 0;
  return __builtin_mul_overflow(a, b, &out) ? a : out;
}

// Negating in unsigned arithmetic keeps the most negative value defined: it gives 2^63, which
// int64_t cannot hold.
std::uint64_t magnitude(std::int64_t c) noexcept {
  return c < 0 ? 0 - static_cast<std::uint64_t>(c) : static_cast<std::uint64_t>(c);
}

// Declared ahead because the recursion is mutual: term_bounds calls this, and this returns to
// term_bounds through bounds_of.
Bounds atom_bounds(const Atom& atom, std::span<const SymbolBounds> symbols) noexcept;

// Starts from the coefficient as a single point and multiplies once per power. For 3*x^2 with x in
// [2, 4] and a multiple of 2, the range goes [3, 3], [6, 12], [12, 48] and the divisor 3, 6, 12.
// Repeated factors count as independent, so x^2 over [-2, 3] gives [-6, 9], wider than the exact
// range.
Bounds term_bounds(const Term& term, std::span<const SymbolBounds> symbols) noexcept {
  Bounds out{term.coefficient, term.coefficient, magnitude(term.coefficient)};
  for (const Factor& factor : term.factors) {
    const Bounds base = atom_bounds(*factor.atom, symbols);
    for (std::uint32_t i = 0; i < factor.power; ++i) {
      // Worked out before the next line overwrites out, whose divisor would then be 1.
      const std::uint64_t divisor = divisor_product(out.divisor, base.divisor);
      out = product(out, base);
      out.divisor = divisor;
    }
  }
  return out;
}

Bounds atom_bounds(const Atom& atom, std::span<const SymbolBounds> symbols) noexcept {
  switch (atom.kind) {
    case AtomKind::symbol: {
      // Indexed without a check, so the span must cover every symbol that the polynomial uses.
      const SymbolBounds& s = symbols[atom.symbol];
      return {s.lower, s.upper, s.multiple_of};
    }
    case AtomKind::fdiv: {
      const Bounds e = bounds_of(*atom.first, symbols);
      const auto k = static_cast<std::uint64_t>(atom.divisor);
      // Floor division by a positive divisor keeps order, so ends map to ends. Divisibility
      // survives only when the division is exact: a multiple of 12 divided by 4 is a multiple of
      // 3, but divided by 5 it promises only 1.
      return {finite(e.lower) ? floor_div(e.lower, atom.divisor) : unbounded_below,
              finite(e.upper) ? floor_div(e.upper, atom.divisor) : unbounded_above,
              e.divisor % k == 0 ? e.divisor / k : 1};
    }
    case AtomKind::mod: {
      const Bounds e = bounds_of(*atom.first, symbols);
      const std::uint64_t divisor = std::gcd(e.divisor, static_cast<std::uint64_t>(atom.divisor));
      // With equal quotients at both ends the remainder does not wrap, so it rises with the value:
      // [9, 11] mod 4 is [1, 3]. [7, 9] crosses a multiple of 4 and gets the full [0, 3].
      if (finite(e.lower) && finite(e.upper) &&
          floor_div(e.lower, atom.divisor) == floor_div(e.upper, atom.divisor)) {
        return {floor_mod(e.lower, atom.divisor), floor_mod(e.upper, atom.divisor), divisor};
      }
      return {0, atom.divisor - 1, divisor};
    }
    case AtomKind::min:
    case AtomKind::max: {
      const Bounds a = bounds_of(*atom.first, symbols);
      const Bounds b = bounds_of(*atom.second, symbols);
      // The result equals one of the operands, so only a divisor common to both holds whichever is
      // chosen.
      const std::uint64_t divisor = std::gcd(a.divisor, b.divisor);
      if (atom.kind == AtomKind::min) {
        return {std::min(a.lower, b.lower), std::min(a.upper, b.upper), divisor};
      }
      return {std::max(a.lower, b.lower), std::max(a.upper, b.upper), divisor};
    }
  }
  return {};
}

}  // namespace

std::int64_t floor_div(std::int64_t a, std::int64_t k) noexcept {
  // C++ division truncates toward zero, so an inexact quotient of mixed signs is one too high: -7
  // / 2 gives -3 and is lowered to -4. k must not be zero.
  const std::int64_t q = a / k;
  return (a % k != 0 && ((a < 0) != (k < 0))) ? q - 1 : q;
}

std::int64_t floor_mod(std::int64_t a, std::int64_t k) noexcept {
  const std::int64_t r = a % k;
  // Assumes a positive k, which puts the result in 0 to k - 1: -7 mod 4 has remainder -3 and
  // becomes 1.
  return r < 0 ? r + k : r;
}

Bounds bounds_of(const Polynomial& p, std::span<const SymbolBounds> symbols) noexcept {
  // Zero is the identity of gcd, so the first term sets the divisor, and a polynomial without
  // terms keeps [0, 0] and divisor 0. For 4*x + 6 with x in [0, 5], the result is [6, 26] with
  // divisor 2.
  Bounds out{0, 0, 0};
  for (const Term& term : p.terms) {
    const Bounds t = term_bounds(term, symbols);
    out.lower = add_lower(out.lower, t.lower);
    out.upper = add_upper(out.upper, t.upper);
    out.divisor = std::gcd(out.divisor, t.divisor);
  }
  return out;
}

// Leaves out terms without factors, the plain numbers: 4*x + 6 gives 4 here when x is any integer.
// The result is 0 if no term has a factor, so check for that before dividing by it.
std::uint64_t divisor_without_number(const Polynomial& p,
                                     std::span<const SymbolBounds> symbols) noexcept {
  std::uint64_t divisor = 0;
  for (const Term& term : p.terms) {
    if (!term.factors.empty()) {
      divisor = std::gcd(divisor, term_bounds(term, symbols).divisor);
    }
  }
  return divisor;
}

}  // namespace graph::symbolic
