# The examples: builds examples/transformer_block and shapegraph-models,
# runs them, and renders every DOT they write with `dot -Tsvg`, with and
# without the DOT options (--fold-parameters, --body-depth, ...); imports the
# ONNX page's model (docs/08-onnx.md) with the shapegraph command and renders its DOT. The
# committed pictures, docs/transformer_block.svg, docs/gpt2.svg,
# docs/resnet50.svg and docs/onnx_layer_norm.svg, must still show the same
# labels (layout and fonts may differ from machine to machine; the text may
# not). Then the README and docs/*.md are checked against the programs:
# their links, and every output, session and text form they show
# (scripts/check-docs).
set -euo pipefail
build=build/ci-example
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
echo "--- the docs' links (scripts/check-docs links)"
scripts/check-docs links
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DSHAPEGRAPH_BUILD_TESTS=OFF -DSHAPEGRAPH_BUILD_CHECKS=ON -DSHAPEGRAPH_BUILD_EXAMPLES=ON
cmake --build "$build" --target transformer_block shapegraph-models shapegraph-checks
"$build/examples/transformer_block" "$scratch/transformer_block.dot"
"$build/examples/shapegraph-models" "$scratch/models" >"$scratch/models.txt"
for model in gpt2 llama2_7b bert_base vit_b16 mistral_7b t5_small mixtral_moe resnet50 \
  whisper_tiny_encoder; do
  grep -q "^# $model\$" "$scratch/models.txt"
done
# The same models drawn with the DOT options too: parameters folded into
# their readers, every repeat as one box.
"$build/examples/shapegraph-models" "$scratch/folded" --fold-parameters >/dev/null
"$build/examples/shapegraph-models" "$scratch/boxed" --fold-parameters=all --body-depth 0 \
  --no-shapes --label-line 100 --fold-host-inputs=all >/dev/null
# ResNet-50 as docs/10-zoo.md shows it: weights and running statistics folded.
"$build/examples/shapegraph-models" "$scratch/resnet50" --fold-parameters --fold-host-inputs \
  resnet50 >/dev/null
for dot_file in "$scratch"/transformer_block.dot "$scratch"/{models,folded,boxed,resnet50}/*.dot; do
  dot -Tsvg "$dot_file" -o "${dot_file%.dot}.svg"
done

labels() { grep -o '<text[^>]*>[^<]*</text>' "$1" | sed 's/<[^>]*>//g'; }
# same_labels <committed svg> <fresh svg> <how to remake it>
same_labels() {
  if ! diff <(labels "$1") <(labels "$2"); then
    echo "$1 is out of date; remake it with:" >&2
    echo "  $3" >&2
    exit 1
  fi
  echo "$1 shows the same labels as the fresh picture"
}
same_labels docs/transformer_block.svg "$scratch/transformer_block.svg" \
  "$build/examples/transformer_block block.dot && dot -Tsvg block.dot -o docs/transformer_block.svg"
same_labels docs/gpt2.svg "$scratch/models/gpt2.svg" \
  "$build/examples/shapegraph-models pictures gpt2 && dot -Tsvg pictures/gpt2.dot -o docs/gpt2.svg"
same_labels docs/resnet50.svg "$scratch/resnet50/resnet50.svg" \
  "$build/examples/shapegraph-models pictures --fold-parameters --fold-host-inputs resnet50 && dot -Tsvg pictures/resnet50.dot -o docs/resnet50.svg"
onnx_model=/usr/share/libonnx-testdata/data/node/test_layer_normalization_3d_axis1_epsilon/model.onnx
cmake --build "$build" --target shapegraph-command
"$build/tools/shapegraph" import "$onnx_model" --outputs --dot "$scratch/layer_norm.dot" \
  >"$scratch/layer_norm.txt"
printf 'Y f32[2, 3, 5]\nMean f32[2, 1, 1]\nInvStdDev f32[2, 1, 1]\n' | diff - "$scratch/layer_norm.txt"
dot -Tsvg "$scratch/layer_norm.dot" -o "$scratch/layer_norm.svg"
same_labels docs/onnx_layer_norm.svg "$scratch/layer_norm.svg" \
  "shapegraph import $onnx_model --outputs --dot layer_norm.dot && dot -Tsvg layer_norm.dot -o docs/onnx_layer_norm.svg"

echo "--- what the docs show against what the programs print (scripts/check-docs outputs)"
scripts/check-docs outputs "$build"
