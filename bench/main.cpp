// The benchmark executable: every family of registry.hpp, run by Google
// Benchmark with its usual command line (--benchmark_filter,
// --benchmark_min_time, --benchmark_format=json, ...).

#include <benchmark/benchmark.h>

#include "registry.hpp"

int main(int argc, char** argv) {
  bench::register_chain_benchmarks();
  bench::register_append_benchmarks();
  bench::register_rule_benchmarks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
