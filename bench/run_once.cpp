// shapegraph-run-once: runs one workload once and exits, for tools that
// watch a whole process, such as callgrind (count-instructions) or
// /usr/bin/time.
//
//   shapegraph-run-once WORKLOAD COUNT
//
// WORKLOAD is one of
//   library, library-unreserved, floor      the chain of COUNT operations
//   gemm, view, flash-attention             COUNT appends of one kind
//   refused-unknown-value, refused-view-count, refused-broadcast
//                                           COUNT refused appends

#include <charconv>
#include <cstdio>
#include <functional>
#include <string_view>

#include "workloads.hpp"

namespace {

struct Named {
  std::string_view name;
  std::function<std::uint64_t(std::size_t)> run;
};

const Named workloads[] = {
    {"library", [](std::size_t n) { return bench::library_chain(n, bench::Reserve::Yes); }},
    {"library-unreserved",
     [](std::size_t n) { return bench::library_chain(n, bench::Reserve::No); }},
    {"floor", [](std::size_t n) { return bench::floor_chain(n); }},
    {"gemm", [](std::size_t n) { return bench::library_kind(bench::Kind::Gemm, n); }},
    {"view", [](std::size_t n) { return bench::library_kind(bench::Kind::View, n); }},
    {"flash-attention",
     [](std::size_t n) { return bench::library_kind(bench::Kind::FlashAttention, n); }},
    {"refused-unknown-value",
     [](std::size_t n) { return bench::library_refused(bench::Refused::UnknownValue, n); }},
    {"refused-view-count",
     [](std::size_t n) { return bench::library_refused(bench::Refused::ViewCount, n); }},
    {"refused-broadcast",
     [](std::size_t n) { return bench::library_refused(bench::Refused::Broadcast, n); }},
};

int usage() {
  std::fputs("usage: shapegraph-run-once WORKLOAD COUNT, WORKLOAD one of:\n", stderr);
  for (const Named& workload : workloads) {
    std::fprintf(stderr, "  %.*s\n", static_cast<int>(workload.name.size()),
                 workload.name.data());
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    return usage();
  }
  const std::string_view which = argv[1];
  const std::string_view count_text = argv[2];
  std::size_t count = 0;
  const auto parsed = std::from_chars(count_text.data(), count_text.data() + count_text.size(), count);
  if (parsed.ec != std::errc{} || parsed.ptr != count_text.data() + count_text.size()) {
    return usage();
  }
  for (const Named& workload : workloads) {
    if (workload.name == which) {
      std::printf("%llu\n", static_cast<unsigned long long>(workload.run(count)));
      return 0;
    }
  }
  return usage();
}
