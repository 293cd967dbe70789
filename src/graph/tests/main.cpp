// shapegraph-checks: runs the four randomized property checks of the graph
// library under doctest and reports each by name. See harness.hpp for the
// command line and the report.

#include "graph/tests/harness.hpp"
#include "graph/tests/registry.hpp"

int main(int argc, char** argv) {
  return graph::tests::run_checks(graph::tests::registry(), argc, argv);
}
