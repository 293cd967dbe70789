// SymbolTable::check and SymbolTable::evaluate: extents at bindings.

#include <limits>

#include "graph/symbolic/extent_text.hpp"
#include "graph/symbolic/symbol_table.hpp"

namespace graph {

using symbolic::AtomKind;
using symbolic::Polynomial;

namespace {

std::unexpected<GraphError> refuse(std::string message) {
  return std::unexpected<GraphError>(GraphError::InvalidShape{std::move(message)});
}

// The value of `p` with every symbol's value from `value_of`, in 64 signed
// bits; nothing past them. `value_of` gives nothing for an unbound symbol,
// which makes `unbound` its index.
struct Evaluator {
  // Holds one slot per declared symbol, indexed by symbol number. It is a reference, so the vector
  // must outlive the evaluator.
  const std::vector<std::optional<std::int64_t>>& values;
  std::optional<std::uint32_t> unbound;
  bool overflow = false;

  // Multiplies each term out from its coefficient: 768*batch*sequence at batch = 2, sequence = 3
  // runs through 768, 1536 and 4608. A number term has no factors and adds its coefficient; a
  // polynomial without terms gives 0.
  std::optional<std::int64_t> polynomial(const Polynomial& p) {
    std::int64_t sum = 0;
    for (const symbolic::Term& term : p.terms) {
      std::int64_t product = term.coefficient;
      for (const symbolic::Factor& factor : term.factors) {
        const std::optional<std::int64_t> base = atom(*factor.atom);
        if (!base) {
          return std::nullopt;
        }
        // Repeated multiplication gives each step of the power its own overflow check.
        for (std::uint32_t i = 0; i < factor.power; ++i) {
          if (__builtin_mul_overflow(product, *base, &product)) {
            overflow = true;
            return std::nullopt;
          }
        }
      }
      if (__builtin_add_overflow(sum, product, &sum)) {
        overflow = true;
        return std::nullopt;
      }
    }
    return sum;
  }

  // Calls polynomial for its operands, so the two recurse as deep as the functions nest; an
  // operand without a value passes straight up.
  std::optional<std::int64_t> atom(const symbolic::Atom& a) {
    switch (a.kind) {
      case AtomKind::symbol:
        if (!values[a.symbol]) {
          unbound = a.symbol;
        }
        return values[a.symbol];
      case AtomKind::fdiv:
      case AtomKind::mod: {
        const std::optional<std::int64_t> e = polynomial(*a.first);
        if (!e) {
          return std::nullopt;
        }
        return a.kind == AtomKind::fdiv ? symbolic::floor_div(*e, a.divisor)
                                        : symbolic::floor_mod(*e, a.divisor);
      }
      case AtomKind::min:
      case AtomKind::max: {
        const std::optional<std::int64_t> x = polynomial(*a.first);
        // The second side is read only when the first has a value, so `unbound` keeps the first
        // missing symbol found.
        const std::optional<std::int64_t> y = x ? polynomial(*a.second) : std::nullopt;
        if (!y) {
          return std::nullopt;
        }
        return a.kind == AtomKind::min ? std::min(*x, *y) : std::max(*x, *y);
      }
    }
    return std::nullopt;
  }
};

}  // namespace

// Tests against the range as declared, not as narrowed by assumptions. The remainder is defined
// because symbol refuses a multiple_of of 0.
Result<void> SymbolTable::admissible(std::uint32_t index, std::uint32_t value) const {
  const SymbolRange& range = declared_[index].range;
  const std::string shown = symbol_text(declared_[index].name);
  if (value < range.min || value > range.max) {
    return refuse("Binding " + shown + " = " + std::to_string(value) + " is outside [" +
                  std::to_string(range.min) + ", " + std::to_string(range.max) + "]");
  }
  if (value % range.multiple_of != 0) {
    return refuse("Binding " + shown + " = " + std::to_string(value) + " is not a multiple of " +
                  std::to_string(range.multiple_of));
  }
  return {};
}

// Bindings may be partial. Each bound value is tested against its own symbol first, then the
// assumptions are evaluated over the values collected.
Result<void> SymbolTable::check(const Bindings& bindings) const {
  std::vector<std::optional<std::int64_t>> values(declared_.size());
  for (const auto& [name, value] : bindings) {
    const auto found = index_.find(name);
    if (found == index_.end()) {
      return refuse("Binding names no symbol: " + symbol_text(name));
    }
    if (auto ok = admissible(found->second, value); !ok) {
      return ok;
    }
    values[found->second] = value;
  }
  for (const Relation& relation : assumptions_) {
    // A fresh evaluator per relation keeps an unbound symbol in one from skipping the next.
    Evaluator evaluator{values, std::nullopt};
    const std::optional<std::int64_t> a = evaluator.polynomial(*relation.left.polynomial());
    const std::optional<std::int64_t> b =
        a ? evaluator.polynomial(*relation.right.polynomial()) : std::nullopt;
    if (evaluator.unbound) {
      continue;  // a fact about symbols that stay symbolic
    }
    bool holds = false;
    // With no unbound symbol, an empty side means overflow; `holds` then stays false and the
    // bindings are refused.
    if (a && b) {
      switch (relation.kind) {
        case Relation::Kind::equal: holds = *a == *b; break;
        case Relation::Kind::less_equal: holds = *a <= *b; break;
        // 0 divides only 0, and testing for it first avoids a remainder by zero.
        case Relation::Kind::divides: holds = *a == 0 ? *b == 0 : *b % *a == 0; break;
      }
    }
    if (!holds) {
      return refuse("Assumption does not hold at these bindings: " + to_string(relation));
    }
  }
  return {};
}

// Unlike check, ignores names the table does not know and does not test the assumptions. A number
// is returned without a look at the bindings.
Result<std::uint32_t> SymbolTable::evaluate(const Extent& e, const Bindings& bindings) const {
  if (e.is_number()) {
    return *e.number();
  }
  // The evaluator indexes `values` by symbol number, so a foreign symbol has to be refused before
  // it runs.
  if (auto ok = owned(e); !ok) {
    return std::unexpected(std::move(ok).error());
  }
  std::vector<std::optional<std::int64_t>> values(declared_.size());
  for (const auto& [name, value] : bindings) {
    if (const auto found = index_.find(name); found != index_.end()) {
      if (auto ok = admissible(found->second, value); !ok) {
        return std::unexpected(std::move(ok).error());
      }
      values[found->second] = value;
    }
  }
  Evaluator evaluator{values, std::nullopt};
  const std::optional<std::int64_t> value = evaluator.polynomial(*e.expression());
  // Comes before the test for an empty value, because a missing binding leaves `value` empty too.
  if (evaluator.unbound) {
    return refuse("Symbol " + symbol_text(declared_[*evaluator.unbound].name) + " has no binding");
  }
  if (!value) {
    return refuse("Extent " + to_string(e) + " overflows 64 bits at these bindings");
  }
  // Only the final value has to fit 32 unsigned bits; s - 4 at s = 3 gives -1 and is refused.
  if (*value < 0 || *value > std::numeric_limits<std::uint32_t>::max()) {
    return refuse("Extent " + to_string(e) + " is " + std::to_string(*value) +
                  " at these bindings, outside 32 bits");
  }
  return static_cast<std::uint32_t>(*value);
}

}  // namespace graph
