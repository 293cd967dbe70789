// shapegraph-run-once: runs one workload once and exits, for tools that
// watch a whole process, such as callgrind (count-instructions) or
// /usr/bin/time.
//
//   shapegraph-run-once WORKLOAD COUNT
//
// WORKLOAD is one of the names of workload_table.hpp. Prints the number the
// workload returns.

#include <cstdio>

#include "workload_table.hpp"

int main(int argc, char** argv) {
  std::size_t count = 0;
  const bench::NamedWorkload* workload =
      bench::parse_workload_arguments("shapegraph-run-once", argc, argv, count);
  if (workload == nullptr) {
    return 2;
  }
  std::printf("%llu\n", static_cast<unsigned long long>(workload->run(count)));
  return 0;
}
