// The benchmark executable: every family of registry.hpp, run by Google
// Benchmark with its usual command line (--benchmark_filter,
// --benchmark_min_time, --benchmark_format=json, ...).

#include <benchmark/benchmark.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "registry.hpp"

namespace {

// Puts the library and the floor on the same footing: both run on a warm
// heap. By default glibc serves a block above its mmap threshold (which
// grows with use, up to 32 MB) from a fresh mapping and unmaps it on free,
// so a workload whose largest block crosses 32 MB (the library's operation
// list from about 400,000 operations) pays a first-touch page fault per
// 4 KiB on every iteration while one that stays below (the floor's, until
// 10^7) reuses warm memory. On a VM where a fault costs microseconds, that
// difference would swamp the per-operation cost being compared. With mmap
// and trimming off, freed memory of any size is reused by the next
// iteration for both. The cold cost of a fresh process is measured apart,
// with /usr/bin/time on shapegraph-run-once.
void use_a_warm_heap() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, -1);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  use_a_warm_heap();
  bench::register_chain_benchmarks();
  bench::register_append_benchmarks();
  bench::register_rule_benchmarks();
  bench::register_extent_benchmarks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
