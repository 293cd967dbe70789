#!/usr/bin/python3
"""Writes fuzz/onnx_seeds/*.onnx: small models that each hold one of the
importer's hazards (work out of proportion to their size, arithmetic at the
edges of a type, invalid declarations), as seeds for the importer's fuzzer
beside ONNX's own test models, and as cases of the command's exit statuses
in CI. Rerun after a change: python3 fuzz/onnx_seeds.py"""

import os

import numpy as np
from onnx import TensorProto, helper, numpy_helper

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "onnx_seeds")
HUGE = 2**32 - 1
HIGH = 2**63


def model(name, nodes, inputs=(), outputs=("y",), initializers=(), opset=17):
    graph = helper.make_graph(
        nodes,
        name,
        list(inputs),
        [helper.make_value_info(o, helper.TypeProto()) for o in outputs],
        list(initializers),
    )
    m = helper.make_model(graph, opset_imports=[helper.make_opsetid("", opset)])
    m.ir_version = 8
    with open(os.path.join(OUT, name + ".onnx"), "wb") as f:
        f.write(m.SerializeToString())


def tensor(name, elem, dims):
    return helper.make_tensor_value_info(name, elem, dims)


def ints(name, values):
    return numpy_helper.from_array(np.array(values, dtype=np.int64), name)


def u64(name, values):
    return numpy_helper.from_array(np.array(values, dtype=np.uint64), name)


def known_fill(name, count):
    """`name` as `count` int64 sevens, known while reading."""
    value = helper.make_tensor("value", TensorProto.INT64, [1], [7])
    return [
        helper.make_node("Constant", [], [name + "_shape"], value=ints("s", [count])),
        helper.make_node("ConstantOfShape", [name + "_shape"], [name], value=value),
    ]


def bombs():
    copies = known_fill("c0", 2**20)
    for i in range(1, 400):
        copies.append(helper.make_node("Identity", [f"c{i - 1}"], [f"c{i}"]))
    copies.append(helper.make_node("Identity", ["c399"], ["y"]))
    model("copies-of-a-known-tensor", copies)

    summed = known_fill("k", 2**20) + [helper.make_node("Sum", ["k"] * 10000, ["y"])]
    model("sum-of-known-operands", summed)

    ranked = [
        helper.make_node("Range", ["start", "limit", "delta"], ["axes"]),
        helper.make_node("Unsqueeze", ["x", "axes"], ["u0"]),
    ]
    for i in range(1, 1000):
        ranked.append(helper.make_node("Relu", [f"u{i - 1}"], [f"u{i}"]))
    ranked.append(helper.make_node("Relu", ["u999"], ["y"]))
    scalar = lambda name, value: numpy_helper.from_array(np.array(value, dtype=np.int64), name)
    model(
        "operations-on-a-million-axes",
        ranked,
        inputs=[tensor("x", TensorProto.FLOAT, [2])],
        initializers=[scalar("start", 1), scalar("limit", 1000001), scalar("delta", 1)],
    )

    layers, previous = [], "x"
    for i in range(43):
        layers.append(helper.make_node("LSTM", [previous, "w", "r"], [f"h{i}"], hidden_size=1))
        layers.append(helper.make_node("Squeeze", [f"h{i}"], [f"x{i + 1}"], axes=[1]))
        previous = f"x{i + 1}"
    layers.append(helper.make_node("Identity", [previous], ["y"]))
    weights = np.full((1, 4, 1), 0.5, dtype=np.float32)
    model(
        "stacked-recurrent-layers",
        layers,
        inputs=[tensor("x", TensorProto.FLOAT, [4096, 1, 1])],
        initializers=[numpy_helper.from_array(weights, "w"), numpy_helper.from_array(weights, "r")],
        opset=11,
    )


def axis_lists():
    rank = 10000
    model(
        "long-transpose-perm",
        [helper.make_node("Transpose", ["x"], ["y"], perm=list(reversed(range(rank))))],
        inputs=[tensor("x", TensorProto.FLOAT, [1] * rank)],
    )
    model(
        "long-unsqueeze-axes",
        [helper.make_node("Unsqueeze", ["x", "axes"], ["y"])],
        inputs=[tensor("x", TensorProto.FLOAT, [2])],
        initializers=[ints("axes", list(range(1, rank + 1)))],
    )


def type_edges():
    model(
        "auto-pad-huge-dilation",
        [helper.make_node("Conv", ["x", "w"], ["y"], auto_pad="SAME_UPPER", dilations=[HUGE])],
        inputs=[tensor("x", TensorProto.FLOAT, [1, 1, 5]), tensor("w", TensorProto.FLOAT, [1, 1, HUGE])],
    )
    model(
        "auto-pad-huge-stride-transposed",
        [helper.make_node("ConvTranspose", ["x", "w"], ["y"], auto_pad="SAME_LOWER", strides=[HUGE])],
        inputs=[tensor("x", TensorProto.FLOAT, [1, 1, HUGE]), tensor("w", TensorProto.FLOAT, [1, 1, 3])],
    )
    model(
        "pad-fill-past-integers",
        [helper.make_node("Pad", ["x"], ["y"], pads=[1, 1], value=1e30)],
        inputs=[tensor("x", TensorProto.INT64, [2])],
        opset=10,
    )
    big = numpy_helper.from_array(np.array(1e300, dtype=np.float64), "big")
    delta = numpy_helper.from_array(np.array(1.0, dtype=np.float32), "delta")
    model(
        "float-range-of-cast-bounds",
        [
            helper.make_node("Cast", ["big"], ["start"], to=TensorProto.FLOAT),
            helper.make_node("Cast", ["big"], ["limit"], to=TensorProto.FLOAT),
            helper.make_node("Range", ["start", "limit", "delta"], ["y"]),
        ],
        initializers=[big, delta],
    )
    model(
        "gather-nd-of-unviewable-data",
        [helper.make_node("GatherND", ["x", "i"], ["y"])],
        inputs=[
            tensor("x", TensorProto.FLOAT, [1, HUGE, HUGE, HUGE]),
            tensor("i", TensorProto.INT64, [1, 2]),
        ],
    )
    model(
        "unsigned-where-reshape",
        [
            helper.make_node("Less", ["one", "big"], ["below"]),
            helper.make_node("Where", ["below", "left", "right"], ["shape"]),
            helper.make_node("Reshape", ["x", "shape"], ["y"]),
        ],
        inputs=[tensor("x", TensorProto.FLOAT, [6])],
        initializers=[u64("one", [1]), u64("big", [HIGH]), ints("left", [3, 2]), ints("right", [2, 3])],
    )
    for op, a, b in [("Div", 2**64 - 2, HIGH - 1), ("Mod", HIGH + 5, HIGH), ("Min", HIGH, 3)]:
        model(
            f"unsigned-{op.lower()}",
            [
                helper.make_node(op, ["a", "b"], ["r"]),
                helper.make_node("Cast", ["r"], ["n"], to=TensorProto.INT64),
                helper.make_node("ConstantOfShape", ["n"], ["y"]),
            ],
            initializers=[u64("a", [a]), u64("b", [b])],
        )


def invalid_declarations():
    relu = [helper.make_node("Relu", ["x"], ["y"])]
    model(
        "input-declared-twice",
        relu,
        inputs=[tensor("x", TensorProto.FLOAT, [2]), tensor("x", TensorProto.FLOAT, [3])],
    )
    model(
        "initializer-contradicts-input",
        relu,
        inputs=[tensor("x", TensorProto.FLOAT, [2, 3])],
        initializers=[numpy_helper.from_array(np.ones((3, 2), dtype=np.float32), "x")],
    )
    for name, dims in [
        ("negative", [-1]),
        ("past-32-bits", [2, 2**33]),
        ("past-64-bits-in-all", [2**31, 2**31, 2**31]),
    ]:
        t = TensorProto(name="x", data_type=TensorProto.INT64, dims=dims)
        model(f"tensor-dimension-{name}", [helper.make_node("Identity", ["x"], ["y"])], initializers=[t])


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    bombs()
    axis_lists()
    type_edges()
    invalid_declarations()
