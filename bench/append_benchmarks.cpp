// Each operation kind appended on its own, and the refused appends, each
// 1000 times into one graph per iteration; and marking outputs.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "graph/graph.hpp"
#include "measure.hpp"
#include "registry.hpp"
#include "workloads.hpp"

namespace bench {

namespace {

constexpr std::size_t appends = 1000;

struct KindCase {
  const char* name;
  Kind kind;
  bool floor_has_it;
};

constexpr KindCase kind_cases[] = {
    {"append/gemm", Kind::Gemm, true},
    {"append/view", Kind::View, true},
    {"append/flash_attention", Kind::FlashAttention, true},
    {"append/gelu", Kind::Gelu, false},
    {"append/add", Kind::Add, false},
};

struct RefusedCase {
  const char* name;
  Refused refused;
  // The accepted append of the same kind, for the refused-against-accepted
  // ratio.
  Kind accepted;
};

constexpr RefusedCase refused_cases[] = {
    {"refused/unknown_value", Refused::UnknownValue, Kind::Gemm},
    {"refused/view_count", Refused::ViewCount, Kind::View},
    {"refused/broadcast", Refused::Broadcast, Kind::Gemm},
    {"refused/attention_width", Refused::AttentionWidth, Kind::FlashAttention},
};

void append(benchmark::State& state, KindCase c) {
  const Workload ours = [=] { return library_kind(c.kind, appends); };
  if (c.floor_has_it) {
    measure(state, appends, ours, {{"floor", [=] { return floor_kind(c.kind, appends); }}});
  } else {
    measure(state, appends, ours);
  }
}

void refused(benchmark::State& state, RefusedCase c) {
  measure(state, appends, [=] { return library_refused(c.refused, appends); },
          {{"floor", [=] { return floor_refused(c.refused, appends); }},
           {"accepted", [=] { return library_kind(c.accepted, appends); }}});
}

// A graph of `count` inputs, each marked as an output, and then all marked
// again: linear in `count`, since a marking finds an earlier one in O(1).
std::uint64_t library_outputs(std::size_t count) {
  graph::ComputeGraph g;
  std::vector<graph::ValueId> values;
  values.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    values.push_back(*g.host_input("x", {1}));
  }
  for (int round = 0; round < 2; ++round) {
    for (const graph::ValueId value : values) {
      if (!g.output(value)) {
        throw std::logic_error("workload output refused");
      }
    }
  }
  return g.outputs().size();
}

void outputs(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  measure(state, count, [=] { return library_outputs(count); });
}

}  // namespace

void register_append_benchmarks() {
  benchmark::RegisterBenchmark("outputs", outputs)
      ->RangeMultiplier(10)
      ->Range(1'000, 100'000)
      ->UseManualTime();
  for (const KindCase& c : kind_cases) {
    benchmark::RegisterBenchmark(c.name, append, c)->UseManualTime();
  }
  for (const RefusedCase& c : refused_cases) {
    benchmark::RegisterBenchmark(c.name, refused, c)->UseManualTime();
  }
}

}  // namespace bench
