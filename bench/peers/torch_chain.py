"""The benchmark chain on PyTorch meta tensors: shapes only, no data.

Runs the chain (batched matmul with batch broadcasting, view, attention of
a value with itself, view back) on tensors of device "meta", which compute
result shapes and check inputs without touching memory. This PyTorch has no
fused attention function, so one attention is computed as
softmax(q @ k^T * scale) @ v. Also times a refused operation (a matmul
whose batch axes clash), which PyTorch reports by raising. Prints one JSON
line: nanoseconds per chain operation and per refused operation.

    python3 torch_chain.py OPERATIONS
"""

import json
import sys
import time

import torch


def chain(operations):
    b = torch.empty(1, 8, 64, 64, device="meta")
    x = torch.empty(4, 8, 64, 64, device="meta")
    for index in range(operations):
        step = index % 4
        if step == 0:
            x = torch.matmul(x, b)
        elif step == 1:
            x = x.view(32, 64, 64)
        elif step == 2:
            x = torch.softmax(torch.matmul(x, x.transpose(-2, -1)) * 0.125, dim=-1) @ x
        else:
            x = x.view(4, 8, 64, 64)
    return x


def refused(attempts):
    a = torch.empty(4, 8, 64, 64, device="meta")
    c = torch.empty(3, 8, 64, 64, device="meta")
    refusals = 0
    for _ in range(attempts):
        try:
            torch.matmul(a, c)
        except RuntimeError:
            refusals += 1
    return refusals


def best_ns(work, repeats=3):
    best = None
    for _ in range(repeats):
        start = time.perf_counter_ns()
        work()
        elapsed = time.perf_counter_ns() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    operations = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
    attempts = max(operations // 100, 10)
    last = chain(4)
    ns = best_ns(lambda: chain(operations))
    refused_ns = best_ns(lambda: refused(attempts))
    print(json.dumps({
        "peer": f"PyTorch {torch.__version__} meta tensors",
        "operations": operations,
        "ns_per_op": ns / operations,
        "refused_ns_per_op": refused_ns / attempts,
        "last_shape": list(last.shape),
    }))


if __name__ == "__main__":
    main()
