// Symbolic extents without a graph around them, each 1000 times per
// iteration: comparing numbers (what a graph without symbols pays), building
// batch*sequence*768 and the product of a view target [batch*sequence, 12,
// 64], comparing the two (equal forms held by different nodes, and the same
// node), building convolution windows (fdiv), and deciding a bound.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

#include "graph/symbolic/symbol_table.hpp"
#include "measure.hpp"
#include "registry.hpp"

namespace bench {

namespace {

constexpr std::size_t calls = 1000;

struct Symbols {
  graph::SymbolTable table;
  graph::Extent batch = *table.symbol("batch");
  graph::Extent sequence = *table.symbol("sequence");
  graph::Extent height = *table.symbol("height");
};

// `make` called `calls` times, summing what `count` says of each result.
template <class Make>
void repeated(benchmark::State& state, Make make) {
  measure(state, calls, [&] {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < calls; ++i) {
      sum += make();
    }
    return sum;
  });
}

graph::Extent tokens(const Symbols& s) {
  return *s.table.multiply(*s.table.multiply(s.batch, s.sequence), 768);
}

graph::Extent view_product(const Symbols& s) {
  const graph::Extent rows = *s.table.multiply(s.batch, s.sequence);
  return *s.table.multiply(*s.table.multiply(rows, 12), 64);
}

// A 7x7 stride-2 convolution with padding 3, then a 3x3 stride-2 pool with
// padding 1, on `height`: fdiv(height - 1, 4) + 1.
graph::Extent windows(const Symbols& s) {
  const graph::SymbolTable& t = s.table;
  const graph::Extent conv = *t.add(*t.fdiv(*t.subtract(*t.add(s.height, 6), 7), 2), 1);
  return *t.add(*t.fdiv(*t.subtract(*t.add(conv, 2), 3), 2), 1);
}

}  // namespace

void register_extent_benchmarks() {
  benchmark::RegisterBenchmark("extent/number_equal", [](benchmark::State& state) {
    graph::Extent a = 768U;
    graph::Extent b = 768U;
    repeated(state, [&] {
      benchmark::DoNotOptimize(a);
      benchmark::DoNotOptimize(b);
      return static_cast<std::uint64_t>(a == b);
    });
  })->UseManualTime();
  benchmark::RegisterBenchmark("extent/build_tokens", [](benchmark::State& state) {
    const Symbols s;
    repeated(state, [&] { return tokens(s).expression()->size; });
  })->UseManualTime();
  benchmark::RegisterBenchmark("extent/build_view_product", [](benchmark::State& state) {
    const Symbols s;
    repeated(state, [&] { return view_product(s).expression()->size; });
  })->UseManualTime();
  benchmark::RegisterBenchmark("extent/equal_forms", [](benchmark::State& state) {
    const Symbols s;
    const graph::Extent a = tokens(s);
    const graph::Extent b = view_product(s);
    repeated(state, [&] {
      benchmark::DoNotOptimize(a);
      return static_cast<std::uint64_t>(a == b);
    });
  })->UseManualTime();
  benchmark::RegisterBenchmark("extent/same_node", [](benchmark::State& state) {
    const Symbols s;
    const graph::Extent a = tokens(s);
    const graph::Extent b = a;
    repeated(state, [&] {
      benchmark::DoNotOptimize(a);
      return static_cast<std::uint64_t>(a == b);
    });
  })->UseManualTime();
  benchmark::RegisterBenchmark("extent/unequal_forms", [](benchmark::State& state) {
    const Symbols s;
    const graph::Extent a = tokens(s);
    const graph::Extent b = *s.table.multiply(s.batch, 768);
    repeated(state, [&] {
      benchmark::DoNotOptimize(a);
      return static_cast<std::uint64_t>(a == b);
    });
  })->UseManualTime();
  benchmark::RegisterBenchmark("extent/build_windows", [](benchmark::State& state) {
    const Symbols s;
    repeated(state, [&] { return windows(s).expression()->size; });
  })->UseManualTime();
  benchmark::RegisterBenchmark("extent/decide_equal_products", [](benchmark::State& state) {
    const Symbols s;
    const graph::Extent a = tokens(s);
    const graph::Extent b = view_product(s);
    repeated(state, [&] {
      return static_cast<std::uint64_t>(s.table.decide(graph::Relation::equal(a, b)));
    });
  })->UseManualTime();
  benchmark::RegisterBenchmark("extent/decide_bound", [](benchmark::State& state) {
    const Symbols s;
    const graph::Extent window = windows(s);
    repeated(state, [&] {
      return static_cast<std::uint64_t>(
          s.table.decide(graph::Relation::less_equal(window, s.height)));
    });
  })->UseManualTime();
}

}  // namespace bench
