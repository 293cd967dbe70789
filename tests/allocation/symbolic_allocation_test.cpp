// A symbol table's calls with std::bad_alloc thrown at each of their
// allocations in turn: after each failure the table equals its copy from
// before and answers as it did, and the same call then succeeds as it does
// when nothing fails.

#include <doctest/doctest.h>

#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "allocation/failing_allocator.hpp"
#include "graph/symbolic/extent_text.hpp"
#include "graph/symbolic/symbol_table.hpp"

namespace {

using graph::Extent;
using graph::Relation;
using graph::SymbolTable;
using graph::testing::PauseFailures;

struct Call {
  std::string_view name;
  std::function<std::string(SymbolTable&)> run;
};

// A table with two symbols and an assumption.
SymbolTable start() {
  SymbolTable t;
  const Extent batch = *t.symbol("batch");
  const Extent sequence = *t.symbol("sequence");
  REQUIRE(t.assume(Relation::less_equal(sequence, 512)));
  (void)batch;
  return t;
}

// What a table answers, rendered with failures paused: its extents' texts
// and a decision that its assumption settles.
std::string answers(const SymbolTable& t) {
  const PauseFailures pause;
  std::string text;
  for (const graph::Symbol& symbol : t.symbols()) {
    text += graph::to_string(*t.find(symbol.name)) + ";";
  }
  const Extent sequence = *t.find("sequence");
  text += graph::to_string(*t.min(sequence, 600));
  return text;
}

template <class T>
std::string outcome(const graph::Result<T>& result) {
  const PauseFailures pause;
  if (!result) {
    return graph::to_string(result.error());
  }
  if constexpr (std::is_same_v<T, void>) {
    return "done";
  } else {
    return graph::to_string(*result);
  }
}

}  // namespace

TEST_CASE("symbol tables keep the strong guarantee when an allocation fails") {
  const std::vector<Call> calls = {
      {"symbol", [](SymbolTable& t) { return outcome(t.symbol("height", {.min = 0})); }},
      {"assume",
       [](SymbolTable& t) {
         return outcome(t.assume(Relation::equal(*t.find("batch"), *t.find("sequence"))));
       }},
      {"multiply",
       [](SymbolTable& t) {
         return outcome(t.multiply(*t.add(*t.find("batch"), 1), *t.find("sequence")));
       }},
      {"fdiv", [](SymbolTable& t) { return outcome(t.fdiv(*t.add(*t.find("batch"), 7), 4)); }},
      {"min", [](SymbolTable& t) { return outcome(t.min(*t.find("batch"), 256)); }},
      {"parse",
       [](SymbolTable& t) {
         const auto read = graph::parse_extent("max(fdiv(batch - 1, 2), sequence) + 1", t);
         const PauseFailures pause;
         return read ? graph::to_string(*read) : read.error().message;
       }},
  };
  for (const Call& call : calls) {
    CAPTURE(call.name);
    std::string expected;
    {
      SymbolTable t = start();
      expected = call.run(t);
    }
    for (std::uint64_t n = 1;; ++n) {
      SymbolTable t = start();
      const SymbolTable before = t;
      const std::string before_answers = answers(t);
      bool failed = false;
      graph::testing::fail_allocation(n);
      std::string got;
      try {
        got = call.run(t);
      } catch (const std::bad_alloc&) {
        failed = true;
      }
      const bool hit = graph::testing::stop_failing();
      if (failed) {
        CHECK(t == before);
        CHECK(answers(t) == before_answers);
        CHECK(call.run(t) == expected);
        continue;
      }
      CHECK(got == expected);
      if (!hit) {
        break;
      }
    }
  }
}
