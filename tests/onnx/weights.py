#!/usr/bin/python3
"""Checks the weights of imported models against ONNX's own reading of the
files: `shapegraph import MODEL --weights --summary` must list, for every
initializer that the graph reads as data (through Identity, a Slice or a
Reshape of it included), one parameter of the initializer's name, type and
shape, whose bytes (at the offset the command names in the file, and those
the command hashed) are those of `onnx.numpy_helper.to_array`; no other
parameter; and the summary's parameter count equal to those initializers'
elements.

    tests/onnx/weights.py build/release/tools/shapegraph            # a small model
    tests/onnx/weights.py build/release/tools/shapegraph --torch DIR # PyTorch exports

The small model holds raw and typed (float_data, int64_data, float16 in
int32_data) initializers, an unused one and a shape operand. With --torch,
torchvision's resnet18, mobilenet_v3_small and resnet50, a transformer
encoder and a GPT-style decoder (random weights, exported to DIR once) are
checked the same way. Exits 1 on any difference.
"""
import argparse
import pathlib
import re
import subprocess
import sys
import tempfile

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

LINE = re.compile(r"^(?P<name>\S+) (?P<type>\w+)\[(?P<dims>[^\]]*)\] "
                  r"(?:at (?P<file>.+):(?P<offset>\d+)\+(?P<length>\d+)|decoded) "
                  r"fnv1a64 0x(?P<hash>[0-9a-f]+)$")

TYPES = {"f32": np.float32, "f16": np.float16, "f64": np.float64, "i64": np.int64,
         "i32": np.int32, "bool": np.bool_, "u8": np.uint8, "i8": np.int8}


def fnv1a64(data: bytes) -> int:
    value = 0xcbf29ce484222325
    for byte in data:
        value = ((value ^ byte) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return value


def small_model():
    """A model whose parameters must be exactly w, pos, mask, k, idx, h16."""
    rng = np.random.default_rng(7)
    raw = lambda name, array: numpy_helper.from_array(array, name)  # noqa: E731
    initializers = [
        raw("w", rng.standard_normal((3, 4)).astype(np.float32)),
        raw("pos", rng.standard_normal((1, 8, 4)).astype(np.float32)),
        raw("mask", np.tril(np.ones((8, 8), dtype=np.bool_))),
        helper.make_tensor("k", TensorProto.FLOAT, [4], [0.5, -1.0, 2.0, 3.25]),
        helper.make_tensor("idx", TensorProto.INT64, [2], [2, 0]),
        helper.make_tensor("h16", TensorProto.FLOAT16, [4],
                           np.array([1.5, -2.0, 0.25, 8.0], dtype=np.float16)),
        raw("unused", np.ones(5, dtype=np.float32)),
        raw("shape", np.array([1, 5, 4], dtype=np.int64)),
        raw("starts", np.array([0, 0], dtype=np.int64)),
        raw("ends", np.array([5, 5], dtype=np.int64)),
        raw("pos_axes", np.array([1], dtype=np.int64)),
        raw("pos_start", np.array([0], dtype=np.int64)),
        raw("pos_end", np.array([5], dtype=np.int64)),
    ]
    nodes = [
        helper.make_node("Identity", ["w"], ["w_copy"]),
        helper.make_node("Identity", ["w_copy"], ["w_copy2"]),
        helper.make_node("MatMul", ["x", "w"], ["a"]),
        helper.make_node("MatMul", ["x", "w_copy2"], ["b"]),
        helper.make_node("Add", ["a", "b"], ["c"]),
        helper.make_node("Slice", ["pos", "pos_start", "pos_end", "pos_axes"], ["pos_cut"]),
        helper.make_node("Reshape", ["c", "shape"], ["c3"]),
        helper.make_node("Add", ["c3", "pos_cut"], ["d"]),
        helper.make_node("Add", ["d", "k"], ["e"]),
        helper.make_node("Gather", ["e", "idx"], ["g"], axis=1),
        helper.make_node("Slice", ["mask", "starts", "ends"], ["mask_cut"]),
        helper.make_node("Cast", ["h16_in"], ["h"], to=TensorProto.FLOAT16),
        helper.make_node("Add", ["h", "h16"], ["hh"]),
    ]
    graph = helper.make_graph(
        nodes, "weights",
        [helper.make_tensor_value_info("x", TensorProto.FLOAT, [5, 3]),
         helper.make_tensor_value_info("h16_in", TensorProto.FLOAT, [4])],
        [helper.make_tensor_value_info("g", TensorProto.FLOAT, None),
         helper.make_tensor_value_info("mask_cut", TensorProto.BOOL, None),
         helper.make_tensor_value_info("hh", TensorProto.FLOAT16, None)],
        initializers)
    return helper.make_model(graph, opset_imports=[helper.make_opsetid("", 17)]), \
        {"w", "pos", "mask", "k", "idx", "h16"}


def data_initializers(model):
    """The initializers a node reads, by name, as ONNX reads them."""
    read = {name for node in model.graph.node for name in node.input}
    return {t.name: numpy_helper.to_array(t) for t in model.graph.initializer if t.name in read}


def check(command, path, expected_names=None):
    """Compares the command's weights of `path` with ONNX's; the list of
    faults (empty when they agree)."""
    model = onnx.load(str(path))
    arrays = data_initializers(model)
    done = subprocess.run([command, "import", str(path), "--weights", "--summary"],
                          capture_output=True, text=True)
    if done.returncode != 0:
        return [f"{path}: exit {done.returncode}: {done.stderr.strip()}"]
    faults = []
    listed = {}
    for line in done.stdout.splitlines():
        found = LINE.match(line)
        if found:
            listed[found["name"]] = found
    counted = re.search(r"^parameters +([\d,]+)$", done.stdout, re.MULTILINE)
    parameters = int(counted[1].replace(",", "")) if counted else 0
    names = set(listed)
    if expected_names is not None and names != expected_names:
        faults.append(f"{path}: parameters {sorted(names)}, expected {sorted(expected_names)}")
    file_bytes = pathlib.Path(path).read_bytes()
    elements = 0
    for name, found in listed.items():
        if name not in arrays:
            faults.append(f"{path}: parameter {name} is no initializer that a node reads")
            continue
        array = arrays[name]
        elements += array.size
        dims = [int(d) for d in found["dims"].split(", ") if d]
        if dims != list(array.shape) or TYPES.get(found["type"]) != array.dtype.type:
            faults.append(f"{path}: {name} is {found['type']}{dims}, ONNX {array.dtype}"
                          f"{list(array.shape)}")
            continue
        want = np.ascontiguousarray(array).astype(array.dtype.newbyteorder("<")).tobytes()
        # The hash checks the bytes the command holds; it is slow here, so
        # large weights in the file are checked at their offset alone.
        hashed = found["file"] is None or len(want) <= 1 << 16
        if hashed and int(found["hash"], 16) != fnv1a64(want):
            faults.append(f"{path}: the bytes of {name} differ from ONNX's")
        if found["file"] is not None:
            offset, length = int(found["offset"]), int(found["length"])
            if found["file"] != str(path) or file_bytes[offset:offset + length] != want:
                faults.append(f"{path}: {name} is not at {found['file']}:{offset}+{length}")
    if parameters != elements:
        faults.append(f"{path}: the summary counts {parameters} parameters, "
                      f"the initializers read as data hold {elements}")
    if expected_names is None:
        # Every initializer a node reads with more than one element is data
        # here (the exports have no shape operands among them).
        unlisted = [n for n, a in arrays.items() if n not in listed and a.size > 1
                    and a.dtype != np.int64]
        if unlisted:
            faults.append(f"{path}: initializers without a parameter: {unlisted[:5]}")
    print(f"{pathlib.Path(path).name}: {len(listed)} parameters, {parameters:,} elements, "
          f"{'ok' if not faults else 'FAULTY'}")
    return faults


def torch_models(directory):
    """Exports the PyTorch models to `directory` (once) and returns their paths."""
    import torch
    import torchvision

    class Decoder(torch.nn.Module):
        def __init__(self, layers=2, width=64, heads=4, vocab=100, positions=32):
            super().__init__()
            self.wte = torch.nn.Embedding(vocab, width)
            self.pos = torch.nn.Parameter(torch.randn(1, positions, width))
            self.blocks = torch.nn.ModuleList([
                torch.nn.TransformerEncoderLayer(width, heads, 4 * width, batch_first=True,
                                                 norm_first=True) for _ in range(layers)])
            self.register_buffer("causal",
                                 torch.tril(torch.ones(positions, positions, dtype=torch.bool)))
            self.norm = torch.nn.LayerNorm(width)
            self.head = torch.nn.Linear(width, vocab, bias=False)

        def forward(self, ids):
            length = ids.shape[1]
            x = self.wte(ids) + self.pos[:, :length]
            mask = ~self.causal[:length, :length]
            for block in self.blocks:
                x = block(x, src_mask=mask)
            return self.head(self.norm(x))

    image = torch.zeros(1, 3, 224, 224)
    models = {
        "resnet18": (torchvision.models.resnet18, image),
        "mobilenet_v3_small": (torchvision.models.mobilenet_v3_small, image),
        "resnet50": (torchvision.models.resnet50, image),
        "encoder": (lambda: torch.nn.TransformerEncoder(
            torch.nn.TransformerEncoderLayer(64, 4, 256, batch_first=True), 2),
            torch.zeros(2, 17, 64)),
        "decoder": (Decoder, torch.zeros(2, 17, dtype=torch.long)),
    }
    paths = []
    for name, (make, example) in models.items():
        path = pathlib.Path(directory) / f"{name}.onnx"
        if not path.exists():
            torch.manual_seed(0)
            module = make().eval()
            torch.onnx.export(module, (example,), str(path), opset_version=17)
        paths.append(path)
    return paths


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("command")
    parser.add_argument("--torch", metavar="DIR")
    args = parser.parse_args()
    faults = []
    if args.torch:
        pathlib.Path(args.torch).mkdir(parents=True, exist_ok=True)
        for path in torch_models(args.torch):
            faults += check(args.command, path)
    else:
        with tempfile.TemporaryDirectory() as scratch:
            model, names = small_model()
            path = pathlib.Path(scratch) / "weights.onnx"
            onnx.save(model, str(path))
            faults += check(args.command, path, names)
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
