# The installable package, as an outside project meets it. Builds the
# library, the ONNX importer and the command with the README's install
# preset and installs them into a temporary prefix, then:
#   1. builds tests/package/find_package against that prefix with g++ and
#      with clang++ 19, warnings as errors, and runs what it built: the
#      consumer, the README's idioms, the C++ code blocks of the README and
#      of docs/*.md (each block's output must be what its page shows), a
#      plugin, a shared object that links the static library, loaded with
#      dlopen, and a program that links shapegraph::onnx and imports a
#      model with open dimensions;
#      Each ```cmake block of the docs becomes the project of a program and
#      is built against the prefix;
#   2. checks that a project compiling against libc++ is turned away by the
#      package config, which names both standard libraries, and that one
#      asking for the importer without protobuf is told why;
#   3. builds and runs tests/package/add_subdirectory on this checkout (its
#      CMakeLists fails if anything but the library and the importer comes
#      along), which imports the model too, and checks that it built the
#      library once;
#   4. compiles and links a small program with `pkg-config --cflags --libs`;
#   5. installs a shared build (BUILD_SHARED_LIBS=ON), checks its versioned
#      file and SONAME, and builds the find_package consumer against it,
#      which must load that very file when it runs, as must the installed
#      shapegraph command;
# checks that no shapegraph command, in a build tree or installed, has an
# empty entry in its run-time search path (the loader reads one as the
# current directory) or loads a library from the folder it runs in; and
# renders the consumers' DOT with Graphviz's dot, checking that dot reads
# exactly the nodes and edges the graph has, hostile names and all.
set -euo pipefail
build=build/ci-package
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"
shared_prefix="$scratch/shared-prefix"

echo "--- install into $prefix (cmake --preset install)"
cmake --preset install -B "$build" -DBUILD_SHARED_LIBS=OFF
cmake --build "$build" -j2
cmake --install "$build" --prefix "$prefix"
[[ -f "$prefix/lib/libshapegraph.a" ]]
# The importer and the command come with the package when the importer is
# built (protobuf found): its archives, its header under shapegraph/, never
# beside ONNX's own onnx/ headers, and none of the message classes generated
# from onnx.proto.
[[ -f "$prefix/lib/libshapegraph-onnx.a" ]]
[[ -f "$prefix/include/shapegraph/onnx/import.hpp" ]]
if [[ -e "$prefix/include/onnx" ]] || [[ -n "$(find "$prefix/include" -name '*.pb.h')" ]]; then
  find "$prefix/include" >&2
  echo "the package installs into include/onnx, or installs generated message headers" >&2
  exit 1
fi
"$prefix/bin/shapegraph" --version

# A decoy of each library the command loads by name, other than the C
# library: loaded, it says so and exits 97 (or cannot even be bound).
decoys="$scratch/decoys"
mkdir -p "$decoys"
cat >"$scratch/decoy.c" <<'C'
#include <unistd.h>

__attribute__((constructor)) static void decoy(void) {
  static const char said[] = "a decoy library was loaded from the current folder\n";
  write(2, said, sizeof said - 1);
  _exit(97);
}
C

# check_search_path <shapegraph executable>: no RPATH or RUNPATH entry of
# it is empty, and run from a folder holding a decoy of every library it
# needs, it loads none of them.
check_search_path() {
  local command entries library
  command=$(realpath "$1")
  while read -r entries; do
    if [[ -z "$entries" || "$entries" == :* || "$entries" == *: || "$entries" == *::* ]]; then
      readelf -d "$command" >&2
      echo "$command has an empty run-time search path entry: [$entries]" >&2
      exit 1
    fi
  done < <(readelf -d "$command" | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]$/\2/p')
  while read -r library; do
    if [[ "$library" != libc.so.* && ! -e "$decoys/$library" ]]; then
      cc -shared -fPIC -Wl,-soname,"$library" "$scratch/decoy.c" -o "$decoys/$library"
    fi
  done < <(readelf -d "$command" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
  if ! (cd "$decoys" && "$command" --version) >"$scratch/decoy-run.txt" 2>&1 ||
    ! grep -q '^shapegraph ' "$scratch/decoy-run.txt"; then
    cat "$scratch/decoy-run.txt" >&2
    echo "$command, run in a folder of decoy libraries, did not run as itself" >&2
    exit 1
  fi
  echo "$command: no empty search path entry, and no decoy library loaded"
}
check_search_path "$build/tools/shapegraph"
check_search_path "$prefix/bin/shapegraph"

# A model with open dimensions, written from its text format with protoc and
# the onnx.proto the importer was built from; run_onnx_consumer <program>
# imports it with each dimension given, and without t's, which is refused.
protoc=$(sed -n 's/^Protobuf_PROTOC_EXECUTABLE:FILEPATH=//p' "$build/CMakeCache.txt")
onnx_proto=$(sed -n 's/^SHAPEGRAPH_ONNX_PROTO:FILEPATH=//p' "$build/CMakeCache.txt")
model="$scratch/open_dimensions.onnx"
"$protoc" --encode=onnx.ModelProto -I"$(dirname "$onnx_proto")" "$(basename "$onnx_proto")" \
  <tests/onnx/open_dimensions.textproto >"$model"
run_onnx_consumer() {
  local program=$1 actual status=0
  if [[ ! -x "$program" ]]; then
    echo "$program was not built: the package gave no shapegraph::onnx" >&2
    exit 1
  fi
  actual=$("$program" "$model" batch=8 t:0=5)
  if [[ "$actual" != $'y f32[8, 3]\nz f32[5, 4]\noperations 2' ]]; then
    echo "$program imported the model as:" >&2
    echo "$actual" >&2
    exit 1
  fi
  "$program" "$model" batch=8 >/dev/null 2>"$scratch/refused.txt" || status=$?
  if [[ $status -ne 1 ]] || ! grep -qF "input 't' dimension 0 is unknown" "$scratch/refused.txt"; then
    cat "$scratch/refused.txt" >&2
    echo "$program exited $status on a model with a dimension left open (want 1)" >&2
    exit 1
  fi
  echo "$program imported the model, and refused it with a dimension left open"
}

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

# run_docs <find_package build>: runs the README's idioms and each C++ code
# block of the README and of docs/*.md. A block followed by an output block
# (marked `<!-- output of the C++ block above -->`) must print exactly that
# block; any other must print exactly what the comments on its
# `std::cout <<` lines say, in order.
run_docs() {
  local dir=$1 source block where expected actual count=0
  "$dir/readme_idioms" "$scratch/readme_idioms.dot"
  for source in "$dir"/docs/doc_*.cpp; do
    block=$(basename "$source" .cpp)
    where=$(sed -n '1s|^// ||p' "$source")
    if [[ -f "$dir/docs/$block.expected" ]]; then
      expected=$(cat "$dir/docs/$block.expected")
    else
      expected=$(sed -n 's|.*std::cout <<.*// ||p' "$source")
    fi
    actual=$(cd "$scratch" && "$dir/$block")
    if [[ "$actual" != "$expected" ]]; then
      echo "the C++ block at $where ($block) printed:" >&2
      echo "$actual" >&2
      echo "but the page says:" >&2
      echo "$expected" >&2
      diff <(echo "$expected") <(echo "$actual") >&2 || true
      exit 1
    fi
    echo "$where: the C++ block prints what the page says"
    count=$((count + 1))
  done
  if [[ $count -eq 0 ]]; then
    echo "no C++ block of the docs was built in $dir" >&2
    exit 1
  fi
}

# build_find_package <build dir> <prefix> [cmake options...]
build_find_package() {
  local dir=$1 from=$2
  shift 2
  cmake -S tests/package/find_package -B "$dir" -G Ninja -DCMAKE_PREFIX_PATH="$from" \
    -DREQUIRE_ONNX=ON "$@"
  cmake --build "$dir" -j2
}

for compiler in g++ clang++-19; do
  echo "--- find_package(shapegraph CONFIG) against the prefix, with $compiler"
  dir="$scratch/find_package-$compiler"
  build_find_package "$dir" "$prefix" -DCMAKE_CXX_COMPILER="$compiler"
  run_consumer "$dir/consumer" "find_package-$compiler"
  run_docs "$dir"
  "$dir/plugin_host" "$dir/libshapegraph_plugin.so"
  run_onnx_consumer "$dir/onnx_consumer"
done

echo "--- each CMake block of the docs, as the project of a program against the prefix"
mapfile -t cmake_blocks < <(scripts/check-docs extract cmake "$scratch/cmake-blocks")
if [[ ${#cmake_blocks[@]} -eq 0 ]]; then
  echo "found no CMake block in README.md or docs/*.md" >&2
  exit 1
fi
for entry in "${cmake_blocks[@]}"; do
  read -r block where <<<"$entry"
  project="${block%.cmake}"
  mkdir -p "$project"
  # The program is the front page's first example.
  cp "$scratch/find_package-g++/docs/doc_readme_1.cpp" "$project/main.cpp"
  {
    echo 'cmake_minimum_required(VERSION 3.25)'
    echo 'project(doc_cmake_block LANGUAGES CXX)'
    echo 'add_executable(app main.cpp)'
    cat "$block"
  } >"$project/CMakeLists.txt"
  if ! cmake -S "$project" -B "$project/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    >"$project/log.txt" 2>&1 || ! cmake --build "$project/build" >>"$project/log.txt" 2>&1 ||
    ! "$project/build/app" >/dev/null; then
    cat "$project/log.txt" >&2
    echo "the CMake block at $where does not build a program against the package" >&2
    exit 1
  fi
  echo "$where: the CMake block builds a program against the package"
done

echo "--- a libc++ project is told that the installed library uses libstdc++"
if cmake -S tests/package/find_package -B "$scratch/find_package-libcxx" -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER=clang++-19 \
  -DCMAKE_CXX_FLAGS=-stdlib=libc++ >"$scratch/libcxx.txt" 2>&1; then
  cat "$scratch/libcxx.txt" >&2
  echo "find_package accepted a libstdc++ build for a libc++ project" >&2
  exit 1
fi
# CMake wraps the message; join its lines before looking for the reason.
if ! tr -s ' \n' ' ' <"$scratch/libcxx.txt" |
  grep -q 'was built against libstdc++, but this project compiles against libc++'; then
  cat "$scratch/libcxx.txt" >&2
  echo "find_package refused the libc++ project without naming the mismatch" >&2
  exit 1
fi
echo "find_package refused it, naming both standard libraries"

echo "--- a project that needs the importer is told when protobuf is not found"
if cmake -S tests/package/find_package -B "$scratch/find_package-no-protobuf" -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix" -DREQUIRE_ONNX=ON -DCMAKE_DISABLE_FIND_PACKAGE_Protobuf=ON \
  >"$scratch/no-protobuf.txt" 2>&1; then
  cat "$scratch/no-protobuf.txt" >&2
  echo "find_package gave the importer without protobuf" >&2
  exit 1
fi
if ! tr -s ' \n' ' ' <"$scratch/no-protobuf.txt" |
  grep -q 'importer (the component onnx) needs protobuf, which was not found'; then
  cat "$scratch/no-protobuf.txt" >&2
  echo "find_package refused the importer without saying it needs protobuf" >&2
  exit 1
fi
echo "find_package refused the component onnx, naming protobuf"

echo "--- add_subdirectory(shapegraph)"
cmake -S tests/package/add_subdirectory -B "$scratch/add_subdirectory" -G Ninja \
  -DSHAPEGRAPH_SOURCE_DIR="$PWD"
cmake --build "$scratch/add_subdirectory" -j2
run_consumer "$scratch/add_subdirectory/consumer" add_subdirectory
run_onnx_consumer "$scratch/add_subdirectory/onnx_consumer"
for archive in libshapegraph.a libshapegraph-onnx.a; do
  built=$(find "$scratch/add_subdirectory" -name "$archive" | wc -l)
  if [[ "$built" -ne 1 ]]; then
    find "$scratch/add_subdirectory" -name "$archive" >&2
    echo "add_subdirectory built $archive $built times" >&2
    exit 1
  fi
done
echo "add_subdirectory built the library and the importer once each"

echo "--- pkg-config"
PKG_CONFIG_PATH="$(dirname "$(find "$prefix" -name shapegraph.pc)")"
export PKG_CONFIG_PATH
flags=$(pkg-config --cflags --libs shapegraph)
echo "pkg-config --cflags --libs shapegraph: $flags"
include_dir=$(pkg-config --variable=includedir shapegraph)
library_dir=$(pkg-config --variable=libdir shapegraph)
[[ "$(realpath "$include_dir")" == "$(realpath "$prefix/include")" ]]
[[ -f "$include_dir/graph/graph.hpp" ]]
[[ -f "$library_dir/libshapegraph.a" ]]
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
unset PKG_CONFIG_PATH

echo "--- a shared build (BUILD_SHARED_LIBS=ON) into $shared_prefix"
cmake --preset install -B "$build-shared" -DBUILD_SHARED_LIBS=ON
cmake --build "$build-shared" -j2
cmake --install "$build-shared" --prefix "$shared_prefix"
version=$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")$/\1/p' \
  "$shared_prefix/lib/cmake/shapegraph/shapegraph-config-version.cmake")
IFS=. read -r major minor _ <<<"$version"
# Before 1.0 a minor release may break the interface, so the SONAME names
# major.minor; from 1.0 on, the major version alone.
if [[ "$major" == 0 ]]; then
  soname="libshapegraph.so.$major.$minor"
else
  soname="libshapegraph.so.$major"
fi
[[ -f "$shared_prefix/lib/libshapegraph.so.$version" ]]
[[ "$(readlink "$shared_prefix/lib/libshapegraph.so")" == "$soname" ]]
[[ "$(readlink "$shared_prefix/lib/$soname")" == "libshapegraph.so.$version" ]]
actual_soname=$(readelf -d "$shared_prefix/lib/libshapegraph.so.$version" |
  sed -n 's/.*(SONAME).*\[\(.*\)\]$/\1/p')
if [[ "$actual_soname" != "$soname" ]]; then
  echo "the shared library's SONAME is '$actual_soname', not $soname" >&2
  exit 1
fi
echo "installed libshapegraph.so.$version with SONAME $soname"
dir="$scratch/find_package-shared"
build_find_package "$dir" "$shared_prefix"
loaded=$(ldd "$dir/consumer" | awk -v name="$soname" '$1 == name {print $3}')
if [[ "$(realpath "$loaded")" != "$(realpath "$shared_prefix/lib/libshapegraph.so.$version")" ]]; then
  ldd "$dir/consumer" >&2
  echo "the consumer does not load $soname from $shared_prefix" >&2
  exit 1
fi
echo "the consumer loads $loaded"
"$shared_prefix/bin/shapegraph" --version
loaded=$(ldd "$shared_prefix/bin/shapegraph" | awk -v name="$soname" '$1 == name {print $3}')
if [[ "$(realpath "$loaded")" != "$(realpath "$shared_prefix/lib/libshapegraph.so.$version")" ]]; then
  ldd "$shared_prefix/bin/shapegraph" >&2
  echo "the installed shapegraph command does not load $soname from $shared_prefix" >&2
  exit 1
fi
echo "the installed shapegraph command loads $loaded"
check_search_path "$build-shared/tools/shapegraph"
check_search_path "$shared_prefix/bin/shapegraph"
run_consumer "$dir/consumer" find_package-shared
"$dir/plugin_host" "$dir/libshapegraph_plugin.so"
run_onnx_consumer "$dir/onnx_consumer"
