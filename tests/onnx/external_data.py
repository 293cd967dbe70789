#!/usr/bin/python3
"""Imports models whose initializers keep their data in files beside them
(data_location EXTERNAL, external_data entries location, offset, length),
with the shapegraph command: files in the model's folder are read, at
their offset; every location that is not confined to the folder, names
anything but a regular file, or places a range past the file's end is
refused with exit 2 and a message naming the tensor and the reason, and
nothing outside the folder is read (each hostile case points at a file
outside that holds valid data, which an import would otherwise accept; a
FIFO would block an import that opened it).

    tests/onnx/external_data.py build/release/tools/shapegraph

Prints one line per case; exits 1 on any unexpected status or message.
"""
import os
import pathlib
import subprocess
import sys
import tempfile

import numpy as np
from onnx import TensorProto, helper

WEIGHT = np.arange(6, dtype=np.float32).reshape(2, 3) + 0.5
SHAPE = np.array([3, 2], dtype=np.int64)


def external(name, dtype, dims, entries):
    """A tensor whose data the `entries` (key: value) place outside."""
    tensor = TensorProto()
    tensor.name = name
    tensor.data_type = dtype
    tensor.dims.extend(dims)
    tensor.data_location = TensorProto.EXTERNAL
    for key, value in entries.items():
        entry = tensor.external_data.add()
        entry.key, entry.value = key, str(value)
    return tensor


def write_model(folder, weight_entries, shape_entries=None):
    """model.onnx in `folder`: y = reshape(x + w, shape), w f32[2, 3] and
    shape i64[2] external (shape inline unless its entries are given)."""
    initializers = [external("w", TensorProto.FLOAT, [2, 3], weight_entries)]
    if shape_entries is None:
        initializers.append(helper.make_tensor("shape", TensorProto.INT64, [2], SHAPE))
    else:
        initializers.append(external("shape", TensorProto.INT64, [2], shape_entries))
    graph = helper.make_graph(
        [helper.make_node("Add", ["x", "w"], ["s"]),
         helper.make_node("Reshape", ["s", "shape"], ["y"])],
        "external", [helper.make_tensor_value_info("x", TensorProto.FLOAT, [2, 3])],
        [helper.make_tensor_value_info("y", TensorProto.FLOAT, None)], initializers)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 17)])
    path = pathlib.Path(folder) / "model.onnx"
    path.write_bytes(model.SerializeToString())
    return path


def main() -> int:
    command = sys.argv[1]
    faults = []
    with tempfile.TemporaryDirectory() as scratch:
        root = pathlib.Path(scratch)
        folder = root / "model"
        (folder / "sub").mkdir(parents=True)
        # Outside the folder: valid data, which no import may read.
        outside = root / "outside.bin"
        outside.write_bytes(WEIGHT.tobytes())
        (folder / "w.bin").write_bytes(b"\0" * 8 + WEIGHT.tobytes() + SHAPE.tobytes())
        (folder / "sub" / "w.bin").write_bytes(WEIGHT.tobytes())
        (folder / "short.bin").write_bytes(WEIGHT.tobytes()[:16])
        os.symlink(outside, folder / "out-link.bin")
        os.symlink("sub/w.bin", folder / "in-link.bin")
        os.symlink("../../outside.bin", folder / "sub" / "up-link.bin")
        os.mkfifo(folder / "pipe.bin")
        device = None
        try:
            os.mknod(folder / "null.bin", 0o600 | 0o020000, os.makedev(1, 3))
            device = "null.bin"
        except OSError:
            pass  # no right to make a device here: that case is left out

        accepted = [
            ("a file in the folder, at an offset",
             {"location": "w.bin", "offset": 8, "length": 24}, None, "w.bin:8+24"),
            ("a file in a subfolder, the whole of it", {"location": "sub/w.bin"}, None,
             "sub/w.bin:0+24"),
            ("a link that stays inside the folder", {"location": "in-link.bin"}, None,
             "in-link.bin:0+24"),
            ("a shape operand stored outside, read while reading",
             {"location": "w.bin", "offset": 8, "length": 24},
             {"location": "w.bin", "offset": 32, "length": 16}, "w.bin:8+24"),
        ]
        refused = [
            ("an absolute path", {"location": str(outside)}, "is an absolute path"),
            ("a '..' leaving the folder", {"location": "../outside.bin"},
             "leaves the model's folder ('..')"),
            ("a '..' inside a path", {"location": "sub/../../outside.bin"},
             "leaves the model's folder ('..')"),
            ("a symbolic link pointing outside", {"location": "out-link.bin"},
             "leaves the model's folder (a symbolic link points to"),
            ("a link in a subfolder pointing outside", {"location": "sub/up-link.bin"},
             "leaves the model's folder (a symbolic link points to"),
            ("a FIFO", {"location": "pipe.bin"}, "is not a regular file (a FIFO)"),
            ("a directory", {"location": "sub"}, "is a folder, not a file"),
            ("a range past the end", {"location": "short.bin", "length": 24},
             "runs past the end of 'short.bin' (16 bytes)"),
            ("an offset past the end", {"location": "w.bin", "offset": 1000},
             "(offset 1000, length 0) runs past the end of 'w.bin'"),
            ("a length the shape does not take", {"location": "w.bin", "length": 12},
             "holds 12 bytes, but its type and shape need 24"),
            ("an offset that is no count", {"location": "w.bin", "offset": "8e0"},
             "offset '8e0' is not a count of bytes"),
            ("no location", {"offset": 0}, "no location names the file"),
            ("a missing file", {"location": "missing.bin"}, "No such file or directory"),
        ]
        if device is not None:
            refused.append(("a device", {"location": device},
                            "is not a regular file (a character device)"))

        def run(path, *extra):
            return subprocess.run([command, "import", str(path), *extra], capture_output=True,
                                  text=True, timeout=20)

        for name, weight, shape, where in accepted:
            path = write_model(folder, weight, shape)
            done = run(path, "--outputs", "--weights")
            lines = done.stdout.splitlines()
            ok = (done.returncode == 0 and "y f32[3, 2]" in lines and
                  any(line.startswith("w f32[2, 3] at ") and where in line for line in lines))
            print(f"{'ok' if ok else 'FAULT'}: {name}: exit {done.returncode}")
            if not ok:
                faults.append(f"{name}: {done.stdout}{done.stderr}")
        for name, weight, message in refused:
            path = write_model(folder, weight)
            try:
                done = run(path, "--outputs")
            except subprocess.TimeoutExpired:
                faults.append(f"{name}: the import blocked")
                print(f"FAULT: {name}: blocked")
                continue
            text = done.stderr.strip()
            ok = (done.returncode in (1, 2) and "initializer 'w'" in text and message in text)
            print(f"{'ok' if ok else 'FAULT'}: {name}: exit {done.returncode}: {text}")
            if not ok:
                faults.append(f"{name}: exit {done.returncode}, printing {text!r}, "
                              f"expected {message!r}")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
