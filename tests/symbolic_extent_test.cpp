// Symbolic extents by example: declarations, canonical forms, decisions,
// assumptions, evaluation and the text, each a table of cases with the
// refusals beside them.

#include <doctest/doctest.h>

#include <functional>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "graph/symbolic/extent_text.hpp"
#include "graph/symbolic/symbol_table.hpp"

using graph::Decision;
using graph::Extent;
using graph::Relation;
using graph::SymbolRange;
using graph::SymbolTable;

namespace {

// A table with the symbols the examples use: batch and sequence (min 1),
// height, s and t (min 0), k (min 2), q (a multiple of 4), small (0 to 7).
struct Symbols {
  // The table comes first because the extents below call it in their initializers, and members are
  // initialized in declaration order. The order of the symbols matters too: it fixes how factors
  // and arguments are written, as in batch*s*t and min(s, t).
  SymbolTable table;
  Extent batch = *table.symbol("batch");
  Extent sequence = *table.symbol("sequence");
  Extent height = *table.symbol("height", {.min = 0});
  // Without a range a symbol starts at 1, so zero has to be asked for. It is what leaves max(s, 1)
  // standing while max(batch, 1) folds to batch.
  Extent s = *table.symbol("s", {.min = 0});
  Extent t = *table.symbol("t", {.min = 0});
  Extent k = *table.symbol("k", {.min = 2});
  Extent q = *table.symbol("q", {.min = 4, .multiple_of = 4});
  // An upper end of 7 lets bounds alone settle division by 8: fdiv(small, 8) is 0 and mod(small,
  // 8) is small.
  Extent small = *table.symbol("small", {.min = 0, .max = 7});

  // These helpers dereference the Result without a check, so they are for calls that must succeed.
  // A case that expects a refusal calls the table itself and hands the Result to text().
  Extent add(const Extent& a, const Extent& b) const { return *table.add(a, b); }
  Extent sub(const Extent& a, const Extent& b) const { return *table.subtract(a, b); }
  Extent mul(const Extent& a, const Extent& b) const { return *table.multiply(a, b); }
  Extent fdiv(const Extent& a, std::uint32_t by) const { return *table.fdiv(a, by); }
  Extent mod(const Extent& a, std::uint32_t by) const { return *table.mod(a, by); }
  Extent min(const Extent& a, const Extent& b) const { return *table.min(a, b); }
  Extent max(const Extent& a, const Extent& b) const { return *table.max(a, b); }
};

// Renders an accepted extent and a refusal alike as a string, so one comparison covers both
// outcomes and a mismatch shows what came back instead.
std::string text(const graph::Result<Extent>& e) {
  return e ? graph::to_string(*e) : graph::to_string(e.error());
}

}  // namespace

TEST_CASE("a number extent holds only its number") {
  static_assert(std::is_nothrow_copy_constructible_v<Extent>);
  const Extent three = 3U;
  CHECK(three.is_number());
  CHECK(three.number() == 3U);
  CHECK(three.expression() == nullptr);
  CHECK(three == Extent(3));
  CHECK_FALSE(three == Extent(4));
  // The largest 32-bit number, to show that the top of the range is held and printed as unsigned.
  CHECK(graph::to_string(Extent(4294967295U)) == "4294967295");
}

TEST_CASE("symbols: declarations and their refusals") {
  SymbolTable table;
  const Extent batch = *table.symbol("batch");
  CHECK(graph::to_string(batch) == "batch");
  // The declaration gave no range, so this pins the defaults: from 1 to the largest 32-bit number,
  // with a divisor of 1 that restricts nothing.
  CHECK(table.symbols().front() ==
        graph::Symbol{"batch", SymbolRange{.min = 1, .max = 4294967295, .multiple_of = 1}});
  struct Case {
    std::string name;
    SymbolRange range;
    std::string refusal;
  };
  // In the row for 1 to 3 by 4, the nearest multiples are 0 and 4, both outside the range, so no
  // value is left. The last row shows that a name holding a space is quoted inside the message.
  const std::vector<Case> cases = {
      {"", {}, "EmptyName"},
      {"batch", {}, R"(InvalidShape("Symbol batch is already declared"))"},
      {"h", {.min = 5, .max = 4}, R"(InvalidShape("Symbol h range must satisfy min <= max"))"},
      {"h", {.multiple_of = 0}, R"(InvalidShape("Symbol h multiple_of must be positive"))"},
      {"h",
       {.min = 1, .max = 3, .multiple_of = 4},
       R"(InvalidShape("Symbol h range holds no multiple of 4"))"},
      {"odd name",
       {.multiple_of = 0},
       R"(InvalidShape("Symbol \"odd name\" multiple_of must be positive"))"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    // The rows share one table, so a refused declaration must leave no trace: a leftover h would
    // turn the next h row into "already declared" and break the valid declaration of h after the
    // loop.
    const SymbolTable before = table;
    CHECK(text(table.symbol(c.name, c.range)) == c.refusal);
    CHECK(table == before);
  }
  // A range's ends round inwards to the divisor.
  const Extent h = *table.symbol("h", {.min = 1, .max = 30, .multiple_of = 8});
  // For 1 to 30 by 8, the first multiple at or above 1 is 8 and the last at or below 30 is 24,
  // since 32 is past the end.
  const graph::symbolic::Bounds bounds = *table.bounds(h);
  CHECK(bounds.lower == 8);
  CHECK(bounds.upper == 24);
  CHECK(bounds.divisor == 8);
}

TEST_CASE("canonical forms of the examples") {
  const Symbols x;
  struct Case {
    const char* name;
    std::function<Extent(const Symbols&)> build;
    std::string canonical;
  };
  // Several rows depend on the ranges in Symbols. As q is a multiple of 4, the 3 in q + 3 cannot
  // carry into the quotient, while 6 splits into 4 + 2 and adds one. Mod works on remainders: 5*s
  // + 7 by 4 becomes s + 3, and 4*s + 5 becomes 1.
  const std::vector<Case> cases = {
      {"numbers fold", [](const Symbols& y) { return y.add(3, 4); }, "7"},
      {"like terms collect", [](const Symbols& y) { return y.add(y.s, y.s); }, "2*s"},
      {"a term cancels", [](const Symbols& y) { return y.sub(y.add(y.s, 3), y.s); }, "3"},
      {"2*sequence + 1", [](const Symbols& y) { return y.add(1, y.mul(y.sequence, 2)); },
       "2*sequence + 1"},
      {"the product of a view target",
       [](const Symbols& y) { return y.mul(y.mul(y.mul(y.batch, y.sequence), 12), 64); },
       "768*batch*sequence"},
      {"a product distributes",
       [](const Symbols& y) { return y.mul(y.add(y.s, 1), y.sub(y.s, 1)); }, "s^2 - 1"},
      {"a negative first term", [](const Symbols& y) { return y.sub(4, y.s); }, "-s + 4"},
      {"max(batch, 1) is batch", [](const Symbols& y) { return y.max(y.batch, 1); }, "batch"},
      {"min(batch, 0) is 0", [](const Symbols& y) { return y.min(y.batch, 0); }, "0"},
      {"min(s, 0) is 0 when s may be 0", [](const Symbols& y) { return y.min(y.s, 0); }, "0"},
      {"max(s, 1) stays when s may be 0", [](const Symbols& y) { return y.max(y.s, 1); },
       "max(s, 1)"},
      {"min orders its arguments", [](const Symbols& y) { return y.min(256, y.sequence); },
       "min(sequence, 256)"},
      {"min's shared terms come out",
       [](const Symbols& y) { return y.min(y.add(y.s, 1), y.add(y.t, 1)); }, "min(s, t) + 1"},
      {"min(k, 1) with k >= 2", [](const Symbols& y) { return y.min(y.k, 1); }, "1"},
      {"fdiv(4*s + 3, 4) is s", [](const Symbols& y) { return y.fdiv(y.add(y.mul(4, y.s), 3), 4); },
       "s"},
      {"fdiv(k*q + r, k) = q + fdiv(r, k)",
       [](const Symbols& y) { return y.fdiv(y.add(y.mul(8, y.s), y.t), 4); }, "2*s + fdiv(t, 4)"},
      {"a window", [](const Symbols& y) { return y.add(y.fdiv(y.sub(y.height, 1), 32), 1); },
       "fdiv(height - 1, 32) + 1"},
      {"fdiv(fdiv(e, a), b) = fdiv(e, a*b)",
       [](const Symbols& y) { return y.fdiv(y.fdiv(y.s, 2), 3); }, "fdiv(s, 6)"},
      {"two stride-2 windows",
       [](const Symbols& y) {
         // With once = fdiv(height - 1, 2) + 1, the + 1 cancels against the - 1 of the second
         // window. That leaves an fdiv by 2 of an fdiv by 2, which merges into one fdiv by 4.
         const Extent once = y.add(y.fdiv(y.sub(y.height, 1), 2), 1);
         return y.add(y.fdiv(y.sub(once, 1), 2), 1);
       },
       "fdiv(height - 1, 4) + 1"},
      {"a divisor takes the number's remainder",
       [](const Symbols& y) { return y.fdiv(y.add(y.q, 3), 4); }, "fdiv(q, 4)"},
      {"a divisor decides fdiv of a number",
       [](const Symbols& y) { return y.fdiv(y.add(y.q, 6), 4); }, "fdiv(q, 4) + 1"},
      {"bounds decide fdiv", [](const Symbols& y) { return y.fdiv(y.small, 8); }, "0"},
      {"mod of a multiple", [](const Symbols& y) { return y.mod(y.q, 4); }, "0"},
      {"mod reduces coefficients",
       [](const Symbols& y) { return y.mod(y.add(y.mul(5, y.s), 7), 4); }, "mod(s + 3, 4)"},
      {"mod by bounds", [](const Symbols& y) { return y.mod(y.small, 8); }, "small"},
      {"mod of 4*s + 5", [](const Symbols& y) { return y.mod(y.add(y.mul(4, y.s), 5), 4); }, "1"},
      {"fdiv of an fdiv squared",
       [](const Symbols& y) { return y.mul(y.fdiv(y.s, 2), y.fdiv(y.s, 2)); }, "fdiv(s, 2)^2"},
      {"factors in declaration order",
       [](const Symbols& y) { return y.mul(y.t, y.mul(y.s, y.batch)); }, "batch*s*t"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    const Extent e = c.build(x);
    CHECK(graph::to_string(e) == c.canonical);
    // The text reads back to the same canonical extent.
    const auto read = graph::parse_extent(c.canonical, x.table);
    // Stops the test case here if the text did not parse, since the next check dereferences the
    // result.
    REQUIRE(read.has_value());
    CHECK(*read == e);
  }
  // A folded sum has to become a plain number extent, not an expression that happens to print as
  // one.
  CHECK(x.add(3, 4).is_number());
  // Grouping must not show in the result: multiplying by 12 and then 64 gives the same extent as
  // multiplying by 768 at once.
  CHECK(x.mul(x.mul(x.batch, x.sequence), 768) == x.mul(x.mul(x.mul(x.batch, x.sequence), 12), 64));
  CHECK_FALSE(x.mul(x.batch, x.sequence) == x.mul(x.batch, x.s));
}

TEST_CASE("decisions: proven, disproven or undecided") {
  Symbols x;
  // The range 6 to 100 gives the three outcomes of a comparison: a limit of 100 covers it, 5 lies
  // below it, and 50 falls inside it and stays undecided.
  const Extent bounded = *x.table.symbol("bounded", {.min = 6, .max = 100});
  struct Case {
    const char* name;
    Relation relation;
    Decision decision;
  };
  // Disproven means that no permitted value fits: 3*k is at least 6, 2*s is even, and 4*s + 2
  // leaves remainder 2. Undecided means that the declared facts allow both answers: q may be 4 or
  // 8, so 8 may or may not divide it.
  const std::vector<Case> cases = {
      {"batch == batch", Relation::equal(x.batch, x.batch), Decision::proven},
      {"batch == batch + 1", Relation::equal(x.batch, x.add(x.batch, 1)), Decision::disproven},
      {"3*k == 3 with k >= 2", Relation::equal(x.mul(3, x.k), 3), Decision::disproven},
      {"sequence == 512", Relation::equal(x.sequence, 512), Decision::undecided},
      {"s == t", Relation::equal(x.s, x.t), Decision::undecided},
      {"2*s == 3 by parity", Relation::equal(x.mul(2, x.s), 3), Decision::disproven},
      {"min(s, t) == min(t, s)", Relation::equal(x.min(x.s, x.t), x.min(x.t, x.s)),
       Decision::proven},
      {"bounded <= 100", Relation::less_equal(bounded, 100), Decision::proven},
      {"bounded <= 5", Relation::less_equal(bounded, 5), Decision::disproven},
      {"bounded == 5", Relation::equal(bounded, 5), Decision::disproven},
      {"bounded <= 50", Relation::less_equal(bounded, 50), Decision::undecided},
      {"s <= s + t", Relation::less_equal(x.s, x.add(x.s, x.t)), Decision::proven},
      {"batch <= 0", Relation::less_equal(x.batch, 0), Decision::disproven},
      {"0 <= s", Relation::less_equal(0, x.s), Decision::proven},
      {"4 divides 8*s", Relation::divides(4, x.mul(8, x.s)), Decision::proven},
      {"4 divides 4*s + 2", Relation::divides(4, x.add(x.mul(4, x.s), 2)), Decision::disproven},
      {"4 divides s", Relation::divides(4, x.s), Decision::undecided},
      {"4 divides q", Relation::divides(4, x.q), Decision::proven},
      {"8 divides q", Relation::divides(8, x.q), Decision::undecided},
      {"1 divides s", Relation::divides(1, x.s), Decision::proven},
      {"0 divides batch", Relation::divides(0, x.batch), Decision::disproven},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    CHECK(x.table.decide(c.relation) == c.decision);
  }
}

TEST_CASE("assumptions narrow ranges and settle decisions") {
  Symbols x;
  // Built before the assumption on purpose, to compare this stored form with what the same call
  // gives afterwards.
  const Extent clipped = x.min(256, x.sequence);
  CHECK(graph::to_string(clipped) == "min(sequence, 256)");
  REQUIRE(x.table.assume(Relation::less_equal(x.sequence, 256)));
  CHECK(graph::to_string(x.min(256, x.sequence)) == "sequence");
  // An extent built before keeps its form; simplify and decide see the fact.
  CHECK(graph::to_string(clipped) == "min(sequence, 256)");
  // Simplifying rebuilds the form under the current facts: with sequence at most 256, the min is
  // sequence itself.
  CHECK(*x.table.simplify(clipped) == x.sequence);
  CHECK(x.table.decide(Relation::equal(clipped, x.sequence)) == Decision::proven);
  CHECK(x.table.decide(Relation::less_equal(x.sequence, 300)) == Decision::proven);

  // An equality is proven, and so are its multiples.
  CHECK(x.table.decide(Relation::equal(x.mul(x.batch, x.s), x.t)) == Decision::undecided);
  // The product is not a single symbol, so this fact cannot be kept as a narrower range of batch
  // or s; it has to be used as a relation between expressions.
  REQUIRE(x.table.assume(Relation::equal(x.mul(x.batch, x.s), x.t)));
  CHECK(x.table.decide(Relation::equal(x.mul(x.batch, x.s), x.t)) == Decision::proven);
  // Both sides are the assumed equality times 768, with the factors given in another order.
  CHECK(x.table.decide(Relation::equal(x.mul(768, x.t), x.mul(x.mul(x.batch, x.s), 768))) ==
        Decision::proven);

  // A divisor: mod and fdiv see it.
  REQUIRE(x.table.assume(Relation::divides(4, x.height)));
  // Nothing in the declaration of height settles this; the remainder is known from the assumption
  // just made.
  CHECK(x.mod(x.height, 4) == 0);
  // Divisibility by 4 implies divisibility by 2, though the assumption names just 4.
  CHECK(x.table.decide(Relation::divides(2, x.height)) == Decision::proven);

  // A general inequality is used as it stands.
  REQUIRE(x.table.assume(Relation::less_equal(x.s, x.t)));
  // Follows in two steps: s is at most t by the assumption, and t is below t + 1.
  CHECK(x.table.decide(Relation::less_equal(x.s, x.add(x.t, 1))) == Decision::proven);
  CHECK(x.min(x.s, x.t) == x.s);

  // Assumptions are listed in the order they were made and as they were stated, including the one
  // on sequence that also narrows its range.
  CHECK(x.table.assumptions() == std::vector{Relation::less_equal(x.sequence, 256),
                                             Relation::equal(x.mul(x.batch, x.s), x.t),
                                             Relation::divides(4, x.height),
                                             Relation::less_equal(x.s, x.t)});

  // Refusals leave the table as it was.
  struct Case {
    Relation relation;
    std::string refusal;
  };
  // Some rows rest on facts from earlier in this test case: 257 <= sequence fails because sequence
  // was assumed to be at most 256, not because of its declared range.
  const std::vector<Case> refused = {
      {Relation::less_equal(x.sequence, 0),
       R"(InvalidShape("Assumption never holds: sequence <= 0"))"},
      {Relation::equal(x.batch, x.add(x.batch, 1)),
       R"(InvalidShape("Assumption never holds: batch == batch + 1"))"},
      {Relation::less_equal(257, x.sequence),
       R"(InvalidShape("Assumption never holds: 257 <= sequence"))"},
      {Relation::divides(8, x.add(x.mul(8, x.s), 4)),
       R"(InvalidShape("Assumption never holds: 8 divides 8*s + 4"))"},
      // Each bound alone is possible; with a divisor of 4 nothing is left.
      {Relation::less_equal(x.height, 3), R"(InvalidShape("Assumption never holds: height <= 3"))"},
  };
  // Needed for the height row. Until now height could be 0, a multiple of 4 that satisfies height
  // <= 3; from 1 upwards the least multiple is 4. It comes after the check of the assumption list,
  // which would otherwise hold a fifth entry.
  REQUIRE(x.table.assume(Relation::less_equal(1, x.height)));
  for (const Case& c : refused) {
    CAPTURE(c.refusal);
    // Copied for each row, so that the comparison below catches a refused assumption that still
    // narrowed a range or joined the list.
    const SymbolTable before = x.table;
    const graph::Result<void> outcome = x.table.assume(c.relation);
    REQUIRE_FALSE(outcome.has_value());
    CHECK(graph::to_string(outcome.error()) == c.refusal);
    CHECK(x.table == before);
  }
}

TEST_CASE("evaluation at bindings and its refusals") {
  Symbols x;
  // The refusal of sequence = 300 near the end of this test case depends on this assumption.
  REQUIRE(x.table.assume(Relation::less_equal(x.sequence, 256)));
  const Extent tokens = x.mul(x.mul(x.batch, x.sequence), 768);
  // 2 * 128 * 768 = 196608. Other symbols of the table stay unbound, as evaluation needs bindings
  // for the symbols in the extent.
  CHECK(*x.table.evaluate(tokens, {{"batch", 2}, {"sequence", 128}}) == 196608U);
  // fdiv rounds down, not towards zero: at height 0 it is fdiv(-1, 32) = -1, and adding 1 gives 0.
  // Rounding towards zero would give 1. A negative step on the way is fine as long as the result
  // fits.
  CHECK(*x.table.evaluate(x.add(x.fdiv(x.sub(x.height, 1), 32), 1), {{"height", 0}}) == 0U);
  // The remainder takes the sign of the divisor: -1 by 4 gives 3, where the % operator of C++
  // would give -1.
  CHECK(*x.table.evaluate(x.mod(x.sub(x.s, 1), 4), {{"s", 0}}) == 3U);
  CHECK(*x.table.evaluate(7, {}) == 7U);
  // 256 sits exactly on the assumed limit, which is inclusive. Leaving the remaining symbols
  // unbound is no refusal here.
  CHECK(x.table.check({{"batch", 2}, {"sequence", 256}}));

  struct Case {
    Extent extent;
    graph::Bindings bindings;
    std::string refusal;
  };
  // Two limits apart from the ranges are covered. The cube of the largest batch does not fit in 64
  // bits while being computed; 65536 * 256 * 768 = 12884901888 does, but is too large for the
  // 32-bit result, just as -1 is too small.
  const std::vector<Case> cases = {
      {x.batch, {}, R"(InvalidShape("Symbol batch has no binding"))"},
      {x.batch, {{"batch", 0}}, R"(InvalidShape("Binding batch = 0 is outside [1, 4294967295]"))"},
      {x.q, {{"q", 6}}, R"(InvalidShape("Binding q = 6 is not a multiple of 4"))"},
      {x.mul(x.mul(x.batch, x.batch), x.mul(x.batch, 768)),
       {{"batch", 4294967295}},
       R"(InvalidShape("Extent 768*batch^3 overflows 64 bits at these bindings"))"},
      {x.sub(x.batch, 2),
       {{"batch", 1}},
       R"(InvalidShape("Extent batch - 2 is -1 at these bindings, outside 32 bits"))"},
      {tokens,
       {{"batch", 65536}, {"sequence", 256}},
       R"(InvalidShape("Extent 768*batch*sequence is 12884901888 at these bindings, outside 32 bits"))"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.refusal);
    const graph::Result<std::uint32_t> value = x.table.evaluate(c.extent, c.bindings);
    REQUIRE_FALSE(value.has_value());
    CHECK(graph::to_string(value.error()) == c.refusal);
  }
  // 300 is within the declared range of sequence, so the refusal names the broken assumption
  // instead of a range.
  const std::vector<std::pair<graph::Bindings, std::string>> checks = {
      {{{"nobody", 1}}, R"(InvalidShape("Binding names no symbol: nobody"))"},
      {{{"batch", 0}}, R"(InvalidShape("Binding batch = 0 is outside [1, 4294967295]"))"},
      {{{"sequence", 300}},
       R"(InvalidShape("Assumption does not hold at these bindings: sequence <= 256"))"},
  };
  for (const auto& [bindings, refusal] : checks) {
    CAPTURE(refusal);
    const graph::Result<void> outcome = x.table.check(bindings);
    REQUIRE_FALSE(outcome.has_value());
    CHECK(graph::to_string(outcome.error()) == refusal);
  }
}

TEST_CASE("extents of another table, and past the cap, are refused") {
  Symbols x;
  SymbolTable other;
  // Declared with the same name and range as x.batch but in another table, so the checks below
  // show what depends on the table and what on the declaration alone.
  const Extent stranger = *other.symbol("batch");
  CHECK(text(x.table.add(stranger, 1)) ==
        R"(InvalidShape("Extent holds a symbol this graph does not declare"))");
  // A Decision has no way to carry a refusal, so a foreign symbol gives undecided. This holds even
  // though the two extents compare equal with ==, which consults no table.
  CHECK(x.table.decide(Relation::equal(stranger, x.batch)) == Decision::undecided);
  // Equal declarations give equal extents, in any table.
  CHECK(stranger == x.batch);

  // A copy shares what was built and grows on its own.
  SymbolTable copy = x.table;
  // Declared in the copy after the split: the copy can combine it with x.batch, which was built in
  // the original, while the original refuses it.
  const Extent later = *copy.symbol("later");
  CHECK(*copy.add(x.batch, later) == *graph::parse_extent("batch + later", copy));
  CHECK(text(x.table.add(later, 1)) ==
        R"(InvalidShape("Extent holds a symbol this graph does not declare"))");

  // Eight sums of eight terms multiply to 64 terms; a ninth is refused.
  SymbolTable wide;
  std::vector<Extent> sums;
  for (const char row : {'a', 'b', 'c'}) {
    Extent sum = 0;
    for (const char column : {'0', '1', '2', '3', '4', '5', '6', '7'}) {
      // The braces make a two-character name such as a0; parentheses would take the first
      // character as a repeat count. The names all differ, so no terms collect and the sum ends
      // with eight.
      sum = *wide.add(sum, *wide.symbol(std::string{row, column}));
    }
    sums.push_back(sum);
  }
  // 8 * 8 = 64 distinct products, exactly the cap, so this must still be accepted.
  const graph::Result<Extent> square = wide.multiply(sums[0], sums[1]);
  REQUIRE(square.has_value());
  CHECK(text(wide.multiply(*square, sums[2])) ==
        R"(InvalidShape("Extent expression exceeds 64 terms or 64-bit coefficients"))");
  // One term over the cap: the 64 products and the number 1 make 65.
  CHECK(text(wide.add(*square, 1)) ==
        R"(InvalidShape("Extent expression exceeds 64 terms or 64-bit coefficients"))");
  // Degrees past 64 and coefficients past 64 bits too.
  Extent power = x.s;
  graph::Result<Extent> grown = power;
  // Starts at degree 1 and gains one per pass, so the 64th pass asks for degree 65. Testing grown
  // in the condition ends the loop at a refusal, before it would be dereferenced.
  for (int i = 0; i < 64 && grown; ++i) {
    grown = x.table.multiply(*grown, x.s);
  }
  CHECK(text(grown) ==
        R"(InvalidShape("Extent expression exceeds 64 terms or 64-bit coefficients"))");
  graph::Result<Extent> scaled = x.s;
  // The coefficient is about 2^32 after one pass, just under 2^64 after two and about 2^96 after
  // three, so it cannot fit by the last pass.
  for (int i = 0; i < 3 && scaled; ++i) {
    scaled = x.table.multiply(*scaled, 4294967295U);
  }
  CHECK(text(scaled) ==
        R"(InvalidShape("Extent expression exceeds 64 terms or 64-bit coefficients"))");
  CHECK(text(x.table.fdiv(x.s, 0)) == R"(InvalidShape("Extent division by 0"))");
  // The table accepts a divisor of 1 and folds it away, whereas the text reader refuses fdiv(s,
  // 1).
  CHECK(x.fdiv(x.s, 1) == x.s);
  CHECK(x.mod(x.s, 1) == 0);
}

TEST_CASE("the text: names, numbers and the reader's refusals") {
  Symbols x;
  const Extent odd = *x.table.symbol("input_ids:0");
  const Extent dotted = *x.table.symbol("layer.0_size");
  // A symbol may share its name with a function; the reader tells them apart, so the inner min of
  // min(s, min) is the symbol.
  const Extent fn = *x.table.symbol("min");
  CHECK(graph::to_string(x.add(odd, 1)) == R"("input_ids:0" + 1)");
  CHECK(graph::to_string(x.mul(dotted, 2)) == "2*layer.0_size");
  // The arguments are given as fn and s but print with s first, because s was declared earlier.
  CHECK(graph::to_string(x.min(fn, x.s)) == "min(s, min)");
  CHECK(*graph::parse_extent(R"("input_ids:0" + 1)", x.table) == x.add(odd, 1));
  CHECK(*graph::parse_extent("min(s, min)", x.table) == x.min(fn, x.s));
  CHECK(*graph::parse_extent(" s*3 +2 ", x.table) == x.add(x.mul(3, x.s), 2));
  // Numbers in the text may pass 32 bits; here they cancel, and the next check shows one kept as a
  // term.
  CHECK(*graph::parse_extent("5000000000 - 5000000000 + s", x.table) == x.s);
  CHECK(graph::to_string(*graph::parse_extent("s - 5000000000", x.table)) == "s - 5000000000");

  struct Case {
    std::string text;
    std::string error;
  };
  // The number before the colon is a byte offset into the text. For s^40*s^40 it is 4, the place
  // of the * whose product has degree 80, since each power is valid by itself. The last row is one
  // byte over the length limit and is refused for that, not for being blank.
  const std::vector<Case> cases = {
      {"", "0: expected a number, a symbol or a function"},
      {"s +", "3: expected a number, a symbol or a function"},
      {"s s", "2: expected + or - or the end of the extent"},
      {"nobody", "0: unknown symbol nobody"},
      {R"("odd one")", R"(0: unknown symbol "odd one")"},
      {R"("open)", "0: the quoted name is not closed on its line"},
      {R"("\q")",
       "1: unknown escape; a name escapes only \\\" \\\\ \\n \\r \\t \\0 \\u{hex} and "
       "\\x{hex}"},
      {"sqrt(s)", "0: unknown function; an extent has fdiv, mod, min and max"},
      {"fdiv(s, 1)", "8: a divisor is from 2 to 4294967295"},
      {"fdiv(s, t)", "8: expected a number"},
      {"min(s)", "5: expected ,"},
      {"min(s, t", "8: expected )"},
      {"s^0", "2: a power is from 1 to 64"},
      {"s^65", "2: a power is from 1 to 64"},
      {"99999999999999999999", "0: the number is too large"},
      {"s^40*s^40",
       "4: the extent is refused: InvalidShape(\"Extent expression exceeds 64 terms "
       "or 64-bit coefficients\")"},
      {std::string(graph::max_extent_text + 1, ' '), "1048576: an extent is at most 1048576 bytes"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.text);
    const auto read = graph::parse_extent(c.text, x.table);
    REQUIRE_FALSE(read.has_value());
    // The stream operator joins offset and message into the one string the table holds; the
    // nesting check below reads the two fields separately.
    std::ostringstream shown;
    shown << read.error();
    CHECK(shown.str() == c.error);
  }
  std::string deep = "s";
  // Wraps from the inside out, giving 40 nested calls, well past the limit of 32.
  for (int i = 0; i < 40; ++i) {
    deep = "max(" + deep + ", 1)";
  }
  const auto too_deep = graph::parse_extent(deep, x.table);
  REQUIRE_FALSE(too_deep.has_value());
  CHECK(too_deep.error().message == "functions nest at most 32 deep");
  // Every level opens with the four bytes of "max(", so the 33rd function, the first one too deep,
  // starts at byte 128.
  CHECK(too_deep.error().offset == 32 * 4);
}
