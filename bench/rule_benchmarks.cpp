// The shape rules without a graph around them: broadcast, and
// OpKind::result_shapes for each kind of the chain, each called 1000 times
// per iteration on the chain's shapes.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <utility>

#include "graph/graph.hpp"
#include "measure.hpp"
#include "registry.hpp"

namespace bench {

namespace {

// Serves both as the loop bound and as the operation count given to measure(), so the
// per-operation figures hold only while the two agree.
constexpr std::size_t calls = 1000;

void broadcast_batch(benchmark::State& state) {
  const graph::Dimensions left{4, 8};
  const graph::Dimensions right{1, 8};
  measure(state, calls, [&] {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < calls; ++i) {
      // A barrier on each pass, so that the compiler cannot compute the result once and reuse it
      // for the remaining calls.
      benchmark::DoNotOptimize(left);
      const auto out = graph::broadcast(left, right);
      sum += out ? out->size() : 0;
    }
    return sum;
  });
}

// OpKind::result_shapes of `kind` over `shapes`, `calls` times.
void result_shapes(benchmark::State& state, const graph::op::OpKind& kind,
                   std::initializer_list<graph::TensorShape> shapes) {
  // The pointers below refer to these elements, so the vector must stay unchanged until measure()
  // returns. Both vectors are built before measuring starts, which keeps their allocations out of
  // the counters.
  const std::vector<graph::TensorShape> owned(shapes);
  std::vector<const graph::TensorShape*> inputs;
  for (const graph::TensorShape& shape : owned) {
    inputs.push_back(&shape);
  }
  measure(state, calls, [&] {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < calls; ++i) {
      benchmark::DoNotOptimize(inputs.data());
      const auto out = kind.result_shapes(inputs);
      // Reading the result makes each call count towards the returned sum; a refusal adds 0.
      sum += out ? out->size() : 0;
    }
    return sum;
  });
}

}  // namespace

void register_rule_benchmarks() {
  // Manual time is required because measure() reports through SetIterationTime.
  benchmark::RegisterBenchmark("rule/broadcast", broadcast_batch)->UseManualTime();
  benchmark::RegisterBenchmark("rule/result_shapes_gemm", [](benchmark::State& state) {
    result_shapes(state, graph::op::OpKind::gemm({}), {{4, 8, 64, 64}, {1, 8, 64, 64}});
  })->UseManualTime();
  benchmark::RegisterBenchmark("rule/result_shapes_view", [](benchmark::State& state) {
    // Both shapes hold 131072 elements, since 4 * 8 = 32 and the 64 by 64 tail is unchanged.
    result_shapes(state, graph::op::OpKind::view(graph::ViewOptions{{32, 64, 64}}),
                  {{4, 8, 64, 64}});
  })->UseManualTime();
  benchmark::RegisterBenchmark("rule/result_shapes_flash_attention", [](benchmark::State& state) {
    result_shapes(state, graph::op::OpKind::flash_attention({}),
                  {{32, 64, 64}, {32, 64, 64}, {32, 64, 64}});
  })->UseManualTime();
}

}  // namespace bench
