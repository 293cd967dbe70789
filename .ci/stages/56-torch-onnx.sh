# The model zoo through ONNX, against PyTorch: tests/onnx/torch_export.py
# runs the nine models of models/reference/torch_shapes.py at small sizes
# on the CPU, exports each with torch.onnx.export, imports it
# with `shapegraph import ... --outputs`, and compares every output's type
# and shape with PyTorch's. Then tests/onnx/weights.py checks the weights of
# torchvision's resnet18, mobilenet_v3_small and resnet50, a transformer
# encoder and a GPT-style decoder (random weights, exported once under the
# build folder) against ONNX's reading of the files. Without PyTorch (python3-torch) for
# /usr/bin/python3 the stage says so and passes.
set -euo pipefail
python=/usr/bin/python3
build="${SHAPEGRAPH_RELEASE_BUILD:-build/release}"
if ! "$python" -c 'import torch, onnx' >/dev/null 2>&1; then
  echo "zoo through ONNX: skipped ($python cannot import torch and onnx)"
  exit 0
fi
cmake --build "$build" --target shapegraph-command
"$python" tests/onnx/torch_export.py "$build/tools/shapegraph"
if "$python" -c 'import torchvision' >/dev/null 2>&1; then
  "$python" tests/onnx/weights.py "$build/tools/shapegraph" --torch "$build/onnx-exports"
else
  echo "weights of the torchvision exports: skipped ($python cannot import torchvision)"
fi
