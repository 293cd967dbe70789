"""The benchmark chain as an ONNX model, timed through ONNX's shape inference.

Builds a model whose nodes repeat the chain (batched GEMM with batch
broadcasting, view, flash attention of a value with itself, view back),
then times onnx.shape_inference.infer_shapes on it. ONNX has no fused
attention operator at this version, so one attention is the four nodes
that compute it: Transpose, MatMul, Softmax, MatMul. Prints one JSON line:
nanoseconds per chain operation and per ONNX node.

    python3 onnx_chain.py OPERATIONS
"""

import json
import sys
import time

import onnx
from onnx import TensorProto, helper


def build_model(operations):
    batched = [4, 8, 64, 64]
    flat = [32, 64, 64]
    nodes = []
    initializers = [
        helper.make_tensor("flat", TensorProto.INT64, [3], flat),
        helper.make_tensor("batched", TensorProto.INT64, [4], batched),
    ]
    x = "x"
    for index in range(operations):
        out = f"v{index}"
        step = index % 4
        if step == 0:
            nodes.append(helper.make_node("MatMul", [x, "b"], [out]))
        elif step == 1:
            nodes.append(helper.make_node("Reshape", [x, "flat"], [out]))
        elif step == 2:
            nodes += [
                helper.make_node("Transpose", [x], [out + "_kt"], perm=[0, 2, 1]),
                helper.make_node("MatMul", [x, out + "_kt"], [out + "_scores"]),
                helper.make_node("Softmax", [out + "_scores"], [out + "_weights"], axis=-1),
                helper.make_node("MatMul", [out + "_weights", x], [out]),
            ]
        else:
            nodes.append(helper.make_node("Reshape", [x, "batched"], [out]))
        x = out
    graph = helper.make_graph(
        nodes,
        "chain",
        [
            helper.make_tensor_value_info("x", TensorProto.FLOAT, batched),
            helper.make_tensor_value_info("b", TensorProto.FLOAT, [1, 8, 64, 64]),
        ],
        [helper.make_tensor_value_info(x, TensorProto.FLOAT, None)],
        initializers,
    )
    return helper.make_model(graph, opset_imports=[helper.make_opsetid("", 17)]), len(nodes)


def main():
    operations = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
    model, node_count = build_model(operations)
    best = None
    for _ in range(3):
        start = time.perf_counter_ns()
        inferred = onnx.shape_inference.infer_shapes(model, strict_mode=True)
        elapsed = time.perf_counter_ns() - start
        best = elapsed if best is None else min(best, elapsed)
    output = inferred.graph.output[0]
    dims = [d.dim_value for d in output.type.tensor_type.shape.dim]
    print(json.dumps({
        "peer": f"ONNX {onnx.__version__} infer_shapes",
        "operations": operations,
        "nodes": node_count,
        "ns_per_op": best / operations,
        "ns_per_node": best / node_count,
        "last_shape": dims,
    }))


if __name__ == "__main__":
    main()
