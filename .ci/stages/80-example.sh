# The example: builds examples/transformer_block, runs it, and renders the
# DOT it writes with `dot -Tsvg`. The committed picture of it,
# docs/transformer_block.svg, must still show the same labels (layout and
# fonts may differ from machine to machine; the text may not).
set -euo pipefail
build=build/ci-example
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DSHAPEGRAPH_BUILD_TESTS=OFF -DSHAPEGRAPH_BUILD_CHECKS=OFF -DSHAPEGRAPH_BUILD_EXAMPLES=ON
cmake --build "$build" --target transformer_block
"$build/examples/transformer_block" "$scratch/transformer_block.dot"
dot -Tsvg "$scratch/transformer_block.dot" -o "$scratch/transformer_block.svg"

labels() { grep -o '<text[^>]*>[^<]*</text>' "$1" | sed 's/<[^>]*>//g'; }
if ! diff <(labels docs/transformer_block.svg) <(labels "$scratch/transformer_block.svg"); then
  echo "docs/transformer_block.svg is out of date; remake it with:" >&2
  echo "  $build/examples/transformer_block block.dot && dot -Tsvg block.dot -o docs/transformer_block.svg" >&2
  exit 1
fi
echo "docs/transformer_block.svg shows the example's graph"
