# shapegraph-checks and every unit-test executable under valgrind's
# memcheck, from the release build that .ci/run has just made: an invalid
# read or write, a use of uninitialised memory or a leak fails the stage.
set -euo pipefail
# The build directory can be overridden for a run outside CI.
build="${SHAPEGRAPH_RELEASE_BUILD:-build/release}"
memcheck=(valgrind --error-exitcode=1 --leak-check=full --quiet)

executables=("$build/shapegraph-checks" "$build"/tests/shapegraph-*-tests)
for executable in "${executables[@]}"; do
  [[ -x "$executable" ]] || { echo "missing $executable: build the release preset first" >&2; exit 1; }
  echo "--- valgrind $executable"
  start=$SECONDS
  "${memcheck[@]}" "$executable"
  echo "clean under memcheck in $((SECONDS - start)) s"
done
