# shapegraph-checks, from the release build that .ci/run has just made: the
# four randomized checks with their report, then the runner's own promises:
# one check selected by name, each check a CTest test of its own, and a
# failing check reported under its name with a failing exit status.
set -euo pipefail
# The build directory can be overridden for a run outside CI.
build="${SHAPEGRAPH_RELEASE_BUILD:-build/release}"
checks="$build/shapegraph-checks"
fixture="$build/tests/shapegraph-checks-fixture"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

echo "--- shapegraph-checks"
"$checks"

echo "--- one check selected by name"
"$checks" --test-case=graph::tests::randomized_views_reject_element_count_changes | tee "$scratch/one"
grep -q "test cases: 1 | 1 passed | 0 failed | 3 skipped" "$scratch/one"
grep -q "assertions: 512 | 512 passed | 0 failed" "$scratch/one"

echo "--- each check is a CTest test of its own"
ctest --test-dir "$build" -N -R '^graph::tests::' | tee "$scratch/listed"
grep -q "Total Tests: 4" "$scratch/listed"
ctest --test-dir "$build" -R '^graph::tests::' -j2 --output-on-failure

echo "--- a registry with failing checks, through the same harness"
status=0
"$fixture" >"$scratch/fixture" 2>&1 || status=$?
cat "$scratch/fixture"
[[ $status -ne 0 ]] || { echo "the fixture's failing checks did not fail the run" >&2; exit 1; }
grep -q "FAILED fixture::fails_an_equality" "$scratch/fixture"
grep -q "PASSED fixture::runs_a_real_check_after_failures" "$scratch/fixture"
echo "exit status $status, as it should be"
