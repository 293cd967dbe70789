#pragma once

// The workloads of workloads.hpp by name, for the one-shot runners
// (shapegraph-run-once, shapegraph-heap-once) and the scripts that drive
// them:
//
//   library, library-unreserved,            the chain of COUNT operations,
//   floor, floor-unreserved                 reserved up front or grown
//   gemm, view, flash-attention             COUNT library appends of one kind
//   refused-unknown-value, refused-view-count, refused-broadcast,
//   refused-attention-width                 COUNT refused library appends
//   message-unknown-value, message-view-count, message-broadcast,
//   message-attention-width
//                                           COUNT of the errors those return,
//                                           each built on its own
//
// Example:
//
//   const bench::NamedWorkload* w = bench::find_workload("floor");
//   w->run(1000);

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace bench {

struct NamedWorkload {
  std::string_view name;
  std::uint64_t (*run)(std::size_t count);
};

[[nodiscard]] std::span<const NamedWorkload> named_workloads();

// The workload called `name`, or null.
[[nodiscard]] const NamedWorkload* find_workload(std::string_view name);

// Reads argv's "WORKLOAD COUNT"; null, after printing the usage of
// `program` to stderr, when they do not name a workload and a count.
[[nodiscard]] const NamedWorkload* parse_workload_arguments(const char* program, int argc,
                                                            char** argv, std::size_t& count);

}  // namespace bench
