// Symbolic extents against direct evaluation, over random expressions:
//   - a canonical form takes, at every sampled admissible binding, the
//     value its expression tree takes when evaluated directly;
//   - canonical forms that are == take equal values;
//   - a decision is never proven where a sample breaks the relation, nor
//     disproven where one keeps it;
//   - the rendering reads back to the same extent.
// Bindings are drawn from each symbol's range: its ends, their neighbours
// by the divisor, 0 and 1 where allowed, and random multiples. Tables carry
// random assumptions too; bindings that break one are not admissible and
// are skipped.

#include <doctest/doctest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "graph/symbolic/extent_text.hpp"
#include "graph/symbolic/symbol_table.hpp"

using graph::Decision;
using graph::Extent;
using graph::Relation;
using graph::SymbolTable;

namespace {

// The name of symbol `index` of a drawn table: s0, s1, ...
std::string symbol_name(std::size_t index) {
  std::string name = "s";
  name.push_back(static_cast<char>('0' + index));
  return name;
}

enum class Op { number, symbol, add, subtract, multiply, fdiv, mod, min, max };

// An expression tree as the caller wrote it, evaluated directly.
struct Tree {
  Op op = Op::number;
  std::int64_t value = 0;  // the number, the symbol's index, or the divisor
  std::shared_ptr<Tree> left;
  std::shared_ptr<Tree> right;
};

constexpr std::int64_t limit = std::int64_t{1} << 60;

// The tree's value, or nothing past `limit` in size at any step (so that
// the tree's own arithmetic cannot leave 64 bits; a canonical form's
// expanded terms still can, see check_value).
std::optional<std::int64_t> direct(const Tree& tree, const std::vector<std::int64_t>& values) {
  const auto fits = [](std::int64_t v) -> std::optional<std::int64_t> {
    return v > -limit && v < limit ? std::optional(v) : std::nullopt;
  };
  switch (tree.op) {
    case Op::number: return tree.value;
    case Op::symbol: return values[static_cast<std::size_t>(tree.value)];
    default: break;
  }
  const std::optional<std::int64_t> a = direct(*tree.left, values);
  if (!a) {
    return std::nullopt;
  }
  if (tree.op == Op::fdiv || tree.op == Op::mod) {
    const std::int64_t k = tree.value;
    const std::int64_t q = *a / k - ((*a % k != 0 && *a < 0) ? 1 : 0);
    return tree.op == Op::fdiv ? q : *a - q * k;
  }
  const std::optional<std::int64_t> b = direct(*tree.right, values);
  if (!b) {
    return std::nullopt;
  }
  // Sizes past the limit are discarded, so these cannot overflow.
  const auto absolute = [](std::int64_t v) { return v < 0 ? -v : v; };
  switch (tree.op) {
    case Op::add: return fits(*a + *b);
    case Op::subtract: return fits(*a - *b);
    case Op::multiply:
      if (*a != 0 && absolute(*b) > limit / absolute(*a)) {
        return std::nullopt;
      }
      return fits(*a * *b);
    case Op::min: return std::min(*a, *b);
    case Op::max: return std::max(*a, *b);
    default: return std::nullopt;
  }
}

class Draw {
 public:
  explicit Draw(std::uint64_t seed) : random_(seed) {}

  std::uint64_t below(std::uint64_t n) {
    return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(random_);
  }
  bool chance(std::uint64_t percent) { return below(100) < percent; }

  // A table of three to five symbols with varied ranges and divisors.
  SymbolTable table() {
    SymbolTable t;
    const std::size_t count = 3 + below(3);
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t multiple = chance(25) ? static_cast<std::uint32_t>(2 + below(7)) : 1;
      const auto min = static_cast<std::uint32_t>(chance(40) ? 0 : 1 + below(10));
      const std::uint32_t max = chance(15)   ? 4294967295U
                                : chance(30) ? min + static_cast<std::uint32_t>(below(8))
                                             : min + static_cast<std::uint32_t>(below(5000));
      const std::uint32_t top = max - max % multiple;
      const graph::SymbolRange range{min, top < min ? min + multiple : max, multiple};
      REQUIRE(t.symbol(symbol_name(i), range));
    }
    return t;
  }

  // A random tree of at most `depth` levels over the table's symbols.
  std::shared_ptr<Tree> tree(const SymbolTable& t, int depth) {
    auto node = std::make_shared<Tree>();
    if (depth == 0 || chance(25)) {
      if (chance(60)) {
        node->op = Op::symbol;
        node->value = static_cast<std::int64_t>(below(t.symbols().size()));
      } else {
        node->op = Op::number;
        node->value = static_cast<std::int64_t>(chance(50) ? below(5) : below(300));
      }
      return node;
    }
    constexpr Op ops[] = {Op::add, Op::subtract, Op::multiply, Op::fdiv, Op::mod, Op::min, Op::max};
    node->op = ops[below(std::size(ops))];
    node->left = tree(t, depth - 1);
    if (node->op == Op::fdiv || node->op == Op::mod) {
      node->value = static_cast<std::int64_t>(2 + below(chance(50) ? 3 : 40));
    } else {
      node->right = tree(t, depth - 1);
    }
    return node;
  }

  // An assumption that does not rule every binding out (the table refuses
  // the ones it can tell are impossible; the rest are kept or skipped).
  void assume_some(SymbolTable& t) {
    const std::size_t count = below(3);
    for (std::size_t i = 0; i < count; ++i) {
      const Extent s = *t.find(symbol_name(below(t.symbols().size())));
      const Extent other = *t.find(symbol_name(below(t.symbols().size())));
      const auto bound = static_cast<std::uint32_t>(below(40));
      switch (below(4)) {
        case 0: (void)t.assume(Relation::less_equal(s, bound)); break;
        case 1: (void)t.assume(Relation::less_equal(bound, s)); break;
        case 2: (void)t.assume(Relation::less_equal(s, other)); break;
        default: (void)t.assume(Relation::divides(static_cast<std::uint32_t>(2 + below(3)), s));
      }
    }
  }

  // Admissible bindings of every symbol: range ends and their neighbours,
  // 0 and 1 where allowed, random values; those breaking an assumption are
  // left out.
  std::vector<std::vector<std::int64_t>> bindings(const SymbolTable& t, std::size_t count) {
    std::vector<std::vector<std::int64_t>> out;
    for (std::size_t attempt = 0; attempt < count * 4 && out.size() < count; ++attempt) {
      std::vector<std::int64_t> values;
      graph::Bindings named;
      for (std::uint32_t i = 0; i < t.symbols().size(); ++i) {
        const graph::SymbolRange& r = t.symbols()[i].range;
        const std::uint64_t m = r.multiple_of;
        const std::uint64_t low = (r.min + m - 1) / m * m;
        const std::uint64_t high = r.max / m * m;
        std::uint64_t v = 0;
        switch (below(6)) {
          case 0: v = low; break;
          case 1: v = high; break;
          case 2: v = std::min(high, low + m); break;
          case 3: v = high - m >= low && high >= m ? high - m : low; break;
          case 4: v = r.min <= 1 && 1 <= r.max && m == 1 ? 1 : low; break;
          default: v = low + below((std::min<std::uint64_t>(high, low + 100000) - low) / m + 1) * m;
        }
        values.push_back(static_cast<std::int64_t>(v));
        named.emplace(t.symbols()[i].name, static_cast<std::uint32_t>(v));
      }
      if (t.check(named)) {
        out.push_back(std::move(values));
      }
    }
    return out;
  }

 private:
  std::mt19937_64 random_;
};

// The tree built through the table, or nothing when the table refuses a
// step (past the cap).
std::optional<Extent> build(const SymbolTable& t, const Tree& tree) {
  switch (tree.op) {
    case Op::number: return Extent(static_cast<std::uint32_t>(tree.value));
    case Op::symbol: return t.find(symbol_name(static_cast<std::size_t>(tree.value)));
    default: break;
  }
  const std::optional<Extent> a = build(t, *tree.left);
  if (!a) {
    return std::nullopt;
  }
  graph::Result<Extent> out = Extent();
  if (tree.op == Op::fdiv || tree.op == Op::mod) {
    const auto k = static_cast<std::uint32_t>(tree.value);
    out = tree.op == Op::fdiv ? t.fdiv(*a, k) : t.mod(*a, k);
  } else {
    const std::optional<Extent> b = build(t, *tree.right);
    if (!b) {
      return std::nullopt;
    }
    switch (tree.op) {
      case Op::add: out = t.add(*a, *b); break;
      case Op::subtract: out = t.subtract(*a, *b); break;
      case Op::multiply: out = t.multiply(*a, *b); break;
      case Op::min: out = t.min(*a, *b); break;
      default: out = t.max(*a, *b); break;
    }
  }
  return out ? std::optional(*out) : std::nullopt;
}

graph::Bindings named(const SymbolTable& t, const std::vector<std::int64_t>& values) {
  graph::Bindings out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    out.emplace(t.symbols()[i].name, static_cast<std::uint32_t>(values[i]));
  }
  return out;
}

// Whether evaluating an extent was refused because a step passed 64 bits. A
// canonical form expands products, so its terms can pass 64 bits where the
// tree's own steps do not (a product of (a - b) with a and b close, or a
// min whose other side is small): that is the evaluator's documented
// refusal, not a wrong value.
bool overflowed(const graph::Result<std::uint32_t>& got) {
  return !got &&
         to_string(got.error()).find("overflows 64 bits at these bindings") != std::string::npos;
}

// What evaluating `e` must give where its tree's value is `value`: that
// number within 32 bits, a refusal outside them.
void check_value(const SymbolTable& t, const Extent& e, const std::vector<std::int64_t>& values,
                 std::int64_t value) {
  const graph::Result<std::uint32_t> got = t.evaluate(e, named(t, values));
  if (overflowed(got)) {
    return;
  }
  if (value >= 0 && value <= 4294967295) {
    REQUIRE(got.has_value());
    CHECK(static_cast<std::int64_t>(*got) == value);
  } else {
    CHECK_FALSE(got.has_value());
  }
}

struct Sample {
  Extent extent;
  std::shared_ptr<Tree> tree;
};

// Whether `r` holds at `values`; none where a side's evaluation overflowed.
std::optional<bool> holds(const SymbolTable& t, const Relation& r,
                          const std::vector<std::int64_t>& values) {
  const graph::Result<std::uint32_t> a = t.evaluate(r.left, named(t, values));
  const graph::Result<std::uint32_t> b = t.evaluate(r.right, named(t, values));
  if (overflowed(a) || overflowed(b)) {
    return std::nullopt;
  }
  REQUIRE(a.has_value());
  REQUIRE(b.has_value());
  switch (r.kind) {
    case Relation::Kind::equal: return *a == *b;
    case Relation::Kind::less_equal: return *a <= *b;
    case Relation::Kind::divides: return *a == 0 ? *b == 0 : *b % *a == 0;
  }
  return false;
}

}  // namespace

TEST_CASE(
    "random expressions: canonical forms, equality, decisions and text agree with direct "
    "evaluation") {
  Draw draw(0x5eed5eedULL);
  std::size_t built = 0;
  std::size_t compared = 0;
  std::size_t decided = 0;
  std::size_t equal_pairs = 0;
  for (int round = 0; round < 300; ++round) {
    SymbolTable t = draw.table();
    draw.assume_some(t);
    const std::vector<std::vector<std::int64_t>> samples = draw.bindings(t, 12);
    if (samples.empty()) {
      continue;
    }
    std::vector<Sample> kept;
    for (int i = 0; i < 30; ++i) {
      const std::shared_ptr<Tree> tree = draw.tree(t, 1 + static_cast<int>(draw.below(4)));
      const std::optional<Extent> e = build(t, *tree);
      if (!e) {
        continue;
      }
      ++built;
      CAPTURE(graph::to_string(*e));
      // The text reads back to the same extent.
      const auto read = graph::parse_extent(graph::to_string(*e), t);
      REQUIRE(read.has_value());
      CHECK(*read == *e);
      for (const std::vector<std::int64_t>& values : samples) {
        if (const std::optional<std::int64_t> value = direct(*tree, values)) {
          check_value(t, *e, values, *value);
          ++compared;
        }
      }
      kept.push_back({*e, tree});
    }
    for (std::size_t i = 0; i < kept.size(); ++i) {
      for (std::size_t j = i + 1; j < kept.size(); ++j) {
        const Extent& a = kept[i].extent;
        const Extent& b = kept[j].extent;
        CAPTURE(graph::to_string(a));
        CAPTURE(graph::to_string(b));
        // Equal canonical forms render alike and take equal values.
        CHECK((a == b) == (graph::to_string(a) == graph::to_string(b)));
        std::vector<Relation> relations = {Relation::equal(a, b), Relation::less_equal(a, b)};
        relations.push_back(Relation::divides(static_cast<std::uint32_t>(2 + draw.below(4)), a));
        if (a == b) {
          ++equal_pairs;
          CHECK(t.decide(Relation::equal(a, b)) == Decision::proven);
        }
        for (const Relation& r : relations) {
          const Decision decision = t.decide(r);
          if (decision == Decision::undecided) {
            continue;
          }
          ++decided;
          for (const std::vector<std::int64_t>& values : samples) {
            // Only where both sides are extents there (0 to 2^32 - 1).
            const std::optional<std::int64_t> x = direct(*kept[i].tree, values);
            const std::optional<std::int64_t> y = direct(*kept[j].tree, values);
            if (!x || !y || *x < 0 || *y < 0 || *x > 4294967295 || *y > 4294967295) {
              continue;
            }
            CAPTURE(graph::to_string(r));
            CAPTURE(decision);
            if (const std::optional<bool> held = holds(t, r, values)) {
              CHECK(*held == (decision == Decision::proven));
            }
          }
        }
      }
    }
  }
  MESSAGE("built ", built, " extents, compared ", compared, " values, checked ", decided,
          " decisions, ", equal_pairs, " equal pairs");
  CHECK(built > 5000);
  CHECK(decided > 1000);
}

TEST_CASE("random expressions: sums and products in any order give one canonical form") {
  Draw draw(0xc0ffeeULL);
  for (int round = 0; round < 200; ++round) {
    const SymbolTable t = draw.table();
    const std::optional<Extent> a = build(t, *draw.tree(t, 2));
    const std::optional<Extent> b = build(t, *draw.tree(t, 2));
    const std::optional<Extent> c = build(t, *draw.tree(t, 2));
    if (!a || !b || !c) {
      continue;
    }
    const auto sum = [&](const Extent& x, const Extent& y) { return t.add(x, y); };
    const auto product = [&](const Extent& x, const Extent& y) { return t.multiply(x, y); };
    CAPTURE(graph::to_string(*a));
    CAPTURE(graph::to_string(*b));
    CAPTURE(graph::to_string(*c));
    const graph::Result<Extent> ab = sum(*a, *b);
    const graph::Result<Extent> ba = sum(*b, *a);
    REQUIRE(ab.has_value());
    CHECK(*ab == *ba);
    const graph::Result<Extent> left = product(*a, *sum(*b, *c));
    const graph::Result<Extent> bc = product(*a, *b);
    const graph::Result<Extent> ac = product(*a, *c);
    if (left && bc && ac) {
      const graph::Result<Extent> right = sum(*bc, *ac);
      if (right) {
        CHECK(*left == *right);
      }
    }
    const graph::Result<Extent> back = t.subtract(*ab, *b);
    REQUIRE(back.has_value());
    CHECK(*back == *a);
    CHECK(*t.min(*a, *b) == *t.min(*b, *a));
    CHECK(*t.max(*a, *b) == *t.max(*b, *a));
  }
}
