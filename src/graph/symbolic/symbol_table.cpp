/*
 * Declares symbols, builds canonical extents over them and decides relations between those
 * extents. The public builders settle plain numbers at once; other operands must pass owned before
 * the polynomial rules fold them or wrap them in an atom. Those rules and the decisions call each
 * other: min and max ask less_equal_of, and divides_of asks mod_of. All of them draw on the
 * narrowed ranges and the known facts that assume records, so an extent built before an assumption
 * has to go through simplify to profit from it.
 */
#include "graph/symbolic/symbol_table.hpp"

#include <algorithm>
#include <limits>
#include <numeric>
#include <utility>

#include "graph/symbolic/extent_text.hpp"

namespace graph {

using symbolic::AtomKind;
using symbolic::Bounds;
using symbolic::floor_div;
using symbolic::floor_mod;
using symbolic::Polynomial;
using symbolic::PolynomialPointer;
using symbolic::Term;
using symbolic::unbounded_above;
using symbolic::unbounded_below;

namespace {

// The unexpected value converts to a Result of any type, so one helper serves functions that
// return extents and functions that return nothing.
std::unexpected<GraphError> refuse(std::string message) {
  return std::unexpected<GraphError>(GraphError::InvalidShape{std::move(message)});
}

// The symbol bounds of `range`, its ends rounded inwards to multiples;
// nothing when no multiple lies in it.
std::optional<symbolic::SymbolBounds> rounded(std::int64_t lower, std::int64_t upper,
                                              std::uint64_t multiple_of) {
  // Beyond 32 bits a multiple cannot be reached by any symbol value except 0. Such multiples can
  // arise when assume combines divisors by lcm.
  if (multiple_of > std::numeric_limits<std::uint32_t>::max()) {
    // Of the values a symbol may take, only 0 is a multiple.
    if (lower > 0 || upper < 0) {
      return std::nullopt;
    }
    return symbolic::SymbolBounds{0, 0, multiple_of};
  }
  const auto m = static_cast<std::int64_t>(multiple_of);
  // Negating before and after turns the floor into a ceiling. For [5, 30] and multiples of 8, low
  // is 8 and high is 24; for [5, 7] low is 8 and high is 0, so nothing fits.
  const std::int64_t low = -floor_div(-lower, m) * m;
  const std::int64_t high = floor_div(upper, m) * m;
  if (low > high) {
    return std::nullopt;
  }
  return symbolic::SymbolBounds{low, high, multiple_of};
}

// The terms of `p` other than its number term, and that number.
std::pair<std::vector<Term>, std::int64_t> split_number(const Polynomial& p) {
  // The rest keeps its order, and a missing number term counts as 0.
  std::vector<Term> rest;
  std::int64_t number = 0;
  for (const Term& term : p.terms) {
    if (term.factors.empty()) {
      number = term.coefficient;
    } else {
      rest.push_back(term);
    }
  }
  return {std::move(rest), number};
}

// The single-symbol form c*s + n of `p` (c != 0), if it has it.
struct Linear {
  std::uint32_t symbol;
  std::int64_t coefficient;
  std::int64_t number;
};

// 3*s + 5 gives coefficient 3 and number 5. A plain number, a second symbol term, a power above 1,
// a product or a function gives nothing.
std::optional<Linear> linear(const Polynomial& p) {
  std::optional<Linear> found;
  std::int64_t number = 0;
  for (const Term& term : p.terms) {
    if (term.factors.empty()) {
      number = term.coefficient;
      continue;
    }
    // `found` being set already means this is a second term with factors, so the form is not
    // linear.
    if (found || term.factors.size() != 1 || term.factors.front().power != 1 ||
        term.factors.front().atom->kind != AtomKind::symbol) {
      return std::nullopt;
    }
    found = Linear{term.factors.front().atom->symbol, term.coefficient, 0};
  }
  if (found) {
    found->number = number;
  }
  return found;
}

// The sign of r when x == r * d for a rational r != 0, else 0.
int multiple_sign(const Polynomial& x, const Polynomial& d) {
  // Terms are compared position by position, which relies on both polynomials being in canonical
  // order. The ratio r is the same for all terms or there is none.
  if (x.terms.size() != d.terms.size() || x.terms.empty()) {
    return 0;
  }
  const std::int64_t x0 = x.terms.front().coefficient;
  const std::int64_t d0 = d.terms.front().coefficient;
  for (std::size_t i = 0; i < x.terms.size(); ++i) {
    if (symbolic::compare_factors(x.terms[i].factors, d.terms[i].factors) != 0) {
      return 0;
    }
    std::int64_t left = 0;
    std::int64_t right = 0;
    // Cross-multiplying avoids fractions: for x = 4*s - 6 and d = 2*s - 3 the second terms give
    // -6*2 == -3*4, so the sign is 1. An overflow counts as no multiple, which can only lose a
    // proof.
    if (__builtin_mul_overflow(x.terms[i].coefficient, d0, &left) ||
        __builtin_mul_overflow(d.terms[i].coefficient, x0, &right) || left != right) {
      return 0;
    }
  }
  return (x0 < 0) == (d0 < 0) ? 1 : -1;
}

// Passes an error on unchanged, so the builders can wrap a polynomial rule in a single call.
Result<Extent> extent_of(Result<PolynomialPointer>&& p) {
  if (!p) {
    return std::unexpected(std::move(p).error());
  }
  return Extent::of(std::move(*p));
}

}  // namespace

// --- Symbols -------------------------------------------------------------

Result<Extent> SymbolTable::symbol(std::string name, SymbolRange range) {
  // Every refusal comes before the first container changes, so a refused declaration leaves the
  // table as it was.
  if (name.empty()) {
    return std::unexpected<GraphError>(GraphError::EmptyName{});
  }
  if (index_.contains(name)) {
    return refuse("Symbol " + symbol_text(name) + " is already declared");
  }
  if (range.min > range.max) {
    return refuse("Symbol " + symbol_text(name) + " range must satisfy min <= max");
  }
  if (range.multiple_of == 0) {
    return refuse("Symbol " + symbol_text(name) + " multiple_of must be positive");
  }
  // The range must contain a multiple, since a symbol without any admissible value would make
  // every statement about it hold vacuously.
  const std::optional<symbolic::SymbolBounds> bounds =
      rounded(range.min, range.max, range.multiple_of);
  if (!bounds) {
    return refuse("Symbol " + symbol_text(name) + " range holds no multiple of " +
                  std::to_string(range.multiple_of));
  }
  if (declared_.size() >= std::numeric_limits<std::uint32_t>::max()) {
    return refuse("Symbol table is full");
  }
  // The index is the symbol's position in declared_, symbol_polynomials_ and narrowed_, so the
  // three must always have the same length.
  const auto index = static_cast<std::uint32_t>(declared_.size());
  // This atom becomes the symbol's identity: owned compares its address, so the table and the
  // returned extent have to share it.
  Result<PolynomialPointer> polynomial =
      symbolic::atom_polynomial(symbolic::symbol_atom(index, name));
  // Each container grows in turn; a failure part way leaves the earlier ones
  // one entry longer, so they are trimmed back before the exception leaves.
  const std::size_t before = declared_.size();
  try {
    declared_.push_back(Symbol{name, range});
    symbol_polynomials_.push_back(*polynomial);
    narrowed_.push_back(*bounds);
    // The index entry goes in last, once the name is no longer needed elsewhere and can be moved.
    // The handler therefore has no entry to take out of index_.
    index_.emplace(std::move(name), index);
  } catch (...) {
    // The smaller of the two sizes shrinks a container that had grown and leaves one that had not.
    declared_.resize(std::min(declared_.size(), before));
    symbol_polynomials_.resize(std::min(symbol_polynomials_.size(), before));
    narrowed_.resize(std::min(narrowed_.size(), before));
    throw;
  }
  return Extent::of(std::move(*polynomial));
}

std::optional<Extent> SymbolTable::find(std::string_view name) const {
  const auto found = index_.find(name);
  if (found == index_.end()) {
    return std::nullopt;
  }
  return Extent::of(symbol_polynomials_[found->second]);
}

// Walks all atoms, including those inside function operands. It guards the lookups by symbol
// number in the ranges, which a foreign symbol could miss or hit wrongly.
Result<void> SymbolTable::owned(const Polynomial& p) const {
  for (const Term& term : p.terms) {
    for (const symbolic::Factor& factor : term.factors) {
      const symbolic::Atom& atom = *factor.atom;
      if (atom.kind == AtomKind::symbol) {
        // An index in range is not enough: symbol 0 of another table has the same number but a
        // different atom, so the addresses are compared as well.
        if (atom.symbol >= symbol_polynomials_.size() || &symbol_atom(atom.symbol) != &atom) {
          return refuse("Extent holds a symbol this graph does not declare");
        }
        continue;
      }
      if (auto first = owned(*atom.first); !first) {
        return first;
      }
      // fdiv and mod have one operand and leave `second` null; min and max have two.
      if (atom.second != nullptr) {
        if (auto second = owned(*atom.second); !second) {
          return second;
        }
      }
    }
  }
  return {};
}

Result<void> SymbolTable::owned(const Extent& e) const {
  // A plain number holds no symbol and so belongs to every table.
  return e.is_number() ? Result<void>() : owned(*e.expression());
}

Result<void> SymbolTable::owned(const Extent& a, const Extent& b) const {
  if (auto first = owned(a); !first) {
    return first;
  }
  return owned(b);
}

// --- Building --------------------------------------------------------------

Result<Extent> SymbolTable::add(const Extent& a, const Extent& b) const {
  if (a.is_number() && b.is_number()) {
    // Widening first keeps the carry: two 32-bit numbers sum to less than 2^33, which also fits
    // the signed 64-bit coefficient.
    const std::uint64_t sum = std::uint64_t{*a.number()} + *b.number();
    return Extent::of(symbolic::number_polynomial(static_cast<std::int64_t>(sum)));
  }
  if (auto ok = owned(a, b); !ok) {
    return std::unexpected(std::move(ok).error());
  }
  return extent_of(symbolic::add(*a.polynomial(), *b.polynomial()));
}

Result<Extent> SymbolTable::subtract(const Extent& a, const Extent& b) const {
  // The shortcut is taken only when the result is not negative, because the unsigned subtraction
  // would wrap for 3 - 5. That case goes through the polynomials, whose coefficients are signed.
  if (a.is_number() && b.is_number() && *a.number() >= *b.number()) {
    return Extent(*a.number() - *b.number());
  }
  if (auto ok = owned(a, b); !ok) {
    return std::unexpected(std::move(ok).error());
  }
  return extent_of(symbolic::subtract(*a.polynomial(), *b.polynomial()));
}

Result<Extent> SymbolTable::multiply(const Extent& a, const Extent& b) const {
  if (a.is_number() && b.is_number()) {
    // The product of two 32-bit numbers fits 64 unsigned bits but not always 64 signed ones, so
    // one past 32 bits is left to symbolic::multiply.
    const std::uint64_t product = std::uint64_t{*a.number()} * *b.number();
    if (product <= std::numeric_limits<std::uint32_t>::max()) {
      return Extent(static_cast<std::uint32_t>(product));
    }
  }
  if (auto ok = owned(a, b); !ok) {
    return std::unexpected(std::move(ok).error());
  }
  return extent_of(symbolic::multiply(*a.polynomial(), *b.polynomial()));
}

// Shared path of fdiv and mod; `kind` must be one of the two. Zero is refused here, so the rules
// below can rely on k >= 1.
Result<Extent> SymbolTable::divided(AtomKind kind, const Extent& e, std::uint32_t k) const {
  if (k == 0) {
    return refuse("Extent division by 0");
  }
  if (e.is_number()) {
    // Unsigned division already rounds down, so it agrees with the floor used for polynomials.
    return Extent(kind == AtomKind::fdiv ? *e.number() / k : *e.number() % k);
  }
  if (auto ok = owned(e); !ok) {
    return std::unexpected(std::move(ok).error());
  }
  return extent_of(kind == AtomKind::fdiv ? fdiv_of(*e.expression(), k)
                                          : mod_of(*e.expression(), k));
}

Result<Extent> SymbolTable::fdiv(const Extent& e, std::uint32_t k) const {
  return divided(AtomKind::fdiv, e, k);
}

Result<Extent> SymbolTable::mod(const Extent& e, std::uint32_t k) const {
  return divided(AtomKind::mod, e, k);
}

// Shared path of min and max, and `kind` must be one of these. A number paired with a symbolic
// extent is turned into a polynomial like the other side.
Result<Extent> SymbolTable::extremum(AtomKind kind, const Extent& a, const Extent& b) const {
  if (a.is_number() && b.is_number()) {
    return Extent(kind == AtomKind::min ? std::min(*a.number(), *b.number())
                                        : std::max(*a.number(), *b.number()));
  }
  if (auto ok = owned(a, b); !ok) {
    return std::unexpected(std::move(ok).error());
  }
  return extent_of(extremum_of(kind, *a.polynomial(), *b.polynomial()));
}

Result<Extent> SymbolTable::min(const Extent& a, const Extent& b) const {
  return extremum(AtomKind::min, a, b);
}

Result<Extent> SymbolTable::max(const Extent& a, const Extent& b) const {
  return extremum(AtomKind::max, a, b);
}

// Rebuilds the extent from the inside out under the present assumptions. Numbers come back as they
// are.
Result<Extent> SymbolTable::simplify(const Extent& e) const {
  if (e.is_number()) {
    return e;
  }
  if (auto ok = owned(e); !ok) {
    return std::unexpected(std::move(ok).error());
  }
  return extent_of(simplify_of(*e.expression()));
}

// fdiv(e, k): every coefficient splits as k*q + r with r of q's sign and
// |r| < k, and fdiv(k*Q + R, k) = Q + fdiv(R, k).
Result<PolynomialPointer> SymbolTable::fdiv_of(const Polynomial& e, std::int64_t k) const {
  if (k == 1) {
    return symbolic::canonical(e.terms);
  }
  std::vector<Term> quotient;
  std::vector<Term> rest;
  for (const Term& term : e.terms) {
    // Division truncates towards zero and a term may feed both lists. fdiv(7*s - 5, 3) splits into
    // the quotient 2*s - 1 and the rest s - 2, giving 2*s - 1 + fdiv(s - 2, 3).
    if (const std::int64_t q = term.coefficient / k; q != 0) {
      quotient.push_back(Term{q, term.factors});
    }
    if (const std::int64_t r = term.coefficient % k; r != 0) {
      rest.push_back(Term{r, term.factors});
    }
  }
  Result<PolynomialPointer> q = symbolic::canonical(std::move(quotient));
  Result<PolynomialPointer> r = symbolic::canonical(std::move(rest));
  if (!q || !r) {
    return !q ? q : r;
  }
  Result<PolynomialPointer> divided = fdiv_rest(std::move(*r), k);
  if (!divided) {
    return divided;
  }
  return symbolic::add(**q, **divided);
}

// fdiv(r, k) of a remainder whose coefficients are below k in size.
Result<PolynomialPointer> SymbolTable::fdiv_rest(PolynomialPointer r, std::int64_t k) const {
  // The number can still be negative here, and flooring matters: -2 over 3 gives -1, where
  // truncation would give 0.
  if (symbolic::is_number(*r)) {
    return symbolic::number_polynomial(floor_div(symbolic::number_of(*r), k));
  }
  auto [rest, number] = split_number(*r);
  // g is the part of k known to divide all of the rest, counting the multiples the symbols are
  // known to be.
  const std::uint64_t g =
      std::gcd(static_cast<std::uint64_t>(k), symbolic::divisor_without_number(*r, narrowed_));
  // The test for a nonzero number also ends the recursion: the inner call has number 0 and passes
  // this branch by. With s a multiple of 8, fdiv(s - 1, 4) becomes fdiv(s, 4) - 1.
  if (g == static_cast<std::uint64_t>(k) && number != 0) {
    // k divides the rest: fdiv(R + n, k) = fdiv(R, k) + fdiv(n, k).
    Result<PolynomialPointer> whole = symbolic::canonical(std::move(rest));
    if (!whole) {
      return whole;
    }
    Result<PolynomialPointer> divided = fdiv_rest(std::move(*whole), k);
    if (!divided) {
      return divided;
    }
    return symbolic::add(**divided, *symbolic::number_polynomial(floor_div(number, k)));
  }
  // With s a multiple of 4, fdiv(s + 6, 8) becomes fdiv(s + 4, 8), since sums of multiples of 4
  // cannot cross a multiple of 8 in between. The new number is a multiple of g, so this step does
  // not repeat.
  if (g > 1 && floor_mod(number, static_cast<std::int64_t>(g)) != 0) {
    // g divides the rest and k: only the multiple of g below n counts.
    const auto step = static_cast<std::int64_t>(g);
    rest.push_back(Term{floor_div(number, step) * step, {}});
    Result<PolynomialPointer> reduced = symbolic::canonical(std::move(rest));
    if (!reduced) {
      return reduced;
    }
    return fdiv_rest(std::move(*reduced), k);
  }
  const Bounds b = bounds_of(*r);
  // Floor division never decreases, so equal results at both ends fix it in between: s - 1 with s
  // in [1, 32] lies in [0, 31] and gives 0 for k = 32. The unbounded markers are not real ends and
  // must not be divided.
  if (b.lower != unbounded_below && b.upper != unbounded_above &&
      floor_div(b.lower, k) == floor_div(b.upper, k)) {
    return symbolic::number_polynomial(floor_div(b.lower, k));
  }
  // fdiv(fdiv(e, a) + n, k) = fdiv(e + a*n, a*k).
  Result<PolynomialPointer> whole_rest = symbolic::canonical(std::move(rest));
  if (!whole_rest) {
    return whole_rest;
  }
  // fdiv(fdiv(h, 2) + 1, 4) becomes fdiv(h + 2, 8). If the joined divisor or the shift overflows,
  // the nested form stays.
  if (const symbolic::AtomPointer* inner = symbolic::single_atom(**whole_rest);
      inner != nullptr && (*inner)->kind == AtomKind::fdiv) {
    std::int64_t divisor = 0;
    std::int64_t shift = 0;
    if (!__builtin_mul_overflow((*inner)->divisor, k, &divisor) &&
        !__builtin_mul_overflow((*inner)->divisor, number, &shift)) {
      Result<PolynomialPointer> shifted =
          symbolic::add(*(*inner)->first, *symbolic::number_polynomial(shift));
      if (!shifted) {
        return shifted;
      }
      // Starts again from fdiv_of, because under the larger divisor the coefficients may split
      // differently.
      return fdiv_of(**shifted, divisor);
    }
  }
  // No rule applied, so the whole remainder with its number becomes the operand of a new atom.
  return symbolic::atom_polynomial(symbolic::divided_atom(AtomKind::fdiv, std::move(r), k));
}

// mod(e, k): coefficients reduce modulo k; then divisors and bounds decide.
Result<PolynomialPointer> SymbolTable::mod_of(const Polynomial& e, std::int64_t k) const {
  if (k == 1) {
    return symbolic::number_polynomial(0);
  }
  std::vector<Term> reduced;
  for (const Term& term : e.terms) {
    // Flooring puts each coefficient in 1 to k - 1, negative ones too, and drops multiples of k:
    // mod(-s + 9, 4) becomes mod(3*s + 1, 4).
    if (const std::int64_t c = floor_mod(term.coefficient, k); c != 0) {
      reduced.push_back(Term{c, term.factors});
    }
  }
  Result<PolynomialPointer> r = symbolic::canonical(std::move(reduced));
  if (!r) {
    return r;
  }
  if (symbolic::is_number(**r)) {
    return symbolic::number_polynomial(floor_mod(symbolic::number_of(**r), k));
  }
  auto [rest, number] = split_number(**r);
  const std::uint64_t g =
      std::gcd(static_cast<std::uint64_t>(k), symbolic::divisor_without_number(**r, narrowed_));
  // The rest is a multiple of k and vanishes, leaving only the number: with s a multiple of 8,
  // mod(s + 3, 4) is 3.
  if (g == static_cast<std::uint64_t>(k)) {
    return symbolic::number_polynomial(floor_mod(number, k));
  }
  if (g > 1 && floor_mod(number, static_cast<std::int64_t>(g)) != 0) {
    // mod(R + g*q + n, k) = mod(R + g*q, k) + n for 0 < n < g.
    const auto step = static_cast<std::int64_t>(g);
    // With s a multiple of 4, mod(s + 6, 8) has g = 4 and below = 2, giving mod(s + 4, 8) + 2. The
    // recursive call sees a number that g divides, so it does not come back here.
    const std::int64_t below = floor_mod(number, step);
    rest.push_back(Term{number - below, {}});
    Result<PolynomialPointer> shifted = symbolic::canonical(std::move(rest));
    if (!shifted) {
      return shifted;
    }
    Result<PolynomialPointer> inner = mod_of(**shifted, k);
    if (!inner) {
      return inner;
    }
    return symbolic::add(**inner, *symbolic::number_polynomial(below));
  }
  const Bounds b = bounds_of(**r);
  // When all values lie in one block of k, the remainder is the value less the start of that
  // block: s in [8, 15] with k = 8 gives s - 8.
  if (b.lower != unbounded_below && b.upper != unbounded_above &&
      floor_div(b.lower, k) == floor_div(b.upper, k)) {
    std::int64_t shift = 0;
    if (!__builtin_mul_overflow(floor_div(b.lower, k), k, &shift)) {
      return symbolic::subtract(**r, *symbolic::number_polynomial(shift));
    }
  }
  // The atom holds the reduced operand, so inputs that differ by multiples of k end in the same
  // form.
  return symbolic::atom_polynomial(symbolic::divided_atom(AtomKind::mod, std::move(*r), k));
}

// min and max: the terms both sides share come out; then a decided order
// picks a side, and an undecided one makes an atom.
Result<PolynomialPointer> SymbolTable::extremum_of(AtomKind kind, const Polynomial& a,
                                                   const Polynomial& b) const {
  std::vector<Term> shared;
  std::vector<Term> left;
  std::vector<Term> right;
  std::size_t i = 0;
  std::size_t j = 0;
  // Merges the two ordered term lists. max(2*s + 4, 2*s + t) shares 2*s and leaves max(4, t) to
  // decide.
  while (i < a.terms.size() || j < b.terms.size()) {
    if (i < a.terms.size() && j < b.terms.size() &&
        symbolic::compare_factors(a.terms[i].factors, b.terms[j].factors) == 0 &&
        symbolic::degree(a.terms[i]) == symbolic::degree(b.terms[j])) {
      // Equal factors with different coefficients stay whole on both sides: nothing of 3*s and s
      // is shared.
      if (a.terms[i].coefficient == b.terms[j].coefficient) {
        shared.push_back(a.terms[i]);
      } else {
        left.push_back(a.terms[i]);
        right.push_back(b.terms[j]);
      }
      ++i;
      ++j;
      continue;
    }
    // Terms are in canonical order on both sides: take the earlier one.
    const bool take_left =
        j == b.terms.size() ||
        (i < a.terms.size() &&
         (symbolic::degree(a.terms[i]) != symbolic::degree(b.terms[j])
              ? symbolic::degree(a.terms[i]) > symbolic::degree(b.terms[j])
              : symbolic::compare_factors(a.terms[i].factors, b.terms[j].factors) < 0));
    if (take_left) {
      left.push_back(a.terms[i++]);
    } else {
      right.push_back(b.terms[j++]);
    }
  }
  Result<PolynomialPointer> common = symbolic::canonical(std::move(shared));
  Result<PolynomialPointer> x = symbolic::canonical(std::move(left));
  Result<PolynomialPointer> y = symbolic::canonical(std::move(right));
  if (!common || !x || !y) {
    return !common ? common : (!x ? x : y);
  }
  // Sides that are always equal give the one first in canonical order, so
  // that min(a, b) and min(b, a) agree.
  const bool x_first = symbolic::compare(**x, **y) <= 0;
  // Both directions are proven when the sides are always equal. The side later in canonical order
  // then does not count as below, so swapping the arguments selects the same polynomial.
  const bool x_below = x_first ? less_equal_of(**x, **y) == Decision::proven
                               : less_equal_of(**y, **x) != Decision::proven &&
                                     less_equal_of(**x, **y) == Decision::proven;
  const bool y_below = !x_below && less_equal_of(**y, **x) == Decision::proven;
  PolynomialPointer chosen;
  if (x_below || y_below) {
    // min takes the side that is below and max the other one; comparing the two flags covers all
    // four cases.
    chosen = (x_below == (kind == AtomKind::min)) ? *x : *y;
  } else {
    Result<PolynomialPointer> atom =
        symbolic::atom_polynomial(symbolic::paired_atom(kind, std::move(*x), std::move(*y)));
    if (!atom) {
      return atom;
    }
    chosen = std::move(*atom);
  }
  // The shared terms come back outside the result, since min(c + x, c + y) = c + min(x, y).
  return symbolic::add(**common, *chosen);
}

// Operands are simplified before the function around them, so a fold inside can enable one
// outside. min(s, 256), built as an atom, becomes s once s <= 256 is assumed.
Result<PolynomialPointer> SymbolTable::simplify_of(const Polynomial& p) const {
  PolynomialPointer sum = symbolic::number_polynomial(0);
  for (const Term& term : p.terms) {
    PolynomialPointer product = symbolic::number_polynomial(term.coefficient);
    for (const symbolic::Factor& factor : term.factors) {
      const symbolic::Atom& atom = *factor.atom;
      Result<PolynomialPointer> base;
      switch (atom.kind) {
        // Reuses the existing atom rather than making one, because owned recognises a symbol by
        // its address.
        case AtomKind::symbol: base = symbolic::atom_polynomial(factor.atom); break;
        case AtomKind::fdiv:
        case AtomKind::mod:
          base = simplify_of(*atom.first);
          if (base) {
            base = atom.kind == AtomKind::fdiv ? fdiv_of(**base, atom.divisor)
                                               : mod_of(**base, atom.divisor);
          }
          break;
        case AtomKind::min:
        case AtomKind::max: {
          Result<PolynomialPointer> first = simplify_of(*atom.first);
          Result<PolynomialPointer> second = simplify_of(*atom.second);
          base = !first ? first : !second ? second : extremum_of(atom.kind, **first, **second);
          break;
        }
      }
      // Multiplies the simplified base in once per power. A failed base skips the loop and is
      // returned just below it.
      for (std::uint32_t i = 0; i < factor.power && base; ++i) {
        Result<PolynomialPointer> next = symbolic::multiply(*product, **base);
        if (!next) {
          return next;
        }
        product = std::move(*next);
      }
      if (!base) {
        return base;
      }
    }
    Result<PolynomialPointer> next = symbolic::add(*sum, *product);
    if (!next) {
      return next;
    }
    sum = std::move(*next);
  }
  return sum;
}

// --- Questions -------------------------------------------------------------

Result<Bounds> SymbolTable::bounds(const Extent& e) const {
  if (e.is_number()) {
    const auto n = static_cast<std::int64_t>(*e.number());
    return Bounds{n, n, static_cast<std::uint64_t>(n)};
  }
  // Simplifying first lets assumptions made since `e` was built tighten the bounds, and it also
  // refuses foreign symbols.
  Result<Extent> simple = simplify(e);
  if (!simple) {
    return std::unexpected(std::move(simple).error());
  }
  return bounds_of(*simple->polynomial());
}

// True only when shown; false means unknown, not negative. Each known fact is tried by itself, and
// sums of several facts are not searched.
bool SymbolTable::nonnegative(const Polynomial& x) const {
  if (bounds_of(x).lower >= 0) {
    return true;
  }
  for (const PolynomialPointer& d : nonnegative_) {
    // A positive multiple of something nonnegative is nonnegative: the fact b - a >= 0 also covers
    // 2*b - 2*a.
    if (multiple_sign(x, *d) > 0) {
      return true;
    }
    // Here x is the fact plus a remainder that is itself nonnegative: b - a + 5 less b - a leaves
    // 5. A subtraction that fails is passed over.
    if (Result<PolynomialPointer> rest = symbolic::subtract(x, *d);
        rest && bounds_of(**rest).lower >= 0) {
      return true;
    }
  }
  return false;
}

// Failed arithmetic gives undecided, never a wrong verdict, and callers must not read undecided as
// either answer.
Decision SymbolTable::less_equal_of(const Polynomial& a, const Polynomial& b) const {
  Result<PolynomialPointer> room = symbolic::subtract(b, a);
  if (!room) {
    return Decision::undecided;
  }
  if (nonnegative(**room)) {
    return Decision::proven;
  }
  // a > b everywhere: a - b - 1 >= 0.
  Result<PolynomialPointer> over = symbolic::subtract(a, b);
  Result<PolynomialPointer> excess =
      over ? symbolic::add(**over, *symbolic::number_polynomial(-1)) : over;
  if (excess && nonnegative(**excess)) {
    return Decision::disproven;
  }
  return Decision::undecided;
}

// Cheap and exact tests come first. The order tests at the end cover a difference that is always
// positive or always negative.
Decision SymbolTable::equal_of(const Polynomial& a, const Polynomial& b) const {
  if (symbolic::same(a, b)) {
    return Decision::proven;
  }
  Result<PolynomialPointer> difference = symbolic::subtract(a, b);
  if (!difference) {
    return Decision::undecided;
  }
  const Polynomial& d = **difference;
  if (d.terms.empty()) {
    return Decision::proven;
  }
  // The zero difference has no terms and was handled above, so a number here is nonzero.
  if (symbolic::is_number(d)) {
    return Decision::disproven;
  }
  for (const PolynomialPointer& known : zero_) {
    // Any nonzero multiple of a polynomial known to be 0 is 0 as well, so the sign does not matter
    // here.
    if (multiple_sign(d, *known) != 0) {
      return Decision::proven;
    }
  }
  const Bounds bounds = bounds_of(d);
  if (bounds.lower == 0 && bounds.upper == 0) {
    return Decision::proven;
  }
  // Never 0: the rest's divisor does not divide the number term, or the
  // difference keeps one sign.
  const std::uint64_t divisor = symbolic::divisor_without_number(d, narrowed_);
  const std::int64_t number = split_number(d).second;
  // For 2*s against 2*t + 1 the difference has divisor 2 and number -1, whose remainder is 1, so
  // it is never 0. The upper limit keeps the cast to signed in range.
  if (divisor > 1 && divisor <= static_cast<std::uint64_t>(unbounded_above) &&
      floor_mod(number, static_cast<std::int64_t>(divisor)) != 0) {
    return Decision::disproven;
  }
  if (less_equal_of(a, b) == Decision::disproven || less_equal_of(b, a) == Decision::disproven) {
    return Decision::disproven;
  }
  return Decision::undecided;
}

Decision SymbolTable::divides_of(std::uint32_t k, const Polynomial& a) const {
  if (k == 0) {
    // 0 divides only 0, so the question becomes whether `a` is equal to the empty polynomial.
    return equal_of(a, Polynomial{});
  }
  if (k == 1) {
    return Decision::proven;
  }
  Result<PolynomialPointer> remainder = mod_of(a, k);
  if (!remainder) {
    return Decision::undecided;
  }
  if (symbolic::is_number(**remainder)) {
    return symbolic::number_of(**remainder) == 0 ? Decision::proven : Decision::disproven;
  }
  // A remainder that stays above 0 never vanishes, as with mod(s + 4, 8) + 2.
  if (bounds_of(**remainder).lower > 0) {
    return Decision::disproven;
  }
  for (const Relation& known : assumptions_) {
    // If 12 divides `a`, so does 4. An assumed divisor of 0 passes for every k, rightly, since it
    // says that `a` is 0.
    if (known.kind == Relation::Kind::divides && *known.left.number() % k == 0 &&
        symbolic::same(*known.right.polynomial(), a)) {
      return Decision::proven;
    }
  }
  return Decision::undecided;
}

// Both sides must already be simplified and owned. For divides the left side must be a plain
// number, as Relation::divides makes it.
Decision SymbolTable::decide_simplified(const Relation& relation) const {
  const PolynomialPointer a = relation.left.polynomial();
  const PolynomialPointer b = relation.right.polynomial();
  switch (relation.kind) {
    case Relation::Kind::equal: return equal_of(*a, *b);
    case Relation::Kind::less_equal: return less_equal_of(*a, *b);
    case Relation::Kind::divides: return divides_of(*relation.left.number(), *b);
  }
  return Decision::undecided;
}

Decision SymbolTable::decide(const Relation& relation) const {
  if (assumptions_.empty()) {
    // Without assumptions every canonical form is as simple as it gets: the
    // ranges it was built under are the ranges now.
    if (!owned(relation.left, relation.right)) {
      return Decision::undecided;
    }
    return decide_simplified(relation);
  }
  // simplify also tests ownership, so a foreign symbol ends as undecided on this path too.
  Result<Extent> left = simplify(relation.left);
  Result<Extent> right = simplify(relation.right);
  if (!left || !right) {
    return Decision::undecided;
  }
  return decide_simplified(Relation{relation.kind, std::move(*left), std::move(*right)});
}

// --- Assumptions -------------------------------------------------------------

Result<void> SymbolTable::assume(const Relation& relation) {
  if (auto ok = owned(relation.left, relation.right); !ok) {
    return ok;
  }
  Result<Extent> left = simplify(relation.left);
  Result<Extent> right = simplify(relation.right);
  if (!left || !right) {
    return std::unexpected(!left ? std::move(left).error() : std::move(right).error());
  }
  const Relation simple{relation.kind, *left, *right};
  // The message shows the relation as the caller gave it, not its simplified form.
  const std::string never = "Assumption never holds: " + to_string(relation);
  if (decide_simplified(simple) == Decision::disproven) {
    return refuse(never);
  }
  // The new state is built aside and moved in at the end.
  std::vector<symbolic::SymbolBounds> narrowed = narrowed_;
  std::vector<PolynomialPointer> nonnegative = nonnegative_;
  std::vector<PolynomialPointer> zero = zero_;
  const PolynomialPointer a = left->polynomial();
  const PolynomialPointer b = right->polynomial();
  // Writes to the local copy only; bounds_of is not given that copy, so it answers from the state
  // before this fact.
  const auto narrow = [&](const Polynomial& low, const Polynomial& high) {
    // low <= high: a symbol alone on one side (c*s + n, c > 0) is bounded by
    // the other side's bounds.
    if (const std::optional<Linear> l = linear(low); l && l->coefficient > 0) {
      const std::int64_t upper = bounds_of(high).upper;
      std::int64_t room = 0;
      // 2*s + 3 <= 20 leaves room 17, and rounding down gives s <= 8. Taking the smaller end means
      // a weaker fact never widens the range.
      if (upper != unbounded_above && !__builtin_sub_overflow(upper, l->number, &room)) {
        narrowed[l->symbol].upper =
            std::min(narrowed[l->symbol].upper, floor_div(room, l->coefficient));
      }
    }
    if (const std::optional<Linear> h = linear(high); h && h->coefficient > 0) {
      const std::int64_t lower = bounds_of(low).lower;
      std::int64_t room = 0;
      // The lower end rounds up instead: 11 <= 3*s + 1 leaves room 10, so s >= 4.
      if (lower != unbounded_below && !__builtin_sub_overflow(lower, h->number, &room)) {
        narrowed[h->symbol].lower =
            std::max(narrowed[h->symbol].lower, -floor_div(-room, h->coefficient));
      }
    }
  };
  switch (relation.kind) {
    case Relation::Kind::less_equal: {
      narrow(*a, *b);
      Result<PolynomialPointer> d = symbolic::subtract(*b, *a);
      if (!d) {
        return std::unexpected(std::move(d).error());
      }
      // Keeps b - a as nonnegative even when no range could be narrowed, which is what makes facts
      // between two symbols usable.
      nonnegative.push_back(std::move(*d));
      break;
    }
    case Relation::Kind::equal: {
      // Equality is two inequalities, so each side narrows the other.
      narrow(*a, *b);
      narrow(*b, *a);
      Result<PolynomialPointer> d = symbolic::subtract(*b, *a);
      Result<PolynomialPointer> e = symbolic::subtract(*a, *b);
      if (!d || !e) {
        return std::unexpected(!d ? std::move(d).error() : std::move(e).error());
      }
      // Copied here because the next line moves it. Both signs go into the nonnegative list, since
      // multiple_sign accepts only positive ratios there.
      zero.push_back(*d);
      nonnegative.push_back(std::move(*d));
      nonnegative.push_back(std::move(*e));
      break;
    }
    case Relation::Kind::divides: {
      const std::uint32_t k = *relation.left.number();
      const std::optional<Linear> l = linear(*b);
      // Only c*s without a number turns into a multiple of s. Other divisibility facts are kept
      // just as relations, where divides_of looks for the same polynomial.
      if (k > 1 && l && l->number == 0) {
        // Negating in unsigned arithmetic is defined even for the most negative coefficient.
        const std::uint64_t magnitude = l->coefficient < 0
                                            ? 0 - static_cast<std::uint64_t>(l->coefficient)
                                            : static_cast<std::uint64_t>(l->coefficient);
        // 8 divides 6*s exactly when 4 divides s: gcd(8, 6) is 2 and 8 / 2 is 4. A symbol already
        // known as a multiple of 6 then becomes a multiple of 12.
        const std::uint64_t needed = k / std::gcd(std::uint64_t{k}, magnitude);
        std::uint64_t& multiple = narrowed[l->symbol].multiple_of;
        multiple = std::lcm(multiple, needed);
      }
      break;
    }
  }
  // New ends and new multiples must be brought back in line: [1, 10] with multiples of 4 becomes
  // [4, 8]. A symbol left without any value means the assumption can never hold.
  for (symbolic::SymbolBounds& s : narrowed) {
    const std::optional<symbolic::SymbolBounds> r = rounded(s.lower, s.upper, s.multiple_of);
    if (!r) {
      return refuse(never);
    }
    s = *r;
  }
  // The push may throw and therefore comes first; the vector moves after it do not, so the table
  // takes the whole fact or none of it. The relation is stored as given, for check to evaluate at
  // real bindings.
  assumptions_.push_back(relation);
  narrowed_ = std::move(narrowed);
  nonnegative_ = std::move(nonnegative);
  zero_ = std::move(zero);
  return {};
}

}  // namespace graph
