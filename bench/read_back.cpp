// shapegraph-read-back: times reading a graph back, value by value, as a
// code generator walks it: producer() and users() of every value of the
// benchmark chain (gemm, view, flash attention, view, repeated).
//
//   shapegraph-read-back [OPERATIONS]     default 1000000
//
// Prints the time of the first users() call (which builds the use index),
// then the time per value of producer() and of users() with its walk over
// every value. One run, in the thread's CPU time; for a figure, not a judgement.

#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "graph/graph.hpp"

namespace {

// The time this thread has run, page faults included: the machine may be
// shared, and the time other processes take is not ours.
struct Clock {
  using time_point = double;
  static double now() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
  }
};

double nanoseconds_since(double start) { return Clock::now() - start; }

graph::ComputeGraph chain(std::size_t operations) {
  graph::ComputeGraph g;
  g.reserve(operations + 2, operations);
  graph::ValueId x = *g.host_input("x", {4, 8, 64, 64});
  const graph::ValueId b = *g.parameter("b", {1, 8, 64, 64});
  for (std::size_t i = 0; i < operations; ++i) {
    switch (i % 4) {
      case 0: x = *g.gemm(x, b); break;
      case 1: x = *g.view(x, {32, 64, 64}); break;
      case 2: x = *g.flash_attention(x, x, x); break;
      default: x = *g.view(x, {4, 8, 64, 64}); break;
    }
  }
  return g;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t operations = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
  const graph::ComputeGraph g = chain(operations);
  const std::uint32_t values = g.next_value();

  double start = Clock::now();
  std::uint64_t sink = g.users(graph::ValueId{0}).size();
  const double build = nanoseconds_since(start);

  // A copy starts with no index: its first users() call builds one again,
  // this time on memory that the process has touched before.
  const graph::ComputeGraph copy = g;
  start = Clock::now();
  sink += copy.users(graph::ValueId{0}).size();
  const double rebuild = nanoseconds_since(start);

  start = Clock::now();
  for (std::uint32_t v = 0; v < values; ++v) {
    const graph::Operation* producer = g.producer(graph::ValueId{v});
    sink += producer != nullptr ? producer->id.number : 0;
  }
  const double producers = nanoseconds_since(start);

  start = Clock::now();
  for (std::uint32_t v = 0; v < values; ++v) {
    for (const graph::Operation& user : g.users(graph::ValueId{v})) {
      sink += user.id.number;
    }
  }
  const double users = nanoseconds_since(start);

  std::printf("%zu operations, %u values\n", operations, values);
  std::printf("  use index, built by the first users() call  %10.1f ms\n", build / 1e6);
  std::printf("  the same, on a copy, warm heap                %10.1f ms\n", rebuild / 1e6);
  std::printf("  producer(), per value                       %10.1f ns\n", producers / values);
  std::printf("  users() and its walk, per value             %10.1f ns\n", users / values);
  std::printf("  (checksum %llu)\n", static_cast<unsigned long long>(sink));
  return 0;
}
