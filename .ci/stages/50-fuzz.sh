# The libFuzzer targets (fuzz/), built with clang++ 19 under AddressSanitizer
# and UndefinedBehaviorSanitizer. The builder fuzzer runs for a minute from
# the committed seed corpus. A crash, a sanitizer report, a leak, a timeout
# or a disagreement with the reference model fails the stage and leaves the
# input that caused it in build/fuzz/artifacts/. Then the corpus is run once
# more, writing a sample of the DOT texts it makes, and Graphviz must read
# every one. Last, the text fuzzer mangles the model zoo's text forms for
# half a minute, its findings in build/fuzz/text-artifacts/.
set -euo pipefail
build=build/fuzz
seconds=60

cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++-19 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSHAPEGRAPH_BUILD_FUZZERS=ON \
  -DSHAPEGRAPH_BUILD_TESTS=OFF -DSHAPEGRAPH_BUILD_CHECKS=OFF -DSHAPEGRAPH_BUILD_EXAMPLES=OFF \
  -DSHAPEGRAPH_BUILD_BENCHMARKS=OFF -DSHAPEGRAPH_INSTALL=OFF
cmake --build "$build" --target shapegraph-fuzz-builder shapegraph-fuzz-text

# New inputs go to a scratch directory; the committed corpus is only read.
work="$build/corpus"
rm -rf "$work" "$build/artifacts"
mkdir -p "$work" "$build/artifacts"
log="$build/fuzz.log"
status=0
ASAN_OPTIONS="detect_leaks=1:quarantine_size_mb=64" UBSAN_OPTIONS="print_stacktrace=1" \
  "$build/fuzz/shapegraph-fuzz-builder" -max_total_time="$seconds" -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/artifacts/" \
  "$work" fuzz/corpus >"$log" 2>&1 || status=$?
grep -E "INITED|DONE|^stat::" "$log" || true
if [[ $status -ne 0 ]]; then
  .ci/fuzz-findings "$log"
  echo "the fuzzer failed (exit status $status); inputs in $build/artifacts/" >&2
  exit 1
fi

# A sample of the DOT texts the corpus makes (see keep_dot_sample in
# fuzz/actions.cpp), each rendered with `dot`: it must exit cleanly and
# report no syntax or encoding error.
samples="$build/dot-samples"
rm -rf "$samples"
mkdir -p "$samples"
SHAPEGRAPH_FUZZ_DOT_SAMPLES="$samples" ASAN_OPTIONS="detect_leaks=1" \
  "$build/fuzz/shapegraph-fuzz-builder" -runs=0 "$work" fuzz/corpus >"$build/dot-samples.log" 2>&1
render() {
  if ! timeout 60 dot -Tsvg "$1" -o /dev/null 2>"$1.errors" ||
    grep -Eiq "error|syntax|utf" "$1.errors"; then
    echo "Graphviz cannot read $1:" >&2
    head -c 2000 "$1.errors" >&2
    return 1
  fi
}
export -f render
count=$(find "$samples" -name '*.dot' | wc -l)
if [[ $count -eq 0 ]]; then
  echo "the fuzzer wrote no DOT sample" >&2
  exit 1
fi
find "$samples" -name '*.dot' -print0 | xargs -0 -n 1 -P 2 bash -c 'render "$0"'
echo "Graphviz read all $count DOT samples"

# The reader: from the golden texts of the model zoo and the typed kinds'
# seed texts (fuzz/text_seeds), with the form's words as a dictionary.
text_seconds=30
text_work="$build/text-corpus"
rm -rf "$text_work" "$build/text-artifacts"
mkdir -p "$text_work" "$build/text-artifacts"
cp models/golden/*.text fuzz/text_seeds/*.text "$text_work/"
text_log="$build/text-fuzz.log"
status=0
ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" \
  "$build/fuzz/shapegraph-fuzz-text" -max_total_time="$text_seconds" -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1 -dict=fuzz/text.dict \
  -artifact_prefix="$build/text-artifacts/" "$text_work" >"$text_log" 2>&1 || status=$?
grep -E "INITED|DONE|^stat::" "$text_log" || true
if [[ $status -ne 0 ]]; then
  .ci/fuzz-findings "$text_log"
  echo "the text fuzzer failed (exit status $status); inputs in $build/text-artifacts/" >&2
  exit 1
fi
