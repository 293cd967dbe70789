# The model zoo's golden shapes: models/reference/torch_shapes.py rebuilds
# the zoo's models in PyTorch on meta tensors and must reproduce the committed
# models/golden/*.shapes and the recipe tables of models/POINTS.md exactly.
# scripts/install-deps ci installs Debian's python3-torch; on a machine
# without it (a local run) the stage says so and passes.
set -euo pipefail
python=/usr/bin/python3
if ! "$python" -c 'import torch' >/dev/null 2>&1; then
  echo "torch golden shapes: skipped ($python cannot import torch)"
  exit 0
fi
"$python" models/reference/torch_shapes.py --check
