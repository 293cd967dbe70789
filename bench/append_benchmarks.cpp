// Each operation kind appended on its own, and the refused appends, each
// 1000 times into one graph per iteration.

#include <cstddef>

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

}  // namespace

void register_append_benchmarks() {
  for (const KindCase& c : kind_cases) {
    benchmark::RegisterBenchmark(c.name, append, c)->UseManualTime();
  }
  for (const RefusedCase& c : refused_cases) {
    benchmark::RegisterBenchmark(c.name, refused, c)->UseManualTime();
  }
}

}  // namespace bench
