# std::format support needs a standard library with <format>, which g++ 12's
# libstdc++ lacks. This builds the library and its format tests with
# clang++ 19 against libc++, in a build directory of their own, and runs
# them; it fails if <format> was not found and no test case ran.
set -euo pipefail
build=build/ci-libcxx
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_COMPILER=clang++-19 -DCMAKE_CXX_FLAGS=-stdlib=libc++ \
  -DSHAPEGRAPH_BUILD_CHECKS=OFF -DSHAPEGRAPH_BUILD_EXAMPLES=OFF
cmake --build "$build" --target shapegraph-format-tests
tests="$build/tests/shapegraph-format-tests"
ldd "$tests" | grep 'libc++\.so' >/dev/null
"$tests" | tee "$build/format-tests.txt"
grep -Eq 'test cases: +[1-9][0-9]* \| +[1-9][0-9]* passed \| 0 failed' "$build/format-tests.txt"
