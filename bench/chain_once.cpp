// shapegraph-chain-once: builds the chain once and exits, for tools that
// watch a whole process, such as callgrind (count-instructions) or
// /usr/bin/time.
//
//   shapegraph-chain-once library|library-unreserved|floor OPERATIONS

#include <charconv>
#include <cstdio>
#include <string_view>

#include "workloads.hpp"

namespace {

int usage() {
  std::fputs("usage: shapegraph-chain-once library|library-unreserved|floor OPERATIONS\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    return usage();
  }
  const std::string_view which = argv[1];
  const std::string_view count_text = argv[2];
  std::size_t operations = 0;
  const auto parsed =
      std::from_chars(count_text.data(), count_text.data() + count_text.size(), operations);
  if (parsed.ec != std::errc{} || parsed.ptr != count_text.data() + count_text.size()) {
    return usage();
  }
  std::uint64_t outcome = 0;
  if (which == "library") {
    outcome = bench::library_chain(operations, bench::Reserve::Yes);
  } else if (which == "library-unreserved") {
    outcome = bench::library_chain(operations, bench::Reserve::No);
  } else if (which == "floor") {
    outcome = bench::floor_chain(operations);
  } else {
    return usage();
  }
  std::printf("%llu\n", static_cast<unsigned long long>(outcome));
  return 0;
}
