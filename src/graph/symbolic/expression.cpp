/*
 * Builds and compares canonical integer polynomials. add, subtract, multiply and scale gather raw
 * terms, make their own overflow checks and hand the terms to canonical, which sorts, merges,
 * hashes and caps them. number_polynomial and atom_polynomial bypass canonical, so they must give
 * the same hash and size it would. Comparison recurses from polynomials through factors to atoms
 * and back into an atom's arguments, and both the sort and the merge depend on that order.
 */
#include "graph/symbolic/expression.hpp"

#include <algorithm>
#include <compare>
#include <functional>
#include <limits>
#include <utility>

namespace graph::symbolic {

namespace {

// The result depends on the order in which values are mixed in, so equal nodes hash alike only
// because their terms and factors are already in canonical order.
std::uint64_t mix(std::uint64_t seed, std::uint64_t value) noexcept {
  seed ^= value + 0x9E3779B97F4A7C15ULL + (seed << 6U) + (seed >> 2U);
  return seed;
}

int three_way(auto a, auto b) noexcept { return a < b ? -1 : (a > b ? 1 : 0); }

std::uint64_t term_hash(const Term& term) noexcept {
  std::uint64_t seed = static_cast<std::uint64_t>(term.coefficient);
  for (const Factor& factor : term.factors) {
    seed = mix(mix(seed, factor.atom->hash), factor.power);
  }
  return seed;
}

// Terms ordered by their factors: higher degree first, then the factors.
bool term_before(const Term& a, const Term& b) noexcept {
  // Coefficients take no part, so like terms compare equal here, which puts them side by side for
  // canonical to merge. x^2*y, of degree 3, goes before x*y, of degree 2.
  const std::uint32_t da = degree(a);
  const std::uint32_t db = degree(b);
  if (da != db) {
    return da > db;
  }
  return compare_factors(a.factors, b.factors) < 0;
}

std::uint32_t term_size(const Term& term) noexcept {
  // The term counts as 1 and each atom adds its arguments' terms once, whatever its power: fdiv(x
  // + 1, 2)^3 has size 1 + 2 = 3.
  std::uint32_t size = 1;
  for (const Factor& factor : term.factors) {
    size += factor.atom->size;
  }
  return size;
}

}  // namespace

GraphError too_large() {
  return GraphError::InvalidShape{"Extent expression exceeds " +
                                  std::to_string(max_expression_terms) +
                                  " terms or 64-bit coefficients"};
}

std::uint32_t degree(const Term& term) noexcept {
  std::uint32_t total = 0;
  for (const Factor& factor : term.factors) {
    total += factor.power;
  }
  return total;
}

int compare(const Atom& a, const Atom& b) noexcept {
  if (&a == &b) {
    return 0;
  }
  if (a.kind != b.kind) {
    return three_way(a.kind, b.kind);
  }
  if (a.kind == AtomKind::symbol) {
    if (a.symbol != b.symbol) {
      return three_way(a.symbol, b.symbol);
    }
    const int names = a.name.compare(b.name);
    return three_way(names, 0);
  }
  // min and max atoms both leave divisor at 0, so they fall through to their arguments.
  if (a.divisor != b.divisor) {
    return three_way(a.divisor, b.divisor);
  }
  if (const int first = compare(*a.first, *b.first); first != 0) {
    return first;
  }
  // Both are null for fdiv and mod, whose kinds, divisors and first arguments already matched, and
  // the result is then 0.
  if (a.second == nullptr || b.second == nullptr) {
    return three_way(a.second != nullptr, b.second != nullptr);
  }
  return compare(*a.second, *b.second);
}

int compare_factors(std::span<const Factor> a, std::span<const Factor> b) noexcept {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (const int atoms = compare(*a[i].atom, *b[i].atom); atoms != 0) {
      return atoms;
    }
    if (a[i].power != b[i].power) {
      return three_way(b[i].power, a[i].power);  // the higher power first
    }
  }
  return three_way(a.size(), b.size());
}

int compare(const Polynomial& a, const Polynomial& b) noexcept {
  if (&a == &b) {
    return 0;
  }
  const std::size_t common = std::min(a.terms.size(), b.terms.size());
  for (std::size_t i = 0; i < common; ++i) {
    const Term& x = a.terms[i];
    const Term& y = b.terms[i];
    // When neither term goes before the other their factors match, and only then do the
    // coefficients decide: 2*x orders before 3*x, and x before x + 1.
    if (term_before(x, y)) {
      return -1;
    }
    if (term_before(y, x)) {
      return 1;
    }
    if (x.coefficient != y.coefficient) {
      return three_way(x.coefficient, y.coefficient);
    }
  }
  return three_way(a.terms.size(), b.terms.size());
}

bool same(const Polynomial& a, const Polynomial& b) noexcept {
  // The cheap tests come first and settle most unequal pairs. Equal hashes don't prove equality,
  // so compare still has to confirm it.
  return &a == &b || (a.hash == b.hash && a.size == b.size && compare(a, b) == 0);
}

AtomPointer symbol_atom(std::uint32_t index, std::string name) {
  auto atom = std::make_shared<Atom>();
  atom->kind = AtomKind::symbol;
  atom->symbol = index;
  // The hash has to read name before the move below gives it away. size stays 0, as a symbol has
  // no arguments.
  atom->hash = mix(mix(0, index), std::hash<std::string>{}(name));
  atom->name = std::move(name);
  return atom;
}

AtomPointer divided_atom(AtomKind kind, PolynomialPointer e, std::int64_t divisor) {
  auto atom = std::make_shared<Atom>();
  atom->kind = kind;
  atom->divisor = divisor;
  atom->hash = mix(mix(mix(0x51, static_cast<std::uint64_t>(kind)), e->hash),
                   static_cast<std::uint64_t>(divisor));
  atom->size = e->size;
  atom->first = std::move(e);
  return atom;
}

AtomPointer paired_atom(AtomKind kind, PolynomialPointer first, PolynomialPointer second) {
  // Ordering the pair first makes min(a, b) and min(b, a) build atoms with the same arguments and
  // the same hash, so they compare equal.
  if (compare(*second, *first) < 0) {
    std::swap(first, second);
  }
  auto atom = std::make_shared<Atom>();
  atom->kind = kind;
  atom->hash = mix(mix(mix(0x93, static_cast<std::uint64_t>(kind)), first->hash), second->hash);
  atom->size = first->size + second->size;
  atom->first = std::move(first);
  atom->second = std::move(second);
  return atom;
}

Result<PolynomialPointer> canonical(std::vector<Term> terms) {
  std::sort(terms.begin(), terms.end(), term_before);
  std::vector<Term> merged;
  merged.reserve(terms.size());
  for (Term& term : terms) {
    if (!merged.empty() && compare_factors(merged.back().factors, term.factors) == 0) {
      std::int64_t sum = 0;
      if (__builtin_add_overflow(merged.back().coefficient, term.coefficient, &sum)) {
        return std::unexpected(too_large());
      }
      merged.back().coefficient = sum;
      // Removing a cancelled term leaves a term with other factors, or none, at the back. With
      // coefficients 2, -2 and 5 on x, the first two cancel and 5*x is then pushed afresh.
      if (sum == 0) {
        merged.pop_back();
      }
      continue;
    }
    if (term.coefficient != 0) {
      merged.push_back(std::move(term));
    }
  }
  auto polynomial = std::make_shared<Polynomial>();
  std::uint64_t hash = 0x2545F4914F6CDD1DULL;
  std::uint32_t size = 0;
  for (const Term& term : merged) {
    hash = mix(hash, term_hash(term));
    size += term_size(term);
    // Sizes are counted after merging, so like terms count once.
    if (size > max_expression_terms) {
      return std::unexpected(too_large());
    }
  }
  polynomial->terms = std::move(merged);
  polynomial->hash = hash;
  polynomial->size = size;
  return PolynomialPointer(std::move(polynomial));
}

Result<PolynomialPointer> add(const Polynomial& a, const Polynomial& b) {
  std::vector<Term> terms;
  terms.reserve(a.terms.size() + b.terms.size());
  terms.insert(terms.end(), a.terms.begin(), a.terms.end());
  terms.insert(terms.end(), b.terms.begin(), b.terms.end());
  return canonical(std::move(terms));
}

Result<PolynomialPointer> scale(const Polynomial& a, std::int64_t factor) {
  std::vector<Term> terms = a.terms;
  for (Term& term : terms) {
    // A factor of 0 turns every coefficient to 0, and canonical then drops them all, which gives
    // the empty polynomial.
    if (__builtin_mul_overflow(term.coefficient, factor, &term.coefficient)) {
      return std::unexpected(too_large());
    }
  }
  return canonical(std::move(terms));
}

Result<PolynomialPointer> subtract(const Polynomial& a, const Polynomial& b) {
  std::vector<Term> terms;
  terms.reserve(a.terms.size() + b.terms.size());
  terms.insert(terms.end(), a.terms.begin(), a.terms.end());
  for (const Term& term : b.terms) {
    // -2^63 has no positive counterpart in 64 bits, so negating it would overflow.
    if (term.coefficient == std::numeric_limits<std::int64_t>::min()) {
      return std::unexpected(too_large());
    }
    terms.push_back(Term{-term.coefficient, term.factors});
  }
  return canonical(std::move(terms));
}

namespace {

// The factors of a product of two terms, merged in canonical order.
std::vector<Factor> product_factors(const std::vector<Factor>& a, const std::vector<Factor>& b) {
  // Walks both lists as a merge, which needs each to be sorted with no atom twice. x^2*y times y*z
  // gives x^2*y^2*z, the shared y adding its powers.
  std::vector<Factor> factors;
  factors.reserve(a.size() + b.size());
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() || j < b.size()) {
    if (j == b.size()) {
      factors.push_back(a[i++]);
      continue;
    }
    if (i == a.size()) {
      factors.push_back(b[j++]);
      continue;
    }
    const int order = compare(*a[i].atom, *b[j].atom);
    if (order < 0) {
      factors.push_back(a[i++]);
    } else if (order > 0) {
      factors.push_back(b[j++]);
    } else {
      factors.push_back(Factor{a[i].atom, a[i].power + b[j].power});
      ++i;
      ++j;
    }
  }
  return factors;
}

}  // namespace

Result<PolynomialPointer> multiply(const Polynomial& a, const Polynomial& b) {
  // Products are counted before like terms merge, so 9 terms times 8 is refused at 72 even if
  // merging would leave fewer.
  if (a.terms.size() * b.terms.size() > max_expression_terms) {
    return std::unexpected(too_large());
  }
  std::vector<Term> terms;
  terms.reserve(a.terms.size() * b.terms.size());
  for (const Term& x : a.terms) {
    for (const Term& y : b.terms) {
      if (degree(x) + degree(y) > max_term_degree) {
        return std::unexpected(too_large());
      }
      Term term;
      if (__builtin_mul_overflow(x.coefficient, y.coefficient, &term.coefficient)) {
        return std::unexpected(too_large());
      }
      term.factors = product_factors(x.factors, y.factors);
      terms.push_back(std::move(term));
    }
  }
  return canonical(std::move(terms));
}

PolynomialPointer number_polynomial(std::int64_t number) {
  auto polynomial = std::make_shared<Polynomial>();
  if (number != 0) {
    polynomial->terms.push_back(Term{number, {}});
  }
  // The seed and the mixing must match canonical. If they differed, same would tell a 5 built here
  // apart from a 5 folded from 2 + 3. The number 0 has no terms, so its hash is the bare seed and
  // its size 0.
  std::uint64_t hash = 0x2545F4914F6CDD1DULL;
  for (const Term& term : polynomial->terms) {
    hash = mix(hash, term_hash(term));
  }
  polynomial->hash = hash;
  polynomial->size = static_cast<std::uint32_t>(polynomial->terms.size());
  return polynomial;
}

Result<PolynomialPointer> atom_polynomial(AtomPointer atom) {
  // The single term adds 1 to the atom's size, so an atom of size 63 is the largest that fits the
  // cap of 64.
  if (atom->size >= max_expression_terms) {
    return std::unexpected(too_large());
  }
  std::vector<Term> terms;
  terms.push_back(Term{1, {Factor{std::move(atom), 1}}});
  auto polynomial = std::make_shared<Polynomial>();
  std::uint64_t hash = 0x2545F4914F6CDD1DULL;
  hash = mix(hash, term_hash(terms.front()));
  polynomial->size = term_size(terms.front());
  polynomial->hash = hash;
  polynomial->terms = std::move(terms);
  return PolynomialPointer(std::move(polynomial));
}

bool is_number(const Polynomial& p) noexcept {
  return p.terms.empty() || (p.terms.size() == 1 && p.terms.front().factors.empty());
}

std::int64_t number_of(const Polynomial& p) noexcept {
  return p.terms.empty() ? 0 : p.terms.front().coefficient;
}

const AtomPointer* single_atom(const Polynomial& p) noexcept {
  // 2*x, x^2, x*y and x + 1 all give null. The pointer returned refers into p and lasts only as
  // long as p does.
  if (p.terms.size() != 1 || p.terms.front().coefficient != 1 ||
      p.terms.front().factors.size() != 1 || p.terms.front().factors.front().power != 1) {
    return nullptr;
  }
  return &p.terms.front().factors.front().atom;
}

}  // namespace graph::symbolic
