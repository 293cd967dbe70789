#pragma once

// Side-by-side measurement: one benchmark times the library's workload and,
// in the same iterations, the workloads it is compared with (the floor, or
// the accepted append that a refusal is set against), so that every ratio
// comes from one run on one machine state rather than from two runs minutes
// apart on a shared machine.
//
// Each benchmark iteration runs the library's workload once and then each
// reference once, timing each with a steady clock and tracking the heap.
// The benchmark's own time is the library's (manual time); the counters
// give, per operation:
//
//   ns_per_op, bytes_per_op, allocs_per_op     the library
//   <ref>_ns_per_op, <ref>_bytes_per_op, ...   each reference
//   vs_<ref>                                   library time / reference time
//   bytes_vs_<ref>                             library bytes / reference bytes
//
// bytes_per_op is the peak growth of live heap bytes during one run divided
// by its operations; allocs_per_op counts operator new calls the same way.
//
// Example:
//
//   bench::measure(state, 1000, [] { return bench::floor_chain(1000); });

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

namespace bench {

// A workload: builds, appends, destroys, and returns a number that depends
// on the work so that it cannot be optimised away.
using Workload = std::function<std::uint64_t()>;

// A workload the library is compared with, under a short counter prefix.
struct Reference {
  std::string name;
  Workload work;
};

// Times `ours` and every reference once per benchmark iteration, each doing
// `operations` operations, and sets the counters described above.
void measure(benchmark::State& state, std::size_t operations, const Workload& ours,
             std::initializer_list<Reference> references = {});

}  // namespace bench
