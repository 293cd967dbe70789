// The chain at 10^3 to 10^7 operations, built and destroyed once per
// iteration, next to the floor building the same chain, reserved up front
// or not as the library's graph is.

#include <cstddef>
#include <string>

#include "measure.hpp"
#include "registry.hpp"
#include "workloads.hpp"

namespace bench {

namespace {

void chain(benchmark::State& state, Reserve reserve) {
  const auto operations = static_cast<std::size_t>(state.range(0));
  measure(state, operations, [=] { return library_chain(operations, reserve); },
          {{"floor", [=] { return floor_chain(operations, reserve); }}});
}

}  // namespace

void register_chain_benchmarks() {
  for (const auto& [name, reserve] :
       {std::pair{"chain", Reserve::Yes}, std::pair{"chain_unreserved", Reserve::No}}) {
    benchmark::RegisterBenchmark(name, chain, reserve)
        ->RangeMultiplier(10)
        ->Range(1'000, 10'000'000)
        ->UseManualTime()
        // The first build of a size touches its memory for the first time;
        // the iterations measured after it reuse that memory (see main.cpp).
        ->MinWarmUpTime(0.01)
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace bench
