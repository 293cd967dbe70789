#!/usr/bin/python3
"""Imports ONNX's own test models with the shapegraph command and compares
every output's element type and shape with the reference output.

Each test directory holds model.onnx and test_data_set_0/ with input_K.pb
and output_K.pb (serialized TensorProtos). The command imports the model
with the inputs' values (`--values`) and prints one line per graph output
(`--outputs`); line K must name output_K.pb's type and shape.

    tests/onnx/conformance.py build/release/tools/shapegraph /usr/share/libonnx-testdata/data/node

Prints one line per disagreement and crash, the refusals by operator, and
the counts; exits 1 on any disagreement or crash (an exit status other than
0, 1 or 2, or a model that ONNX ships reported as unreadable).
"""
import argparse
import collections
import concurrent.futures
import pathlib
import re
import subprocess
import sys

from onnx import ModelProto, TensorProto

# ONNX's element type numbers as the command prints them.
TYPES = {
    TensorProto.FLOAT: "f32", TensorProto.UINT8: "u8", TensorProto.INT8: "i8",
    TensorProto.UINT16: "u16", TensorProto.INT16: "i16", TensorProto.INT32: "i32",
    TensorProto.INT64: "i64", TensorProto.BOOL: "bool", TensorProto.FLOAT16: "f16",
    TensorProto.DOUBLE: "f64", TensorProto.UINT32: "u32", TensorProto.UINT64: "u64",
    TensorProto.BFLOAT16: "bf16", 17: "f8e4m3fn", 19: "f8e5m2",
}


def declared_output_types(model: pathlib.Path):
    """The element type number each graph output of the model declares (0: none)."""
    proto = ModelProto()
    proto.ParseFromString(model.read_bytes())
    return [output.type.tensor_type.elem_type for output in proto.graph.output]


def expected_outputs(data: pathlib.Path, declared):
    """The reference outputs as `type[extents]`, or None when one is not a tensor.

    ONNX's older test data stores a bfloat16 result as its bits, in a uint16
    tensor; where the model declares that output bfloat16, bf16 is expected.
    """
    outputs = []
    for k in range(len(list(data.glob("output_*.pb")))):
        tensor = TensorProto()
        try:
            tensor.ParseFromString((data / f"output_{k}.pb").read_bytes())
        except Exception:  # a sequence or optional value, not a tensor
            return None
        data_type = tensor.data_type
        if (data_type == TensorProto.UINT16 and k < len(declared)
                and declared[k] == TensorProto.BFLOAT16):
            data_type = TensorProto.BFLOAT16
        type_name = TYPES.get(data_type)
        if type_name is None:
            return None
        outputs.append(f"{type_name}[{', '.join(str(d) for d in tensor.dims)}]")
    return outputs


def run_one(command: str, case: pathlib.Path):
    model = case / "model.onnx"
    data = case / "test_data_set_0"
    args = [command, "import", str(model), "--outputs"]
    if data.is_dir():
        args += ["--values", str(data)]
    try:
        done = subprocess.run(args, capture_output=True, text=True, timeout=60)
    except subprocess.TimeoutExpired:
        return case.name, "crash", "timed out after 60 s"
    if done.returncode == 1:
        return case.name, "refused", done.stderr.strip()
    if done.returncode != 0:
        return case.name, "crash", f"exit status {done.returncode}: {done.stderr.strip()[:500]}"
    if not data.is_dir():
        return case.name, "equal", ""
    expected = expected_outputs(data, declared_output_types(model))
    if expected is None:
        return case.name, "disagree", "imported, but a reference output is not a tensor"
    actual = [line.split(" ", 1)[1] if " " in line else line
              for line in done.stdout.splitlines()]
    if actual != expected:
        return case.name, "disagree", f"printed {actual}, reference {expected}"
    return case.name, "equal", ""


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("command", help="the shapegraph executable")
    parser.add_argument("data", nargs="+", help="directories of test directories")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--show-refusals", action="store_true",
                        help="print every refusal's message")
    options = parser.parse_args()

    cases = sorted(case for root in options.data
                   for case in pathlib.Path(root).iterdir() if (case / "model.onnx").is_file())
    if not cases:
        print("no test models found", file=sys.stderr)
        return 1
    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        results = list(pool.map(lambda case: run_one(options.command, case), cases))

    counts = collections.Counter(outcome for _, outcome, _ in results)
    refused_by = collections.Counter()
    for name, outcome, detail in results:
        if outcome in ("disagree", "crash"):
            print(f"{outcome.upper()} {name}: {detail}")
        elif outcome == "refused":
            found = re.search(r"\(([A-Za-z0-9_]+)[,)]", detail)
            refused_by[found.group(1) if found else detail[:80]] += 1
            if options.show_refusals:
                print(f"refused {name}: {detail}")
    print("refusals by operator (most frequent first): " +
          ", ".join(f"{op} {n}" for op, n in refused_by.most_common(25)))
    print(f"{len(results)} models: {counts['equal']} imported and equal, "
          f"{counts['refused']} refused, {counts['disagree']} DISAGREE, {counts['crash']} crashed")
    return 1 if counts["disagree"] or counts["crash"] else 0


if __name__ == "__main__":
    sys.exit(main())
