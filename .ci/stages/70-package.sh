# The installable package, as an outside project meets it. Installs
# shapegraph into a temporary prefix, then:
#   1. builds and runs tests/package/find_package against that prefix;
#   2. builds and runs tests/package/add_subdirectory on this checkout (its
#      CMakeLists fails if anything but the library comes along);
#   3. compiles and links a small program with `pkg-config --cflags --libs`;
# and renders both consumers' DOT with Graphviz's dot, checking that dot
# reads exactly the nodes and edges the graph has, hostile names and all.
set -euo pipefail
build=build/ci-package
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"

echo "--- install into $prefix"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DSHAPEGRAPH_BUILD_TESTS=OFF -DSHAPEGRAPH_BUILD_CHECKS=OFF -DSHAPEGRAPH_BUILD_EXAMPLES=OFF
cmake --build "$build"
cmake --install "$build" --prefix "$prefix"

# run_consumer <consumer executable> <name>: runs it, renders its DOT, and
# compares dot's node and edge counts with those the consumer reports.
run_consumer() {
  local consumer=$1 name=$2
  "$consumer" "$scratch/$name.dot" | tee "$scratch/$name.txt"
  dot -Tsvg "$scratch/$name.dot" -o "$scratch/$name.svg" 2>"$scratch/$name.dot-errors"
  if [[ -s "$scratch/$name.dot-errors" ]]; then
    cat "$scratch/$name.dot-errors" >&2
    echo "dot complained about the DOT of $name" >&2
    exit 1
  fi
  local expected actual
  expected=$(sed -n 's/^dot: \([0-9]*\) nodes, \([0-9]*\) edges$/\1 \2/p' "$scratch/$name.txt")
  actual=$(gc -n -e "$scratch/$name.dot" | awk '{print $1, $2}')
  if [[ -z "$expected" || "$expected" != "$actual" ]]; then
    echo "$name: dot read '$actual' (nodes edges), the graph has '$expected'" >&2
    exit 1
  fi
  echo "$name: dot read ${actual% *} nodes and ${actual#* } edges, as the graph has"
}

echo "--- find_package(shapegraph CONFIG) against the prefix"
cmake -S tests/package/find_package -B "$scratch/find_package" -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix"
cmake --build "$scratch/find_package"
run_consumer "$scratch/find_package/consumer" find_package

echo "--- add_subdirectory(shapegraph)"
cmake -S tests/package/add_subdirectory -B "$scratch/add_subdirectory" -G Ninja \
  -DSHAPEGRAPH_SOURCE_DIR="$PWD"
cmake --build "$scratch/add_subdirectory"
run_consumer "$scratch/add_subdirectory/consumer" add_subdirectory

echo "--- pkg-config"
PKG_CONFIG_PATH="$(dirname "$(find "$prefix" -name shapegraph.pc)")"
export PKG_CONFIG_PATH
flags=$(pkg-config --cflags --libs shapegraph)
echo "pkg-config --cflags --libs shapegraph: $flags"
include_dir=$(pkg-config --variable=includedir shapegraph)
library_dir=$(pkg-config --variable=libdir shapegraph)
[[ "$(realpath "$include_dir")" == "$(realpath "$prefix/include")" ]]
[[ -f "$include_dir/graph/graph.hpp" ]]
[[ -f "$library_dir/libshapegraph.a" || -f "$library_dir/libshapegraph.so" ]]
cat >"$scratch/tiny.cpp" <<'CPP'
#include <graph/graph.hpp>
#include <iostream>

int main() {
  graph::ComputeGraph g;
  const auto x = g.host_input("x", {2, 3});
  std::cout << *g.value_shape(*g.gelu(*x)) << '\n';
}
CPP
# shellcheck disable=SC2046 # the flags are meant to split into words
g++ -std=c++23 $(pkg-config --cflags shapegraph) "$scratch/tiny.cpp" \
  $(pkg-config --libs shapegraph) -o "$scratch/tiny"
[[ "$("$scratch/tiny")" == "TensorShape([2, 3])" ]]
echo "a program built with pkg-config's flags runs"
