// shapegraph-heap-once: runs one workload once under the benchmark's heap
// accounting (heap_tracking.hpp) and prints what it needed:
//
//   shapegraph-heap-once WORKLOAD COUNT
//   peak_bytes 113246208 allocations 19
//
// peak_bytes is the highest growth of live heap bytes during the run, so the
// moment a growing array holds both its old and its new block counts. It is
// an executable of its own because the replaced operator new would add its
// bookkeeping to every allocation that callgrind counts in
// shapegraph-run-once.

#include <cstdio>

#include "heap_tracking.hpp"
#include "workload_table.hpp"

int main(int argc, char** argv) {
  std::size_t count = 0;
  const bench::NamedWorkload* workload =
      bench::parse_workload_arguments("shapegraph-heap-once", argc, argv, count);
  if (workload == nullptr) {
    return 2;
  }
  const bench::HeapMark mark = bench::heap_mark();
  const std::uint64_t result = workload->run(count);
  const bench::HeapUse use = bench::heap_use_since(mark);
  std::printf("peak_bytes %llu allocations %llu result %llu\n",
              static_cast<unsigned long long>(use.peak_bytes),
              static_cast<unsigned long long>(use.allocations),
              static_cast<unsigned long long>(result));
  return 0;
}
