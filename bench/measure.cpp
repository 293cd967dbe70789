/*
 * Runs a workload beside its references and turns the totals into per-operation counters on the
 * benchmark state. Each iteration runs ours once, then every reference once, each under its own
 * heap mark, so all tallies cover the same number of runs. After the loop they become times,
 * bytes, allocations and ratios of ours to each reference.
 */
#include "measure.hpp"

#include <algorithm>
#include <chrono>
#include <vector>

#include "heap_tracking.hpp"

namespace bench {

namespace {

struct Tally {
  // Seconds and allocations add up over the runs, but the peak is the largest of any one run.
  double seconds = 0;
  std::uint64_t allocations = 0;
  std::uint64_t peak_bytes = 0;
};

// Runs `work` once, adds its time and allocations to `tally` and keeps the
// largest peak; returns the seconds it took.
double run_once(const Workload& work, Tally& tally) {
  // Marking before the clock starts and reading after it stops keeps the heap accounting calls out
  // of the measured time.
  const HeapMark mark = heap_mark();
  const auto start = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(work());
  const auto stop = std::chrono::steady_clock::now();
  const HeapUse use = heap_use_since(mark);
  const double seconds = std::chrono::duration<double>(stop - start).count();
  tally.seconds += seconds;
  tally.allocations += use.allocations;
  tally.peak_bytes = std::max(tally.peak_bytes, use.peak_bytes);
  return seconds;
}

double ratio(double numerator, double denominator) {
  // A reference that used no heap gives 0 here, not infinity.
  return denominator > 0 ? numerator / denominator : 0.0;
}

}  // namespace

void measure(benchmark::State& state, std::size_t operations, const Workload& ours,
             std::initializer_list<Reference> references) {
  Tally mine;
  std::vector<Tally> theirs(references.size());
  for (auto _ : state) {
    state.SetIterationTime(run_once(ours, mine));
    std::size_t index = 0;
    for (const Reference& reference : references) {
      run_once(reference.work, theirs[index++]);
    }
  }
  const double runs = static_cast<double>(state.iterations());
  // For 3 runs of 1000 operations taking 0.006 s in total, this is 1/3000, which gives 2000 ns per
  // operation.
  const double per_op = 1.0 / (runs * static_cast<double>(operations));
  const auto ops = static_cast<double>(operations);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(operations));

  const double ns = mine.seconds * 1e9 * per_op;
  // Divided by the operations alone, since a peak belongs to one run.
  const double bytes = static_cast<double>(mine.peak_bytes) / ops;
  state.counters["ns_per_op"] = ns;
  state.counters["bytes_per_op"] = bytes;
  state.counters["allocs_per_op"] = static_cast<double>(mine.allocations) * per_op;
  std::size_t index = 0;
  for (const Reference& reference : references) {
    const Tally& their = theirs[index++];
    const double their_ns = their.seconds * 1e9 * per_op;
    const double their_bytes = static_cast<double>(their.peak_bytes) / ops;
    state.counters[reference.name + "_ns_per_op"] = their_ns;
    state.counters[reference.name + "_bytes_per_op"] = their_bytes;
    state.counters[reference.name + "_allocs_per_op"] =
        static_cast<double>(their.allocations) * per_op;
    state.counters["vs_" + reference.name] = ratio(ns, their_ns);
    state.counters["bytes_vs_" + reference.name] = ratio(bytes, their_bytes);
  }
}

}  // namespace bench
