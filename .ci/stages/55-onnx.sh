# The ONNX importer against what nobody here wrote: ONNX's own test models
# (Debian's libonnx-testdata), each imported by the shapegraph command with
# its test inputs and every output's type and shape compared with the
# reference output; then the weights of a small model against ONNX's
# reading of them; then external data files, confined to the model's
# folder; then the command's exit statuses; then a short run of the
# importer's fuzzer (under AddressSanitizer and UndefinedBehaviorSanitizer)
# from those models and the hostile ones of fuzz/onnx_seeds. Fails on any
# disagreement, crash, fuzzer finding or wrong exit status.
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

# Hostile and invalid models (fuzz/onnx_seeds, written by fuzz/onnx_seeds.py):
# work past the import's budgets is refused, unsigned values fold as
# unsigned, invalid declarations are unreadable.
hostile=fuzz/onnx_seeds
softmax="$data/node/test_softmax_axis_0/model.onnx"
expect_status 1 "budget of 4194304 operations (ImportOptions::max_operations; the command's --max-operations raises it)" \
  import "$hostile/stacked-recurrent-layers.onnx"
expect_status 1 "budget of 67108864 (ImportOptions::max_folded_elements; the command's --max-folded-elements raises it)" \
  import "$hostile/copies-of-a-known-tensor.onnx"
expect_status 1 "budget of 67108864 (ImportOptions::max_extents; the command's --max-extents raises it)" \
  import "$hostile/operations-on-a-million-axes.onnx"
expect_status 1 "node 1 (ConstantOfShape, output 'c0')" \
  import "$hostile/copies-of-a-known-tensor.onnx" --max-folded-elements 1048576
expect_status 1 "budget of 0 operations" import "$softmax" --max-operations 0
expect_status 0 "y f32[3, 4, 5]" import "$softmax" --outputs --max-operations 1
expect_status 2 "--max-operations takes a count, not 'many'" import "$softmax" --max-operations many
expect_status 2 "--max-folded-elements needs a value" import "$softmax" --max-folded-elements
expect_status 0 "y f32[3, 2]" import "$hostile/unsigned-where-reshape.onnx" --outputs
expect_status 0 "y f32[2]" import "$hostile/unsigned-div.onnx" --outputs
expect_status 1 "Pad's value 1e+30 is no i64 element" import "$hostile/pad-fill-past-integers.onnx"
expect_status 2 "graph input 'x' is declared twice" import "$hostile/input-declared-twice.onnx"
expect_status 2 "input 'x' is declared of shape [2, 3], but its initializer is [3, 2]" \
  import "$hostile/initializer-contradicts-input.onnx"
expect_status 2 "tensor 'x' has dimension -1" import "$hostile/tensor-dimension-negative.onnx"
expect_status 2 "tensor 'x' has dimension 8589934592" import "$hostile/tensor-dimension-past-32-bits.onnx"
expect_status 2 "tensor 'x' has more than 2^64 elements" \
  import "$hostile/tensor-dimension-past-64-bits-in-all.onnx"
# Files that are not files are refused before anything is read: a device,
# a FIFO without a writer (which must not hang), a folder.
mkfifo "$scratch/fifo"
for command_name in import check dot summary; do
  expect_status 2 "'/dev/zero' is not a regular file" "$command_name" /dev/zero
  expect_status 2 "fifo' is not a regular file" "$command_name" "$scratch/fifo"
  expect_status 2 "' is a folder, not a file" "$command_name" "$scratch"
done
# --values: the folder must exist, be a folder, and hold input_0.pb up to
# its last input_K.pb, each a tensor.
add="$data/node/test_add/model.onnx"
tensor="$data/node/test_add/test_data_set_0/input_0.pb"
expect_status 2 "the values folder '$scratch/none' does not exist" import "$add" --values "$scratch/none"
expect_status 2 "the values folder '$scratch/noise.onnx' is not a folder" \
  import "$add" --values "$scratch/noise.onnx"
mkdir "$scratch/gap" "$scratch/nested" "$scratch/empty" "$scratch/piped"
cp "$tensor" "$scratch/gap/input_0.pb"
cp "$tensor" "$scratch/gap/input_2.pb"
expect_status 2 "holds input_2.pb but no input_1.pb" import "$add" --values "$scratch/gap"
mkdir "$scratch/nested/input_0.pb"
expect_status 2 "input_0.pb' is a folder, not a file" import "$add" --values "$scratch/nested"
touch "$scratch/empty/input_0.pb"
expect_status 2 "input_0.pb' is empty, not a tensor" import "$add" --values "$scratch/empty"
mkfifo "$scratch/piped/input_0.pb"
expect_status 2 "input_0.pb' is not a regular file" import "$add" --values "$scratch/piped"
echo "--- the command line: help, misuse, outputs"
# Every command answers --help with its own usage.
expect_status 0 "shapegraph import MODEL.onnx" import --help
expect_status 0 "shapegraph check FILE" check --help
expect_status 0 "DOT options" dot -h
expect_status 0 "shapegraph summary FILE" summary --help
expect_status 2 "help takes at most the name of a command" help frobnicate
expect_status 2 "--version takes nothing more" --version now
# Models written from protobuf's text format with protoc and the onnx.proto
# the importer was built from.
protoc=$(sed -n 's/^Protobuf_PROTOC_EXECUTABLE:FILEPATH=//p' "$build/CMakeCache.txt")
onnx_proto=$(sed -n 's/^SHAPEGRAPH_ONNX_PROTO:FILEPATH=//p' "$build/CMakeCache.txt")
encode() {
  "$protoc" --encode=onnx.ModelProto -I"$(dirname "$onnx_proto")" "$(basename "$onnx_proto")"
}
open_model="$scratch/open_dimensions.onnx"
encode <tests/onnx/open_dimensions.textproto >"$open_model"
softmax="$data/node/test_softmax_axis_0/model.onnx"
expect_status 0 "z f32[5, 4]" import "$open_model" --dim batch=8 --dim t:0=5 --outputs
# A --dim must name an open dimension of the model: its name, or INPUT:AXIS.
expect_status 2 "--dim 'btach' names no open dimension of '$open_model' (it has batch, t:0, x:0)" \
  import "$open_model" --dim btach=8 --dim t:0=5
expect_status 2 "--dim 'x:1' names no open dimension" \
  import "$open_model" --dim batch=8 --dim t:0=5 --dim x:1=3
expect_status 2 "--dim 'batch' names nothing in '$softmax'" import "$softmax" --dim batch=8
expect_status 2 "--dim gives 'batch' twice" \
  import "$open_model" --dim batch=8 --dim t:0=5 --dim batch=9
# An option that takes one value, or none, is given once.
for repeated in "--values $scratch --values $scratch" "--text $scratch/a --text $scratch/b" \
  "--dot $scratch/a --dot $scratch/b" "--outputs --outputs" "--body-depth 1 --body-depth 2" \
  "--fold-parameters --fold-parameters=all"; do
  # shellcheck disable=SC2086 # the options are meant to split into words
  expect_status 2 "${repeated%% *} is given twice" import "$softmax" $repeated
done
expect_status 2 "--no-shapes is given twice" dot models/golden/gpt2.text --no-shapes --no-shapes
expect_status 2 "--text needs a path" import "$softmax" --text ""
# Two outputs in one place: one file, the model, or standard output twice.
cp "$softmax" "$scratch/softmax.onnx"
expect_status 2 "--text and --dot name the same file" \
  import "$softmax" --text "$scratch/out.txt" --dot "$scratch/out.txt"
expect_status 2 "--text and --dot name the same file" \
  import "$softmax" --text "$scratch/out.txt" --dot "$scratch/./out.txt"
expect_status 2 "--dot '$scratch/softmax.onnx' would overwrite the model" \
  import "$scratch/softmax.onnx" --dot "$scratch/softmax.onnx"
cmp "$softmax" "$scratch/softmax.onnx"
expect_status 2 "--text - and --dot - both write to standard output" \
  import "$softmax" --text - --dot -
expect_status 2 "--dot - and --outputs both write to standard output" \
  import "$softmax" --dot - --outputs
expect_status 0 '%1 = softmax "Softmax_0" %0 {axis: 0} : f32[3, 4, 5]' import "$softmax" --text -
expect_status 0 "digraph shapegraph" import "$softmax" --dot - --no-shapes
# Cast's target type named as the model gives it, whole.
encode >"$scratch/cast.onnx" <<'MODEL'
ir_version: 8
opset_import { domain: "" version: 17 }
graph {
  name: "cast"
  node {
    op_type: "Cast" input: "x" output: "y"
    attribute { name: "to" type: INT i: 1099511627776 }
  }
  input {
    name: "x"
    type { tensor_type { elem_type: 1 shape { dim { dim_value: 2 } } } }
  }
  output { name: "y" }
}
MODEL
expect_status 1 "the target type 1099511627776 is one the graph lacks" import "$scratch/cast.onnx"
# A write that fails (a full disk) fails the command, whatever it writes.
expect_status 2 "cannot write '/dev/full': No space left on device" \
  import "$softmax" --text /dev/full
expect_status 2 "cannot write '/dev/full': No space left on device" \
  import "$softmax" --dot /dev/full
# expect_unwritable <command arguments...>: with standard output on a full
# disk, the command exits 2 and says so.
expect_unwritable() {
  local status=0
  "$command" "$@" >/dev/full 2>"$scratch/err" || status=$?
  if [[ $status -ne 2 ]] ||
    ! grep -qF "cannot write standard output: No space left on device" "$scratch/err"; then
    echo "shapegraph $* >/dev/full exited $status (want 2), printing:" >&2
    cat "$scratch/err" >&2
    exit 1
  fi
  echo "shapegraph $* >/dev/full: exit $status"
}
expect_unwritable --help
expect_unwritable import --help
expect_unwritable import "$softmax" --outputs
expect_unwritable import "$softmax" --text -
expect_unwritable check models/golden/gpt2.text
expect_unwritable dot models/golden/gpt2.text
expect_unwritable summary models/golden/gpt2.text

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
cp "$hostile"/*.onnx "$seeds/"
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
