# The library's folders are layers: no file includes a folder above its own.
# The checker is first shown to catch a planted upward include in a copy of
# the tree, so that a checker that never fails cannot pass this stage.
set -euo pipefail
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

echo "--- the checker catches an upward include"
cp -r src "$scratch/src"
echo '#include "graph/text/dot.hpp"' >>"$scratch/src/graph/support/room.hpp"
if scripts/check-layers "$scratch/src" >"$scratch/out"; then
  echo "check-layers passed a tree with support/ including text/" >&2
  exit 1
fi
grep -q "support/ includes text/, a layer above it" "$scratch/out"

echo "--- the library's includes"
scripts/check-layers
echo "no include goes up a layer"
