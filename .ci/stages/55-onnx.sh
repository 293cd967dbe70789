# The ONNX importer against what nobody here wrote: ONNX's own test models
# (Debian's libonnx-testdata), each imported by the shapegraph command with
# its test inputs and every output's type and shape compared with the
# reference output; then the weights of a small model against ONNX's
# reading of them; then external data files, confined to the model's
# folder; then the command's exit statuses; then a short run of
# the importer's fuzzer from those models. Fails on any disagreement, crash,
# fuzzer finding or wrong exit status.
set -euo pipefail
build="${SHAPEGRAPH_RELEASE_BUILD:-build/release}"
data=/usr/share/libonnx-testdata/data
fuzz_build=build/fuzz
seconds=60
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --build "$build" --target shapegraph-command
command="$build/tools/shapegraph"

echo "--- ONNX's test models: imported, refused, disagreeing"
/usr/bin/python3 tests/onnx/conformance.py "$command" \
  "$data/node" "$data/simple" "$data/pytorch-converted" "$data/pytorch-operator"

echo "--- weights: each parameter's bytes against onnx.numpy_helper"
/usr/bin/python3 tests/onnx/weights.py "$command"

echo "--- external data: read in the model's folder, hostile locations refused"
/usr/bin/python3 tests/onnx/external_data.py "$command"

echo "--- exit statuses"
# expect_status <status> <text the message must hold> <command arguments...>
expect_status() {
  local want=$1 holds=$2 status=0
  shift 2
  "$command" "$@" >"$scratch/out" 2>"$scratch/err" || status=$?
  if [[ $status -ne $want ]] || ! grep -qF -- "$holds" "$scratch/out" "$scratch/err"; then
    echo "shapegraph $* exited $status (want $want), printing:" >&2
    cat "$scratch/out" "$scratch/err" >&2
    exit 1
  fi
  echo "shapegraph $*: exit $status"
}
head -c 4096 /dev/urandom >"$scratch/noise.onnx"
expect_status 0 "usage:" --help
expect_status 0 "shapegraph 0." --version
expect_status 2 "unknown command" frobnicate
expect_status 2 "cannot open" import "$scratch/missing.onnx"
expect_status 2 "not a serialized ONNX model" import "$scratch/noise.onnx"
expect_status 1 "node 0 (Det, output 'y') with operands x: f32[2, 2]" \
  import "$data/node/test_det_2d/model.onnx" --values "$data/node/test_det_2d/test_data_set_0"
expect_status 0 "y f32[3, 4, 5]" import "$data/node/test_softmax_axis_0/model.onnx" --outputs
expect_status 0 "operations 1" import "$data/node/test_softmax_axis_0/model.onnx" --summary \
  --dot "$scratch/softmax.dot"
dot -Tsvg "$scratch/softmax.dot" -o /dev/null
expect_status 0 "operations 1" import "$data/node/test_softmax_axis_0/model.onnx" --summary \
  --dot "$scratch/softmax-folded.dot" --fold-parameters --body-depth 0 --no-shapes
dot -Tsvg "$scratch/softmax-folded.dot" -o /dev/null
expect_status 0 "digraph shapegraph" dot models/golden/gpt2.text --fold-parameters --body-depth 1
expect_status 2 "--body-depth takes a count" dot models/golden/gpt2.text --body-depth deep
expect_status 2 "unknown option '--fold'" dot models/golden/gpt2.text --fold
# A text form: a line the builder refuses is 1, a malformed text (here an
# annotation the builder contradicts) 2, as the reader's ParseError kind
# says.
printf 'shapegraph-text 1\n%%0 = host_input "x" f32[2, 3]\n%%1 = view %%0 {shape: [7]}\n' \
  >"$scratch/refused.txt"
printf 'shapegraph-text 1\n%%0 = host_input "x" f32[2, 3]\n%%1 = gelu %%0 : f32[2, 4]\n' \
  >"$scratch/malformed.txt"
expect_status 1 "refused.txt:3:6: view refused: InvalidShape" check "$scratch/refused.txt"
expect_status 2 "malformed.txt:3:16: the builder gives %1 f32[2, 3], not f32[2, 4]" \
  check "$scratch/malformed.txt"
expect_status 1 "view refused" summary "$scratch/refused.txt"
expect_status 2 "the builder gives" dot "$scratch/malformed.txt"

echo "--- the importer's fuzzer, $seconds s from the test models"
cmake -S . -B "$fuzz_build" -G Ninja -DCMAKE_CXX_COMPILER=clang++-19 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSHAPEGRAPH_BUILD_FUZZERS=ON \
  -DSHAPEGRAPH_BUILD_TESTS=OFF -DSHAPEGRAPH_BUILD_CHECKS=OFF -DSHAPEGRAPH_BUILD_EXAMPLES=OFF \
  -DSHAPEGRAPH_BUILD_BENCHMARKS=OFF -DSHAPEGRAPH_INSTALL=OFF >/dev/null
cmake --build "$fuzz_build" --target shapegraph-fuzz-onnx
seeds="$scratch/seeds"
mkdir -p "$seeds" "$fuzz_build/onnx-artifacts"
for model in "$data"/node/*/model.onnx; do
  cp "$model" "$seeds/$(basename "$(dirname "$model")").onnx"
done
log="$fuzz_build/onnx-fuzz.log"
status=0
ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" \
  "$fuzz_build/fuzz/shapegraph-fuzz-onnx" -max_total_time="$seconds" -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$fuzz_build/onnx-artifacts/" \
  "$seeds" >"$log" 2>&1 || status=$?
grep -E "INITED|DONE|^stat::number_of_executed_units" "$log" || true
if [[ $status -ne 0 ]]; then
  .ci/fuzz-findings "$log"
  echo "the ONNX fuzzer failed (exit status $status); inputs in $fuzz_build/onnx-artifacts/" >&2
  exit 1
fi
