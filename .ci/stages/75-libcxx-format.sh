# clang++ 19 with libc++: the whole suite through the clang-libcxx workflow
# preset, then the package as a libc++ project meets it.
#
# std::format support needs a standard library with <format>, which g++ 12's
# libstdc++ lacks, so this is where the format tests do their work: the
# stage fails if <format> was not found and no format test case ran.
# Then the libc++ build is installed and the find_package consumer, the
# README's idioms (std::format among them) and the plugin are built against
# it with clang++ 19 and libc++, warnings as errors, and run.
set -euo pipefail
build=build/clang-libcxx
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --workflow --preset clang-libcxx
tests="$build/tests/shapegraph-format-tests"
ldd "$tests" | grep 'libc++\.so' >/dev/null
"$tests" | tee "$scratch/format-tests.txt"
grep -Eq 'test cases: +[1-9][0-9]* \| +[1-9][0-9]* passed \| 0 failed' "$scratch/format-tests.txt"

echo "--- a libc++ project against the installed libc++ build"
cmake --install "$build" --prefix "$scratch/prefix"
consumer="$scratch/find_package"
cmake -S tests/package/find_package -B "$consumer" -G Ninja -DCMAKE_PREFIX_PATH="$scratch/prefix" \
  -DCMAKE_CXX_COMPILER=clang++-19 -DCMAKE_CXX_FLAGS=-stdlib=libc++
cmake --build "$consumer" -j2
ldd "$consumer/consumer" | grep 'libc++\.so' >/dev/null
"$consumer/consumer" "$scratch/consumer.dot" | tail -n 1
"$consumer/readme_idioms" "$scratch/readme_idioms.dot" | tee "$scratch/readme_idioms.txt"
grep -qx 'std::format: TensorShape(\[2, 16, 256\])' "$scratch/readme_idioms.txt"
"$consumer/plugin_host" "$consumer/libshapegraph_plugin.so"
