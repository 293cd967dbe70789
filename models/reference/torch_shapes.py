#!/usr/bin/python3
"""Reference shapes of the model zoo, computed by PyTorch.

Builds GPT-2 small, a Llama-2-7B decoder, BERT-base, ViT-B/16, a Mistral-7B
decoder, T5-small, a Mixtral-8x7B mixture-of-experts layer, ResNet-50 and
Whisper-tiny's encoder on meta tensors (shapes only: no weights, no data, no
network), one step per graph operation, in the same order and with the same
operands as the C++ zoo builds them. Every step is computed twice: by the real
PyTorch operation, and by the graph library's shape and type rules restated
below; the two must agree, so a step the library would refuse, or would shape
or type differently from PyTorch, stops the run.

Writes, next to this directory:

  golden/<model>.shapes   one line per named point, `name type[d0, d1, ...]`,
                          in build order, after a comment line with the config
                          and one with the parameter count (`# parameters: N`,
                          PyTorch's count over the same parameters as modules);
  POINTS.md               the recipe tables between the `recipe` markers
                          (the prose around them is left as it is).

  torch_shapes.py           regenerate the files
  torch_shapes.py --check   regenerate into a temporary directory and compare
                            with the committed files; exit 1 on any difference

Before either, a few small numeric checks on the CPU confirm that the
rewritten forms the recipes use (rotary embedding by halves, Llama's RMS norm
in float32 with a unit scale, grouped heads by broadcasting, patches by view
and permute, T5's position bias and padding mask as the attention's bias and
mask, Mixtral's experts on every token weighed by scattered routing weights,
global average pooling by a mean) compute what the usual forms do.

Runs with Debian's python3 and python3-torch (1.13 or newer).
"""

from __future__ import annotations

import argparse
import dataclasses
import difflib
import math
import pathlib
import re
import sys
import tempfile
from typing import Callable, Sequence

import torch
import torch.nn as nn
import torch.nn.functional as F

META = torch.device("meta")
HERE = pathlib.Path(__file__).resolve().parent
MODELS_DIR = HERE.parent
GOLDEN_DIR = MODELS_DIR / "golden"
POINTS_FILE = MODELS_DIR / "POINTS.md"


class RecipeError(Exception):
    """A step that the graph library would refuse or shape differently."""


# --------------------------------------------------------------------------
# The graph library's shape rules, restated. Each returns the result's
# extents or raises RecipeError with the library's refusal message.


def lib_broadcast(left: Sequence[int], right: Sequence[int]) -> list[int]:
    rank = max(len(left), len(right))
    out = []
    for index in range(rank):
        a = left[index + len(left) - rank] if index + len(left) >= rank else 1
        b = right[index + len(right) - rank] if index + len(right) >= rank else 1
        if a != b and a != 1 and b != 1:
            raise RecipeError(f"dimensions {a} and {b} cannot be broadcast")
        out.append(max(a, b))
    return out


def lib_gemm(left, right, transpose_left, transpose_right) -> list[int]:
    if len(left) < 2 or len(right) < 2:
        raise RecipeError("GEMM inputs must have rank at least two")
    rows, left_inner = (left[-1], left[-2]) if transpose_left else (left[-2], left[-1])
    right_inner, columns = (right[-1], right[-2]) if transpose_right else (right[-2], right[-1])
    if left_inner != right_inner:
        raise RecipeError("GEMM inner dimensions do not match")
    return lib_broadcast(left[:-2], right[:-2]) + [rows, columns]


def lib_attention(query, key, value, grouped_heads=False, window=None) -> list[int]:
    if min(len(query), len(key), len(value)) < 2:
        raise RecipeError("FlashAttention inputs must have rank at least two")
    if query[-1] != key[-1] or key[-2] != value[-2]:
        raise RecipeError("FlashAttention head or sequence dimensions do not match")
    if window is not None and window < 1:
        raise RecipeError("FlashAttention window must be at least 1")
    if grouped_heads and min(len(query), len(key), len(value)) < 3:
        raise RecipeError("FlashAttention grouped heads need inputs of rank at least three")
    kv_batch = lib_broadcast(key[:-2], value[:-2])
    if not grouped_heads:
        return lib_broadcast(query[:-2], kv_batch) + [query[-2], value[-1]]
    # The heads axis, just before the rows: the query's, a whole multiple of
    # the key and value heads; the axes before it broadcast.
    query_heads, heads = query[-3], kv_batch[-1]
    outer = lib_broadcast(query[:-3], kv_batch[:-1])
    if not (query_heads == heads or (heads != 0 and query_heads % heads == 0)):
        raise RecipeError(
            f"FlashAttention query heads {query_heads} are not a whole multiple of "
            f"key and value heads {heads}"
        )
    return outer + [query_heads, query[-2], value[-1]]


def lib_view(x, shape) -> list[int]:
    if math.prod(x) != math.prod(shape):
        raise RecipeError("view must preserve element count")
    if 0 in shape:
        raise RecipeError("view dimensions must be nonzero")
    return list(shape)


def lib_permute(x, axes) -> list[int]:
    if sorted(axes) != list(range(len(x))):
        raise RecipeError("Permute axes must list every input axis once")
    return [x[a] for a in axes]


def lib_norm(kind, x, params, axis, epsilon) -> list[int]:
    if axis >= len(x):
        raise RecipeError(f"{kind} axis is out of range")
    if any(list(p) != list(x[axis:]) for p in params):
        what = "scale and bias" if len(params) == 2 else "scale"
        raise RecipeError(f"{kind} {what} must have the normalized shape")
    if not (math.isfinite(epsilon) and epsilon > 0):
        raise RecipeError(f"{kind} epsilon must be finite and positive")
    return list(x)


def lib_slice(x, axis, start, stop, step) -> list[int]:
    if axis >= len(x):
        raise RecipeError("Slice axis is out of range")
    if not start <= stop <= x[axis]:
        raise RecipeError("Slice bounds must satisfy start <= stop <= extent")
    if step < 1:
        raise RecipeError("Slice step must be positive")
    out = list(x)
    out[axis] = -(-(stop - start) // step)
    return out


def lib_concat(values, axis) -> list[int]:
    if not values:
        raise RecipeError("wrong input arity")
    if len({len(v) for v in values}) != 1:
        raise RecipeError("Concat inputs must have the same rank")
    if axis >= len(values[0]):
        raise RecipeError("Concat axis is out of range")
    outside = {tuple(d for i, d in enumerate(v) if i != axis) for v in values}
    if len(outside) != 1:
        raise RecipeError("Concat inputs must match outside the concatenation axis")
    out = list(values[0])
    out[axis] = sum(v[axis] for v in values)
    if out[axis] >= 2**32:
        raise RecipeError("Concat result extent exceeds 32 bits")
    return out


def lib_gather(table, indices, axis) -> list[int]:
    if axis >= len(table):
        raise RecipeError("Gather axis is out of range")
    return list(table[:axis]) + list(indices) + list(table[axis + 1 :])


def lib_expand(x, shape) -> list[int]:
    try:
        if lib_broadcast(x, shape) == list(shape):
            return list(shape)
    except RecipeError:
        pass
    raise RecipeError("Expand target is not a broadcast of the input")


def lib_score_operand(what, operand, scores) -> None:
    """An attention bias or mask: it must broadcast to the scores."""
    fits = len(operand) <= len(scores) and all(
        a in (1, b) for a, b in zip(reversed(operand), reversed(scores))
    )
    if not fits:
        raise RecipeError(
            f"FlashAttention {what} {dims_text(operand)} does not broadcast to the scores "
            f"{dims_text(scores)}"
        )


def lib_softmax(x, axis) -> list[int]:
    if axis >= len(x):
        raise RecipeError("Softmax axis is out of range")
    return list(x)


def lib_reduce(x, axes, keep_dims) -> list[int]:
    if not axes or len(set(axes)) != len(axes) or any(a >= len(x) for a in axes):
        raise RecipeError("Reduce axes must be one or more distinct input axes")
    return [1 if i in axes else d for i, d in enumerate(x) if keep_dims or i not in axes]


def lib_top_k(x, axis, k) -> list[int]:
    if axis >= len(x):
        raise RecipeError("TopK axis is out of range")
    if k > x[axis]:
        raise RecipeError(f"TopK k {k} exceeds axis extent {x[axis]}")
    out = list(x)
    out[axis] = k
    return out


def lib_scatter_add(x, indices, updates, axis) -> list[int]:
    if len(x) != len(indices):
        raise RecipeError("ScatterAdd inputs must have the same rank")
    if axis >= len(x):
        raise RecipeError("ScatterAdd axis is out of range")
    for i, (a, b) in enumerate(zip(indices, x)):
        if i != axis and a > b:
            raise RecipeError(f"ScatterAdd indices extent {a} exceeds input extent {b} at axis {i}")
    if list(updates) != list(indices):
        raise RecipeError("ScatterAdd updates must have the indices' shape")
    return list(x)


def lib_window_extent(kind, extent, window, stride, dilation, before, after, ceil_mode=False):
    """The result extent of a window of `window` taps, `dilation` apart,
    sliding by `stride` over an axis of `extent` padded by `before` and
    `after`: rounded down, or up with `ceil_mode` (a last window that would
    start in the right padding is dropped)."""
    padded = extent + before + after
    covered = dilation * (window - 1) + 1
    if covered > padded:
        what = "dilated kernel" if kind == "Convolution" else "dilated window"
        raise RecipeError(f"{kind} {what} must fit the padded input")
    span = padded - covered
    out = (-(-span // stride) if ceil_mode else span // stride) + 1
    if ceil_mode and (out - 1) * stride >= extent + before:
        out -= 1
    return out


def lib_spatial_lists(kind, spatial, lists):
    if not all(len(entries) in (0, spatial) for entries in lists):
        raise RecipeError(f"{kind} lists must be empty or have one entry per spatial axis")


def lib_convolution(x, w, bias, stride, dilation, before, after, groups) -> list[int]:
    if not 3 <= len(x) <= 5:
        raise RecipeError(
            "Convolution input must have 1 to 3 spatial axes after batch and channels"
        )
    if len(w) != len(x):
        raise RecipeError("Convolution weights must have the input's rank")
    spatial = len(x) - 2
    lib_spatial_lists("Convolution", spatial, [stride, dilation, before, after])
    if 0 in stride or 0 in dilation:
        raise RecipeError("Convolution stride and dilation must be positive")
    if groups < 1 or w[0] % groups != 0 or w[0] < groups:
        raise RecipeError("Convolution groups must be positive and divide the output channels")
    if x[1] != w[1] * groups:
        raise RecipeError("Convolution input channels must be the weights' channels times groups")
    if 0 in w[2:]:
        raise RecipeError("Convolution kernel extents must be positive")
    if bias is not None and list(bias) != [w[0]]:
        raise RecipeError("Convolution bias must be [output channels]")

    def entry(entries, axis, fallback):
        return entries[axis] if entries else fallback

    out = [x[0], w[0]]
    for axis in range(spatial):
        out.append(
            lib_window_extent(
                "Convolution",
                x[2 + axis],
                w[2 + axis],
                entry(stride, axis, 1),
                entry(dilation, axis, 1),
                entry(before, axis, 0),
                entry(after, axis, 0),
            )
        )
    return out


def lib_pool(x, window, stride, dilation, before, after, ceil_mode) -> list[int]:
    if not 3 <= len(x) <= 5:
        raise RecipeError("Pool input must have 1 to 3 spatial axes after batch and channels")
    spatial = len(x) - 2
    if 0 in x[1:]:
        raise RecipeError("Pool input channel and spatial extents must be positive")
    if len(window) != spatial:
        raise RecipeError("Pool window must have one entry per spatial axis")
    lib_spatial_lists("Pool", spatial, [stride, dilation, before, after])
    if 0 in window or 0 in stride or 0 in dilation:
        raise RecipeError("Pool window, stride and dilation must be positive")

    def entry(entries, axis, fallback):
        return entries[axis] if entries else fallback

    for axis in range(spatial):
        covered = entry(dilation, axis, 1) * (window[axis] - 1) + 1
        if max(entry(before, axis, 0), entry(after, axis, 0)) >= covered:
            raise RecipeError("Pool padding must be smaller than the dilated window")
    out = list(x[:2])
    for axis in range(spatial):
        out.append(
            lib_window_extent(
                "Pool",
                x[2 + axis],
                window[axis],
                entry(stride, axis, 1),
                entry(dilation, axis, 1),
                entry(before, axis, 0),
                entry(after, axis, 0),
                ceil_mode,
            )
        )
    return out


def lib_batch_norm(x, per_channel, epsilon) -> list[int]:
    if len(x) < 2:
        raise RecipeError("BatchNorm input must have a channel axis")
    if any(list(p) != [x[1]] for p in per_channel):
        raise RecipeError("BatchNorm scale, bias, mean and variance must be [channels]")
    if not (math.isfinite(epsilon) and epsilon > 0):
        raise RecipeError("BatchNorm epsilon must be finite and positive")
    return list(x)


# --------------------------------------------------------------------------
# Rendering of the recipe's calls, in the C++ of the library's front doors.


def repeat_heads(m: torch.Tensor, heads: int) -> torch.Tensor:
    """m [..., kv_heads, s, d] with each head repeated for its group of
    `heads` query heads, in place: repeat_interleave on axis -3, written as
    a view, an expand and a view, which torch.onnx.export also takes in
    bf16."""
    *batch, kv_heads, rows, width = m.shape
    group = heads // kv_heads
    grouped = m.unsqueeze(-3).expand(*batch, kv_heads, group, rows, width)
    return grouped.reshape(*batch, heads, rows, width)


def shape(tensor: torch.Tensor) -> list[int]:
    return list(tensor.shape)


def dims_text(dims: Sequence[int]) -> str:
    return "[" + ", ".join(str(d) for d in dims) + "]"


# The library's element types by PyTorch dtype, as the library renders them.
TYPE_NAMES = {
    torch.float64: "f64",
    torch.float32: "f32",
    torch.float16: "f16",
    torch.bfloat16: "bf16",
    torch.int64: "i64",
    torch.int32: "i32",
    torch.int16: "i16",
    torch.int8: "i8",
    torch.uint8: "u8",
    torch.bool: "bool",
}


def lib_compare_type(a: torch.Tensor, b: torch.Tensor) -> torch.dtype:
    """Comparisons: operands of one type, any type; the result is bool."""
    lib_same_type([a, b])
    return torch.bool


def lib_float(x: torch.Tensor, kind: str) -> torch.dtype:
    if not x.dtype.is_floating_point:
        raise RecipeError(f"{kind} input must be a float, not {type_name(x.dtype)}")
    return x.dtype


def lib_numeric(x: torch.Tensor, kind: str) -> torch.dtype:
    if x.dtype == torch.bool:
        raise RecipeError(f"{kind} input must be numeric, not bool")
    return x.dtype


def type_name(dtype: torch.dtype) -> str:
    try:
        return TYPE_NAMES[dtype]
    except KeyError:
        raise RecipeError(f"the library has no element type for {dtype}") from None


def typed_text(tensor: torch.Tensor) -> str:
    """The library's rendering of a value's type and shape: bf16[2, 4096]."""
    return type_name(tensor.dtype) + dims_text(tensor.shape)


def type_argument(dtype: torch.dtype) -> str:
    """The element type argument of host_input and parameter: none for f32,
    the default."""
    return "" if dtype == torch.float32 else f", ElementType::{type_name(dtype).upper()}"


def lib_same_type(operands: Sequence[torch.Tensor]) -> torch.dtype:
    """The library's type rule of every kind the zoo uses: the operands that
    must agree have one type, and the result has it (no promotion)."""
    types = {t.dtype for t in operands}
    if len(types) != 1:
        raise RecipeError("operands differ in element type: " + ", ".join(
            type_name(t.dtype) for t in operands))
    return operands[0].dtype


def list_text(items: Sequence[object]) -> str:
    return "{" + ", ".join(str(i) for i in items) + "}"


def float_text(value: float) -> str:
    """A C++ float literal: 1e-05 becomes 1e-5F, 1e-12 stays 1e-12F."""
    mantissa, exponent = f"{value:e}".split("e")
    mantissa = mantissa.rstrip("0").rstrip(".")
    return f"{mantissa}e{int(exponent)}F"


# --------------------------------------------------------------------------
# The trace: one method per front door. Each runs the PyTorch operation,
# checks its shape against the library's rule, and records the result as a
# named point with the call that makes it.


@dataclasses.dataclass(frozen=True)
class Row:
    """One line of a recipe table: a named point, or a step that makes none."""

    name: str  # "" when the step makes no point
    call: str  # a front door call, or (code False) what the row stands for
    shape: str  # the point's type and extents (bf16[2, 4096]), or a note
    code: bool = True


@dataclasses.dataclass
class LayerSequence:
    """Per-layer parameters: one graph parameter per layer, kept as a value sequence."""

    name: str  # the sequence's name, "layers.<parameter>"
    key: str  # the parameter's name within a layer
    dims: list[int]
    tensors: list[torch.Tensor]


class Trace:
    def __init__(self, prefix: str = "", device=None) -> None:
        self.prefix = prefix
        # Of the constants it makes: META as it stands when the trace is made
        # (tests/onnx/torch_export.py runs these steps on the CPU).
        self.device = device if device is not None else META
        self.rows: list[Row] = []
        self._names: dict[int, str] = {}
        self._alive: list[torch.Tensor] = []  # keeps the ids in _names unique
        self._parameters: dict[str, torch.Tensor] = {}
        self._host_inputs: dict[str, torch.Tensor] = {}

    # -- bookkeeping

    def name_of(self, tensor: torch.Tensor) -> str:
        try:
            return self._names[id(tensor)]
        except KeyError:
            raise RecipeError("a step uses a tensor that is no point of this trace") from None

    def note(self, call: str, shape: str = "") -> None:
        self.rows.append(Row("", call, shape))

    def point(self, name: str, tensor: torch.Tensor, call: str, *, code: bool = True):
        full = self.prefix + name
        if any(row.name == full for row in self.rows):
            raise RecipeError(f"point {full} is named twice")
        self._names[id(tensor)] = full
        self._alive.append(tensor)
        self.rows.append(Row(full, call, typed_text(tensor), code))
        return tensor

    def _step(
        self, name: str, call: str, rule: Callable[[], list[int]], compute, operands, type_rule=None
    ):
        """Checks the step with the library's shape and type rules first, then
        runs PyTorch's operation; the two shapes and types must agree.
        `operands` are the inputs whose types must agree and give the result's,
        unless `type_rule` gives the result's type (or refuses)."""
        full = self.prefix + name
        try:
            expected = rule()
            expected_type = type_rule() if type_rule else lib_same_type(operands)
        except RecipeError as refusal:
            raise RecipeError(f"{full}: the library refuses {call}: {refusal}") from None
        try:
            tensor = compute()
        except RuntimeError as error:
            raise RecipeError(f"{full}: PyTorch refuses the step: {error}") from None
        if list(tensor.shape) != expected:
            raise RecipeError(
                f"{full}: PyTorch gives {dims_text(tensor.shape)}, "
                f"the library's rule {dims_text(expected)}"
            )
        if tensor.dtype != expected_type:
            raise RecipeError(
                f"{full}: PyTorch gives {type_name(tensor.dtype)}, "
                f"the library's rule {type_name(expected_type)}"
            )
        return self.point(name, tensor, call)

    def points(self) -> list[tuple[str, str]]:
        return [(row.name, row.shape) for row in self.rows if row.name]

    def parameter_tensors(self) -> dict[str, torch.Tensor]:
        """Every parameter of the graph by name, per-layer ones included."""
        return dict(self._parameters)

    def host_input_tensors(self) -> dict[str, torch.Tensor]:
        """Every host input of the graph by name."""
        return dict(self._host_inputs)

    # -- graph inputs

    def host_input(self, name: str, dims=None, *, dtype=torch.float32, tensor=None):
        if tensor is None:
            tensor = torch.empty(dims, dtype=dtype, device=META)
        call = f'host_input("{name}", {list_text(tensor.shape)}{type_argument(tensor.dtype)})'
        self._host_inputs[name] = tensor
        return self.point(name, tensor, call)

    def parameter(self, name: str, dims: Sequence[int], *, dtype=torch.float32) -> torch.Tensor:
        tensor = torch.empty(list(dims), dtype=dtype, device=META)
        self._parameters[name] = tensor
        return self.point(
            name, tensor, f'parameter("{name}", {list_text(dims)}{type_argument(dtype)})'
        )

    def layer_parameters(
        self,
        count: int,
        entries: Sequence[tuple[str, list[int]]],
        *,
        dtype=torch.float32,
        stack: str = "layers",
        values: Sequence[tuple[str, Sequence[torch.Tensor]]] = (),
    ):
        """The per-layer weights: `count` parameters for each entry of `entries`,
        layer by layer, named `{stack}.{i}.{key}`, then one value sequence
        `{stack}.{key}` per entry, in the order given. `values` are sequences
        of values the trace already holds, one entry per layer (not
        parameters), made after the weights' sequences."""
        sequences = [
            LayerSequence(
                f"{stack}.{key}",
                key,
                dims,
                [torch.empty(dims, dtype=dtype, device=META) for _ in range(count)],
            )
            for key, dims in entries
        ]
        for layer in range(count):
            for seq in sequences:
                self._parameters[f"{stack}.{layer}.{seq.key}"] = seq.tensors[layer]
        for seq in sequences:
            self.note(
                f'sequence("{seq.name}", {{parameter("{stack}.{{i}}.{seq.key}", '
                f"{list_text(seq.dims)}{type_argument(dtype)}) for i in 0..{count - 1}}})",
                f"{count} × {type_name(dtype)}{dims_text(seq.dims)}",
            )
        for key, tensors in values:
            if len(tensors) != count or len({typed_text(v) for v in tensors}) != 1:
                raise RecipeError(f"{stack}.{key}: one value of one shape per layer")
            seq = LayerSequence(f"{stack}.{key}", key, shape(tensors[0]), list(tensors))
            self.note(
                f'sequence("{seq.name}", {list_text(self.name_of(v) for v in tensors)})',
                f"{count} × {typed_text(tensors[0])}",
            )
            sequences.append(seq)
        return sequences

    # -- operations

    def view(self, name, x, dims):
        call = f"view({self.name_of(x)}, {list_text(dims)})"
        return self._step(
            name, call, lambda: lib_view(shape(x), dims), lambda: x.reshape(dims), [x]
        )

    def permute(self, name, x, axes):
        call = f"permute({self.name_of(x)}, {list_text(axes)})"
        return self._step(
            name, call, lambda: lib_permute(shape(x), axes), lambda: x.permute(axes), [x]
        )

    def gemm(self, name, left, right, *, transpose_left=False, transpose_right=False):
        if transpose_left or transpose_right:
            call = (
                f"gemm_with_options({self.name_of(left)}, {self.name_of(right)}, "
                f"{{.transpose_left = {str(transpose_left).lower()}, "
                f".transpose_right = {str(transpose_right).lower()}}})"
            )
        else:
            call = f"gemm({self.name_of(left)}, {self.name_of(right)})"
        return self._step(
            name,
            call,
            lambda: lib_gemm(shape(left), shape(right), transpose_left, transpose_right),
            lambda: torch.matmul(
                left.transpose(-1, -2) if transpose_left else left,
                right.transpose(-1, -2) if transpose_right else right,
            ),
            [left, right],
        )

    def _binary(self, front_door, torch_op, name, a, b):
        call = f"{front_door}({self.name_of(a)}, {self.name_of(b)})"
        return self._step(
            name, call, lambda: lib_broadcast(shape(a), shape(b)), lambda: torch_op(a, b), [a, b]
        )

    def add(self, name, a, b):
        return self._binary("add", torch.add, name, a, b)

    def sub(self, name, a, b):
        return self._binary("sub", torch.sub, name, a, b)

    def mul(self, name, a, b):
        return self._binary("mul", torch.mul, name, a, b)

    def div(self, name, a, b):
        return self._binary("div", torch.div, name, a, b)

    def gelu(self, name, x, *, approximate: str):
        # The library's GELU has no variant; PyTorch is told which one the
        # model uses, for the record. Shapes do not depend on it.
        call = f"gelu({self.name_of(x)})"
        return self._step(
            name, call, lambda: shape(x), lambda: F.gelu(x, approximate=approximate), [x]
        )

    UNARY = {"Relu": F.relu, "Silu": F.silu, "Tanh": torch.tanh}

    def unary(self, name, op: str, x):
        call = f"unary(UnaryOp::{op}, {self.name_of(x)})"
        return self._step(name, call, lambda: shape(x), lambda: self.UNARY[op](x), [x])

    def layer_norm(self, name, x, scale, bias, *, axis: int, epsilon: float):
        call = (
            f"layer_norm({self.name_of(x)}, {self.name_of(scale)}, {self.name_of(bias)}, "
            f"{{.axis = {axis}, .epsilon = {float_text(epsilon)}}})"
        )
        return self._step(
            name,
            call,
            lambda: lib_norm("LayerNorm", shape(x), [shape(scale), shape(bias)], axis, epsilon),
            lambda: F.layer_norm(x, tuple(x.shape[axis:]), scale, bias, epsilon),
            [x, scale, bias],
        )

    def rms_norm(self, name, x, scale, *, axis: int, epsilon: float):
        call = (
            f"rms_norm({self.name_of(x)}, {self.name_of(scale)}, "
            f"{{.axis = {axis}, .epsilon = {float_text(epsilon)}}})"
        )
        reduced = tuple(range(axis, x.dim()))
        return self._step(
            name,
            call,
            lambda: lib_norm("RmsNorm", shape(x), [shape(scale)], axis, epsilon),
            lambda: x * torch.rsqrt(x.pow(2).mean(dim=reduced, keepdim=True) + epsilon) * scale,
            [x, scale],
        )

    def slice(self, name, x, *, axis: int, start: int, stop: int, step: int = 1):
        call = (
            f"slice({self.name_of(x)}, {{.axis = {axis}, .start = {start}, "
            f".stop = {stop}, .step = {step}}})"
        )
        index = (slice(None),) * axis + (slice(start, stop, step),)
        return self._step(
            name, call, lambda: lib_slice(shape(x), axis, start, stop, step), lambda: x[index], [x]
        )

    def concat(self, name, values, *, axis: int):
        call = f"concat({list_text([self.name_of(v) for v in values])}, {axis})"
        return self._step(
            name,
            call,
            lambda: lib_concat([shape(v) for v in values], axis),
            lambda: torch.cat(values, dim=axis),
            values,
        )

    def gather(self, name, table, indices, *, axis: int):
        if axis != 0 or table.dim() != 2:
            raise RecipeError("the zoo gathers rows of a matrix only (an embedding look-up)")
        if indices.dtype.is_floating_point or indices.dtype == torch.bool:
            raise RecipeError(f"{self.prefix + name}: Gather indices must be integers")
        call = f"gather({self.name_of(table)}, {self.name_of(indices)}, {axis})"
        return self._step(
            name,
            call,
            lambda: lib_gather(shape(table), shape(indices), axis),
            lambda: F.embedding(indices, table),
            [table],
        )

    def softmax(self, name, x, *, axis: int):
        call = f"softmax({self.name_of(x)}, {axis})"
        return self._step(
            name,
            call,
            lambda: lib_softmax(shape(x), axis),
            lambda: torch.softmax(x, dim=axis),
            [x],
            lambda: lib_float(x, "Softmax"),
        )

    def reduce_sum(self, name, x, *, axes: Sequence[int], keep_dims: bool):
        call = (
            f"reduce({self.name_of(x)}, {{.op = ReduceOp::Sum, .axes = {list_text(axes)}, "
            f".keep_dims = {str(keep_dims).lower()}}})"
        )
        return self._step(
            name,
            call,
            lambda: lib_reduce(shape(x), list(axes), keep_dims),
            lambda: x.sum(dim=tuple(axes), keepdim=keep_dims),
            [x],
        )

    def cast(self, name, x, dtype: torch.dtype):
        call = f"cast({self.name_of(x)}, ElementType::{type_name(dtype).upper()})"
        return self._step(name, call, lambda: shape(x), lambda: x.to(dtype), [x], lambda: dtype)

    def compare_not_equal(self, name, a, b):
        call = f"compare(CompareOp::NotEqual, {self.name_of(a)}, {self.name_of(b)})"
        return self._step(
            name,
            call,
            lambda: lib_broadcast(shape(a), shape(b)),
            lambda: torch.ne(a, b),
            [a, b],
            lambda: lib_compare_type(a, b),
        )

    def constant(self, name, value, dtype):
        tensor = torch.tensor(value, dtype=dtype, device=self.device)
        literal = repr(float(value)) if dtype.is_floating_point else str(value)
        call = f"constant({literal}, ElementType::{type_name(dtype).upper()})"
        return self.point(name, tensor, call)

    def full(self, name, dims: Sequence[int], value: float, dtype: torch.dtype, *, device=None):
        """On the trace's device unless `device` is given."""
        call = f"full({list_text(dims)}, {value:g}, ElementType::{type_name(dtype).upper()})"
        return self._step(
            name,
            call,
            lambda: list(dims),
            lambda: torch.full(list(dims), value, dtype=dtype, device=device or self.device),
            [],
            lambda: dtype,
        )

    def top_k(self, values_name, indices_name, x, *, axis: int, k: int):
        """Two points: the k largest along `axis`, sorted, and their i64 indices."""
        call = f"top_k({self.name_of(x)}, {{.axis = {axis}, .k = {k}}})"
        full = self.prefix + values_name
        try:
            expected = lib_top_k(shape(x), axis, k)
            lib_numeric(x, "TopK")
        except RecipeError as refusal:
            raise RecipeError(f"{full}: the library refuses {call}: {refusal}") from None
        values, indices = torch.topk(x, k, dim=axis, largest=True, sorted=True)
        for tensor, dtype in ((values, x.dtype), (indices, torch.int64)):
            if shape(tensor) != expected or tensor.dtype != dtype:
                raise RecipeError(
                    f"{full}: PyTorch gives {typed_text(tensor)}, the library's rule "
                    f"{type_name(dtype)}{dims_text(expected)}"
                )
        self.point(values_name, values, call + ".values")
        self.point(indices_name, indices, call + ".indices")
        return values, indices

    def scatter_add(self, name, x, indices, updates, *, axis: int):
        call = (
            f"scatter_add({self.name_of(x)}, {self.name_of(indices)}, {self.name_of(updates)}, "
            f"{axis})"
        )

        def types():
            if indices.dtype.is_floating_point or indices.dtype == torch.bool:
                raise RecipeError("ScatterAdd indices must be integers")
            return lib_same_type([x, updates])

        return self._step(
            name,
            call,
            lambda: lib_scatter_add(shape(x), shape(indices), shape(updates), axis),
            lambda: x.scatter_add(axis, indices, updates),
            [x, updates],
            types,
        )

    def expand(self, name, x, dims):
        call = f"expand({self.name_of(x)}, {list_text(dims)})"
        return self._step(
            name, call, lambda: lib_expand(shape(x), dims), lambda: x.expand(dims), [x]
        )

    def convolution(self, name, x, w, bias=None, *, stride=(), padding=(), dilation=(), groups=1):
        """PyTorch's convolution pads both sides alike: `padding` is the
        library's padding_before and padding_after."""
        stride, padding, dilation = list(stride), list(padding), list(dilation)
        fields = [
            ("stride", stride),
            ("dilation", dilation),
            ("padding_before", padding),
            ("padding_after", padding),
        ]
        options = [f".{key} = {list_text(value)}" for key, value in fields if value]
        if groups != 1:
            options.append(f".groups = {groups}")
        operands = [x, w] + ([] if bias is None else [bias])
        call = (
            f"convolution({', '.join(self.name_of(v) for v in operands)}, "
            f"{{{', '.join(options)}}})"
        )
        spatial = x.dim() - 2
        torch_op = {1: F.conv1d, 2: F.conv2d, 3: F.conv3d}[spatial]
        return self._step(
            name,
            call,
            lambda: lib_convolution(
                shape(x),
                shape(w),
                None if bias is None else shape(bias),
                stride,
                dilation,
                padding,
                padding,
                groups,
            ),
            lambda: torch_op(
                x,
                w,
                bias,
                stride=stride or 1,
                padding=padding or 0,
                dilation=dilation or 1,
                groups=groups,
            ),
            operands,
        )

    def max_pool(self, name, x, *, window, stride, padding=(), ceil_mode: bool = False):
        window, stride, padding = list(window), list(stride), list(padding)
        fields = [
            ("window", window),
            ("stride", stride),
            ("padding_before", padding),
            ("padding_after", padding),
        ]
        options = [f".{key} = {list_text(value)}" for key, value in fields if value]
        if ceil_mode:
            options.append(".ceil_mode = true")
        call = f"pool(PoolOp::Max, {self.name_of(x)}, {{{', '.join(options)}}})"
        spatial = x.dim() - 2
        torch_op = {1: F.max_pool1d, 2: F.max_pool2d, 3: F.max_pool3d}[spatial]
        return self._step(
            name,
            call,
            lambda: lib_pool(shape(x), window, stride, [], padding, padding, ceil_mode),
            lambda: torch_op(x, window, stride, padding or 0, ceil_mode=ceil_mode),
            [x],
        )

    def batch_norm(self, name, x, scale, bias, mean, variance, *, epsilon: float):
        """Inference: normalized by the running statistics `mean` and
        `variance`, per channel (axis 1)."""
        operands = [x, scale, bias, mean, variance]
        call = (
            f"batch_norm({', '.join(self.name_of(v) for v in operands)}, {float_text(epsilon)})"
        )
        return self._step(
            name,
            call,
            lambda: lib_batch_norm(shape(x), [shape(v) for v in operands[1:]], epsilon),
            lambda: F.batch_norm(x, mean, variance, scale, bias, training=False, eps=epsilon),
            operands,
        )

    def reduce_mean(self, name, x, *, axes, keep_dims: bool = False):
        axes = list(axes)
        call = (
            f"reduce({self.name_of(x)}, {{.op = ReduceOp::Mean, .axes = {list_text(axes)}, "
            f".keep_dims = {str(keep_dims).lower()}}})"
        )
        return self._step(
            name,
            call,
            lambda: lib_reduce(shape(x), axes, keep_dims),
            lambda: torch.mean(x, dim=tuple(axes), keepdim=keep_dims),
            [x],
        )

    def flash_attention(
        self,
        name,
        query,
        key,
        value,
        *,
        causal: bool,
        grouped_heads=False,
        window=None,
        scale=None,
        bias=None,
        mask=None,
    ):
        """Scaled by 1/sqrt(query width), or by `scale`; computed as matmul,
        softmax, matmul, which broadcasts the batch axes as the library's rule
        does. With grouped heads each key and value head is repeated for its
        group of query heads first; a window keeps key j for the query at key
        position p only when p - window < j (the last query row at the last key
        row). A bias is added to the scaled scores and a mask keeps a score
        only where it is true; both broadcast to the scores."""
        factor = 1 / math.sqrt(query.shape[-1]) if scale is None else scale

        def compute():
            k, v = key, value
            if grouped_heads:
                heads = query.shape[-3]
                k, v = (repeat_heads(m, heads) for m in (k, v))
            scores = torch.matmul(query, k.transpose(-1, -2)) * factor
            if bias is not None:
                scores = scores + bias
            rows, columns = scores.shape[-2:]
            keep = torch.ones(rows, columns, dtype=torch.bool, device=scores.device)
            if causal:
                keep = keep.tril(columns - rows)
            if window is not None:
                keep = keep.triu(columns - rows - window + 1)
                if not causal:
                    keep = keep.tril(columns - rows + window - 1)
            if mask is not None:
                keep = keep & mask
            if causal or window is not None or mask is not None:
                scores = scores.masked_fill(~keep, float("-inf"))
            return torch.matmul(torch.softmax(scores, dim=-1), v)

        def rule():
            result = lib_attention(shape(query), shape(key), shape(value), grouped_heads, window)
            scores = result[:-1] + [key.shape[-2]]
            for what, operand in (("bias", bias), ("mask", mask)):
                if operand is not None:
                    lib_score_operand(what, shape(operand), scores)
            return result

        def types():
            result = lib_same_type([query, key, value])
            if not result.is_floating_point:
                raise RecipeError("FlashAttention inputs must be floats")
            if bias is not None and bias.dtype != result:
                raise RecipeError("FlashAttention bias must have the query's type")
            if mask is not None and mask.dtype != torch.bool:
                raise RecipeError("FlashAttention mask must be bool")
            return result

        if scale is None:
            scale_text = "AttentionScale::inverse_sqrt_query_width()"
        else:
            scale_text = f"AttentionScale::value({float(scale)!r}F)"
        extra = ""
        if grouped_heads:
            extra += ", .grouped_heads = true"
        if bias is not None:
            extra += f", .bias = {self.name_of(bias)}"
        if mask is not None:
            extra += f", .mask = {self.name_of(mask)}"
        if window is not None:
            extra += f", .window = {window}"
        call = (
            f"flash_attention_with_options({self.name_of(query)}, {self.name_of(key)}, "
            f"{self.name_of(value)}, {{.causal = {str(causal).lower()}, "
            f".scale = {scale_text}{extra}}})"
        )
        return self._step(name, call, rule, compute, [query, key, value], types)

    # -- the repeat

    def repeat(
        self,
        name: str,
        *,
        count: int,
        carried: torch.Tensor,
        invariant: Sequence[torch.Tensor],
        iterated: Sequence[LayerSequence],
        body: Callable[..., torch.Tensor],
        prefix: str = "layer.",
    ) -> torch.Tensor:
        """Runs `body` once per layer on meta tensors. The first layer's points
        become the points under `prefix` (`layer.`); every later layer must
        give the same rows."""
        invariant_names = [self.name_of(v) for v in invariant]
        self.note(
            f"repeat({{.count = {count}, .carried = {{{self.name_of(carried)}}}, "
            f".invariant = {list_text(invariant_names)}, "
            f".iterated = {list_text(s.name for s in iterated)}}}, body)"
        )
        x = carried
        first: list[Row] | None = None
        for layer in range(count):
            inner = Trace(prefix, self.device)
            arguments = [
                inner.point("in", x, f"argument 0: carried `{self.name_of(carried)}`", code=False)
            ]
            for i, (value, outer) in enumerate(zip(invariant, invariant_names), start=1):
                arguments.append(
                    inner.point(outer, value, f"argument {i}: invariant `{outer}`", code=False)
                )
            params = {}
            for i, seq in enumerate(iterated, start=1 + len(invariant)):
                params[seq.key] = inner.point(
                    seq.key, seq.tensors[layer], f"argument {i}: entry of `{seq.name}`", code=False
                )
            result = body(inner, arguments[0], *arguments[1:], params)
            if list(result.shape) != list(x.shape):
                raise RecipeError("the layer's yield does not have the carried value's shape")
            if result.dtype != x.dtype:
                raise RecipeError("the layer's yield does not have the carried value's type")
            inner.note(f"yield {{{inner.name_of(result)}}}")
            if first is None:
                first = inner.rows
            elif inner.rows != first:
                raise RecipeError(f"layer {layer} differs from layer 0")
            x = result
        assert first is not None
        self.rows.extend(first)
        return self.point(name, x, "result 0 of the repeat", code=False)

    def output(self, value: torch.Tensor) -> None:
        self.note(f"output({self.name_of(value)})")


# --------------------------------------------------------------------------
# Shared pieces of the layers.


def linear(t: Trace, name, x, weight, bias=None, *, transpose: bool = True):
    """x times a weight stored [out, in] (transpose) or [in, out], plus a bias.
    Without a bias the product is the point `name`; with one, the product is
    `name_mm` and the sum is `name`."""
    product = t.gemm(name if bias is None else name + "_mm", x, weight, transpose_right=transpose)
    return product if bias is None else t.add(name, product, bias)


def split_heads(t: Trace, name, x, heads: int, width: int):
    """[b, s, heads * width] -> view [b, s, heads, width] -> permute to [b, heads, s, width]."""
    batch, sequence, _ = x.shape
    split = t.view(name + "_split", x, [batch, sequence, heads, width])
    return t.permute(name + "_heads", split, [0, 2, 1, 3])


def merge_heads(t: Trace, attn, name: str = "attn"):
    """[b, heads, s, width] -> permute to [b, s, heads, width] -> view [b, s, heads * width]."""
    batch, heads, sequence, width = attn.shape
    seq_major = t.permute(name + "_seq", attn, [0, 2, 1, 3])
    return t.view(name + "_merged", seq_major, [batch, sequence, heads * width])


def self_attention(t: Trace, x, p, projections: str, heads: int, width: int):
    """Attention of every token to every token, as BERT and ViT write it:
    separate query, key and value projections named `{projections}query`,
    `{projections}key` and `{projections}value`, each [out, in] with a bias,
    and the output projection `attention.output.dense`."""

    def heads_of(name, projection):
        weight, bias = p[f"{projections}{projection}.weight"], p[f"{projections}{projection}.bias"]
        return split_heads(t, name, linear(t, name, x, weight, bias), heads, width)

    q_heads = heads_of("q", "query")
    k_heads = heads_of("k", "key")
    v_heads = heads_of("v", "value")
    attn = t.flash_attention("attn", q_heads, k_heads, v_heads, causal=False)
    merged = merge_heads(t, attn)
    return linear(
        t, "attn_out", merged, p["attention.output.dense.weight"], p["attention.output.dense.bias"]
    )


@dataclasses.dataclass(frozen=True)
class Model:
    key: str  # file name and heading
    title: str
    config: object
    build: Callable[[object], Trace]
    modules: Callable[[object], nn.Module]  # the same parameters as PyTorch modules

    def header(self) -> str:
        fields = ", ".join(
            f"{f.name} {getattr(self.config, f.name)}" for f in dataclasses.fields(self.config)
        )
        return f"# {self.key}: {self.title}; {fields}"


# --------------------------------------------------------------------------
# The models' parameters as PyTorch modules (on meta tensors), named as the
# graph's parameters are, for the parameter count: PyTorch's
# sum(p.numel() for p in model.parameters()), which counts a tied weight
# once. Their names, shapes and dtypes must be exactly the trace's.


def module(**children) -> nn.Module:
    """A container module holding `children` (modules or parameters) by name."""
    container = nn.Module()
    for name, child in children.items():
        setattr(container, name, child)
    return container


def weight(*dims) -> nn.Parameter:
    return nn.Parameter(torch.empty(*dims, device=META))


def dense(inputs: int, outputs: int, bias: bool = True) -> nn.Linear:
    return nn.Linear(inputs, outputs, bias=bias, device=META)


def layer_norm_module(width: int) -> nn.LayerNorm:
    return nn.LayerNorm(width, device=META)


def conv1d(inputs: int, outputs: int) -> nn.Module:
    """GPT-2's Conv1D: the weight stored [in, out]."""
    return module(weight=weight(inputs, outputs), bias=weight(outputs))


def parameter_count(model: "Model", trace: Trace) -> int:
    modules = model.modules(model.config)
    built = {name: (tuple(p.shape), p.dtype) for name, p in modules.named_parameters()}
    traced = {name: (tuple(t.shape), t.dtype) for name, t in trace.parameter_tensors().items()}
    if built != traced:
        only_modules = sorted(set(built.items()) - set(traced.items()), key=str)
        only_trace = sorted(set(traced.items()) - set(built.items()), key=str)
        raise RecipeError(
            f"{model.key}: the modules' parameters differ from the graph's: "
            f"only in the modules {only_modules[:3]}, only in the graph {only_trace[:3]}"
        )
    # Buffers (batch norm's running statistics) are host inputs of the graph,
    # named as the modules name them; a step counter is no value of the graph.
    buffers = {
        name: (tuple(b.shape), b.dtype)
        for name, b in modules.named_buffers()
        if not name.endswith("num_batches_tracked")
    }
    hosted = {
        name: (tuple(t.shape), t.dtype)
        for name, t in trace.host_input_tensors().items()
        if name in buffers
    }
    if buffers != hosted:
        missing = sorted(set(buffers.items()) - set(hosted.items()), key=str)
        raise RecipeError(
            f"{model.key}: the modules' buffers are not all host inputs of the graph: {missing[:3]}"
        )
    return sum(p.numel() for p in modules.parameters())


# --------------------------------------------------------------------------
# GPT-2 small: pre-LN decoder, learned positions, fused QKV weight stored
# [in, out] as in the released checkpoint, tanh GELU, head tied to wte.


@dataclasses.dataclass(frozen=True)
class Gpt2Config:
    batch: int = 2
    sequence: int = 1024
    vocab: int = 50257
    positions: int = 1024
    width: int = 768
    heads: int = 12
    layers: int = 12
    mlp: int = 3072
    epsilon: float = 1e-5


def gpt2(c: Gpt2Config) -> Trace:
    hd = c.width // c.heads
    t = Trace()
    input_ids = t.host_input("input_ids", [c.batch, c.sequence], dtype=torch.long)
    wte = t.parameter("wte.weight", [c.vocab, c.width])
    tok_embed = t.gather("tok_embed", wte, input_ids, axis=0)
    wpe = t.parameter("wpe.weight", [c.positions, c.width])
    pos_embed = t.slice("pos_embed", wpe, axis=0, start=0, stop=c.sequence)
    embeddings = t.add("embeddings", tok_embed, pos_embed)

    w = [c.width]
    sequences = t.layer_parameters(
        c.layers,
        [
            ("ln_1.weight", w),
            ("ln_1.bias", w),
            ("attn.c_attn.weight", [c.width, 3 * c.width]),
            ("attn.c_attn.bias", [3 * c.width]),
            ("attn.c_proj.weight", [c.width, c.width]),
            ("attn.c_proj.bias", w),
            ("ln_2.weight", w),
            ("ln_2.bias", w),
            ("mlp.c_fc.weight", [c.width, c.mlp]),
            ("mlp.c_fc.bias", [c.mlp]),
            ("mlp.c_proj.weight", [c.mlp, c.width]),
            ("mlp.c_proj.bias", w),
        ],
    )

    def layer(t: Trace, x, p):
        eps, axis = c.epsilon, 2
        ln1 = t.layer_norm("ln1", x, p["ln_1.weight"], p["ln_1.bias"], axis=axis, epsilon=eps)
        qkv = linear(t, "qkv", ln1, p["attn.c_attn.weight"], p["attn.c_attn.bias"], transpose=False)
        q = t.slice("q", qkv, axis=2, start=0, stop=c.width)
        k = t.slice("k", qkv, axis=2, start=c.width, stop=2 * c.width)
        v = t.slice("v", qkv, axis=2, start=2 * c.width, stop=3 * c.width)
        q_heads = split_heads(t, "q", q, c.heads, hd)
        k_heads = split_heads(t, "k", k, c.heads, hd)
        v_heads = split_heads(t, "v", v, c.heads, hd)
        attn = t.flash_attention("attn", q_heads, k_heads, v_heads, causal=True)
        merged = merge_heads(t, attn)
        attn_out = linear(
            t, "attn_out", merged, p["attn.c_proj.weight"], p["attn.c_proj.bias"], transpose=False
        )
        residual1 = t.add("residual1", x, attn_out)
        ln2 = t.layer_norm(
            "ln2", residual1, p["ln_2.weight"], p["ln_2.bias"], axis=axis, epsilon=eps
        )
        up = linear(t, "mlp_up", ln2, p["mlp.c_fc.weight"], p["mlp.c_fc.bias"], transpose=False)
        act = t.gelu("mlp_act", up, approximate="tanh")
        down = linear(
            t, "mlp_down", act, p["mlp.c_proj.weight"], p["mlp.c_proj.bias"], transpose=False
        )
        return t.add("out", residual1, down)

    hidden = t.repeat(
        "layers_out",
        count=c.layers,
        carried=embeddings,
        invariant=[],
        iterated=sequences,
        body=layer,
    )
    ln_f_w = t.parameter("ln_f.weight", [c.width])
    ln_f_b = t.parameter("ln_f.bias", [c.width])
    final = t.layer_norm("final_norm", hidden, ln_f_w, ln_f_b, axis=2, epsilon=c.epsilon)
    logits = t.gemm("logits", final, wte, transpose_right=True)
    t.output(logits)
    return t


# --------------------------------------------------------------------------
# Llama-2-7B: pre-RMS-norm decoder, rotary positions on query and key,
# SwiGLU, weights stored [out, in], untied head. Key and value heads are
# shared by groups of query heads through batch broadcasting.


@dataclasses.dataclass(frozen=True)
class LlamaConfig:
    batch: int = 2
    sequence: int = 4096
    vocab: int = 32000
    width: int = 4096
    heads: int = 32
    kv_heads: int = 32
    layers: int = 32
    mlp: int = 11008
    epsilon: float = 1e-5
    rope_theta: float = 10000.0
    dtype: str = "bf16"


# Llama-2-7B's released weights are bfloat16, and so is every activation
# after the embedding: the rotary tables too, as the reference
# implementation casts them to the activations' dtype. Where the reference
# computes in float32, the recipe casts as it does: each RMS norm
# (LlamaRMSNorm: hidden_states.to(float32), the variance, rsqrt, then
# .to(input_dtype) before the weight) and the logits (logits.float()). The
# attention's softmax, float32 in the reference too, is inside the fused
# flash attention, whose inputs and result are bfloat16 either way.
LLAMA_DTYPE = torch.bfloat16


def llama_rms_norm(t: Trace, name, x, unit_scale, weight, *, epsilon: float):
    """LlamaRMSNorm as graph calls: x cast to float32, the norm there with a
    unit float32 scale (the library's RMS norm takes a scale of x's type, and
    the reference scales only after casting back), the cast back to x's type,
    then the weight times it."""
    wide = t.cast(name + "_f32", x, torch.float32)
    normed = t.rms_norm(name + "_rms", wide, unit_scale, axis=2, epsilon=epsilon)
    narrow = t.cast(name + "_rms_bf16", normed, x.dtype)
    return t.mul(name, weight, narrow)


def rope_tables(c: LlamaConfig, device) -> tuple[torch.Tensor, torch.Tensor]:
    """cos and sin of position times frequency, [sequence, head width / 2]:
    one column per pair (x[j], x[j + head width / 2]) that the rotation turns."""
    hd = c.width // c.heads
    inv_freq = 1.0 / (
        c.rope_theta ** (torch.arange(0, hd, 2, dtype=torch.float32, device=device) / hd)
    )
    positions = torch.arange(c.sequence, dtype=torch.float32, device=device)
    freqs = torch.outer(positions, inv_freq)
    return freqs.cos(), freqs.sin()


def rotary(t: Trace, name, x, cos, sin):
    """x [b, h, s, hd] turned by the tables: with lo = x[..., :hd/2] and
    hi = x[..., hd/2:], the result is concat(lo*cos - hi*sin, hi*cos + lo*sin)."""
    half = x.shape[-1] // 2
    lo = t.slice(name + "_lo", x, axis=3, start=0, stop=half)
    hi = t.slice(name + "_hi", x, axis=3, start=half, stop=2 * half)
    rot_lo = t.sub(
        name + "_rot_lo", t.mul(name + "_lo_cos", lo, cos), t.mul(name + "_hi_sin", hi, sin)
    )
    rot_hi = t.add(
        name + "_rot_hi", t.mul(name + "_hi_cos", hi, cos), t.mul(name + "_lo_sin", lo, sin)
    )
    return t.concat(name + "_rope", [rot_lo, rot_hi], axis=3)


def grouped_attention(t: Trace, c: LlamaConfig, q, k, v):
    """Causal attention of q [b, heads, s, hd] on k and v [b, kv_heads, s, hd]:
    q viewed [b, kv_heads, group, s, hd] and k, v viewed [b, kv_heads, 1, s, hd],
    so that query head h reads key and value head h // group; the result is
    viewed back to [b, heads, s, hd]."""
    b, s, hd = c.batch, c.sequence, c.width // c.heads
    group = c.heads // c.kv_heads
    q_group = t.view("q_group", q, [b, c.kv_heads, group, s, hd])
    k_group = t.view("k_group", k, [b, c.kv_heads, 1, s, hd])
    v_group = t.view("v_group", v, [b, c.kv_heads, 1, s, hd])
    attn = t.flash_attention("attn", q_group, k_group, v_group, causal=True)
    return t.view("attn_heads", attn, [b, c.heads, s, hd])


@dataclasses.dataclass(frozen=True)
class MistralConfig(LlamaConfig):
    """Mistral-7B v0.1: Llama's layout with 8 key/value heads, a wider MLP
    and a sliding window of 4096 key positions, at 8192 tokens."""

    sequence: int = 8192
    kv_heads: int = 8
    mlp: int = 14336
    window: int = 4096


def windowed_attention(t: Trace, c: MistralConfig, q, k, v):
    """Causal attention of q [b, heads, s, hd] on k and v [b, kv_heads, s, hd]
    with grouped heads and the sliding window, in one step."""
    return t.flash_attention("attn", q, k, v, causal=True, grouped_heads=True, window=c.window)


def llama(c: LlamaConfig) -> Trace:
    return decoder(c, grouped_attention)


def mistral(c: MistralConfig) -> Trace:
    return decoder(c, windowed_attention)


def decoder(c: LlamaConfig, attention) -> Trace:
    """Llama's decoder, its attention step made by `attention`; Mistral's
    reference computes its RMS norms and logits in float32 as Llama's does."""
    hd = c.width // c.heads
    t = Trace()
    input_ids = t.host_input("input_ids", [c.batch, c.sequence], dtype=torch.long)
    cos, sin = (table.to(LLAMA_DTYPE) for table in rope_tables(c, META))
    rope_cos = t.host_input("rope_cos", tensor=cos)
    rope_sin = t.host_input("rope_sin", tensor=sin)
    unit_scale = t.full("rms_unit_scale", [c.width], 1.0, dtype=torch.float32)
    embed = t.parameter("embed_tokens.weight", [c.vocab, c.width], dtype=LLAMA_DTYPE)
    embeddings = t.gather("embeddings", embed, input_ids, axis=0)

    sequences = t.layer_parameters(
        c.layers,
        [
            ("input_layernorm.weight", [c.width]),
            ("self_attn.q_proj.weight", [c.heads * hd, c.width]),
            ("self_attn.k_proj.weight", [c.kv_heads * hd, c.width]),
            ("self_attn.v_proj.weight", [c.kv_heads * hd, c.width]),
            ("self_attn.o_proj.weight", [c.width, c.heads * hd]),
            ("post_attention_layernorm.weight", [c.width]),
            ("mlp.gate_proj.weight", [c.mlp, c.width]),
            ("mlp.up_proj.weight", [c.mlp, c.width]),
            ("mlp.down_proj.weight", [c.width, c.mlp]),
        ],
        dtype=LLAMA_DTYPE,
    )

    def layer(t: Trace, x, cos, sin, unit, p):
        ln1 = llama_rms_norm(t, "ln1", x, unit, p["input_layernorm.weight"], epsilon=c.epsilon)
        q = linear(t, "q", ln1, p["self_attn.q_proj.weight"])
        q_heads = split_heads(t, "q", q, c.heads, hd)
        k = linear(t, "k", ln1, p["self_attn.k_proj.weight"])
        k_heads = split_heads(t, "k", k, c.kv_heads, hd)
        v = linear(t, "v", ln1, p["self_attn.v_proj.weight"])
        v_heads = split_heads(t, "v", v, c.kv_heads, hd)
        q_rope = rotary(t, "q", q_heads, cos, sin)
        k_rope = rotary(t, "k", k_heads, cos, sin)
        attn_heads = attention(t, c, q_rope, k_rope, v_heads)
        merged = merge_heads(t, attn_heads)
        attn_out = linear(t, "attn_out", merged, p["self_attn.o_proj.weight"])
        residual1 = t.add("residual1", x, attn_out)
        ln2 = llama_rms_norm(
            t, "ln2", residual1, unit, p["post_attention_layernorm.weight"], epsilon=c.epsilon
        )
        gate = linear(t, "mlp_gate", ln2, p["mlp.gate_proj.weight"])
        gate_act = t.unary("mlp_gate_act", "Silu", gate)
        up = linear(t, "mlp_up", ln2, p["mlp.up_proj.weight"])
        hidden = t.mul("mlp_hidden", gate_act, up)
        down = linear(t, "mlp_down", hidden, p["mlp.down_proj.weight"])
        return t.add("out", residual1, down)

    hidden = t.repeat(
        "layers_out",
        count=c.layers,
        carried=embeddings,
        invariant=[rope_cos, rope_sin, unit_scale],
        iterated=sequences,
        body=layer,
    )
    norm_w = t.parameter("norm.weight", [c.width], dtype=LLAMA_DTYPE)
    final = llama_rms_norm(t, "final_norm", hidden, unit_scale, norm_w, epsilon=c.epsilon)
    head = t.parameter("lm_head.weight", [c.vocab, c.width], dtype=LLAMA_DTYPE)
    head_logits = t.gemm("lm_head", final, head, transpose_right=True)
    logits = t.cast("logits", head_logits, torch.float32)
    t.output(logits)
    return t


# --------------------------------------------------------------------------
# BERT-base: post-LN encoder, word + token-type + position embeddings, exact
# GELU, weights stored [out, in], pooler on the first token. No padding mask:
# every token attends to every token.


@dataclasses.dataclass(frozen=True)
class BertConfig:
    batch: int = 2
    sequence: int = 512
    vocab: int = 30522
    positions: int = 512
    token_types: int = 2
    width: int = 768
    heads: int = 12
    layers: int = 12
    mlp: int = 3072
    epsilon: float = 1e-12


def bert(c: BertConfig) -> Trace:
    hd = c.width // c.heads
    eps = c.epsilon
    t = Trace()
    input_ids = t.host_input("input_ids", [c.batch, c.sequence], dtype=torch.long)
    token_type_ids = t.host_input("token_type_ids", [c.batch, c.sequence], dtype=torch.long)
    word_table = t.parameter("embeddings.word_embeddings.weight", [c.vocab, c.width])
    word = t.gather("word_embed", word_table, input_ids, axis=0)
    type_table = t.parameter("embeddings.token_type_embeddings.weight", [c.token_types, c.width])
    token_type = t.gather("type_embed", type_table, token_type_ids, axis=0)
    word_type = t.add("embed_word_type", word, token_type)
    pos_table = t.parameter("embeddings.position_embeddings.weight", [c.positions, c.width])
    position = t.slice("pos_embed", pos_table, axis=0, start=0, stop=c.sequence)
    embed_sum = t.add("embed_sum", word_type, position)
    ln_w = t.parameter("embeddings.LayerNorm.weight", [c.width])
    ln_b = t.parameter("embeddings.LayerNorm.bias", [c.width])
    embeddings = t.layer_norm("embeddings", embed_sum, ln_w, ln_b, axis=2, epsilon=eps)

    w = [c.width]
    sequences = t.layer_parameters(
        c.layers,
        [
            ("attention.self.query.weight", [c.width, c.width]),
            ("attention.self.query.bias", w),
            ("attention.self.key.weight", [c.width, c.width]),
            ("attention.self.key.bias", w),
            ("attention.self.value.weight", [c.width, c.width]),
            ("attention.self.value.bias", w),
            ("attention.output.dense.weight", [c.width, c.width]),
            ("attention.output.dense.bias", w),
            ("attention.output.LayerNorm.weight", w),
            ("attention.output.LayerNorm.bias", w),
            ("intermediate.dense.weight", [c.mlp, c.width]),
            ("intermediate.dense.bias", [c.mlp]),
            ("output.dense.weight", [c.width, c.mlp]),
            ("output.dense.bias", w),
            ("output.LayerNorm.weight", w),
            ("output.LayerNorm.bias", w),
        ],
    )

    def layer(t: Trace, x, p):
        attn_out = self_attention(t, x, p, "attention.self.", c.heads, hd)
        residual1 = t.add("residual1", attn_out, x)
        ln1 = t.layer_norm(
            "ln1",
            residual1,
            p["attention.output.LayerNorm.weight"],
            p["attention.output.LayerNorm.bias"],
            axis=2,
            epsilon=eps,
        )
        up = linear(t, "mlp_up", ln1, p["intermediate.dense.weight"], p["intermediate.dense.bias"])
        act = t.gelu("mlp_act", up, approximate="none")
        down = linear(t, "mlp_down", act, p["output.dense.weight"], p["output.dense.bias"])
        residual2 = t.add("residual2", down, ln1)
        return t.layer_norm(
            "out",
            residual2,
            p["output.LayerNorm.weight"],
            p["output.LayerNorm.bias"],
            axis=2,
            epsilon=eps,
        )

    hidden = t.repeat(
        "layers_out",
        count=c.layers,
        carried=embeddings,
        invariant=[],
        iterated=sequences,
        body=layer,
    )
    first = t.slice("first_token", hidden, axis=1, start=0, stop=1)
    first_flat = t.view("first_token_flat", first, [c.batch, c.width])
    pool_w = t.parameter("pooler.dense.weight", [c.width, c.width])
    pool_b = t.parameter("pooler.dense.bias", [c.width])
    pooled_pre = linear(t, "pooled_pre", first_flat, pool_w, pool_b)
    pooled = t.unary("pooled", "Tanh", pooled_pre)
    t.output(hidden)
    t.output(pooled)
    return t


# --------------------------------------------------------------------------
# ViT-B/16: patches cut by view and permute and projected by a GEMM with the
# convolution's weight viewed as a matrix, class token expanded and put
# first, learned positions, pre-LN encoder, classifier on the class token.


@dataclasses.dataclass(frozen=True)
class VitConfig:
    batch: int = 2
    image: int = 224
    channels: int = 3
    patch: int = 16
    width: int = 768
    heads: int = 12
    layers: int = 12
    mlp: int = 3072
    classes: int = 1000
    epsilon: float = 1e-12


def patch_embeddings(t: Trace, c: VitConfig, pixels, weight, bias):
    """pixels [b, channels, image, image] cut into patches and projected, as
    the convolution of `weight` [width, channels, patch, patch] with stride
    `patch` would: [b, patches, width], patches in row-major order."""
    grid = c.image // c.patch
    size = c.channels * c.patch * c.patch
    patch_grid = t.view("patch_grid", pixels, [c.batch, c.channels, grid, c.patch, grid, c.patch])
    patch_perm = t.permute("patch_perm", patch_grid, [0, 2, 4, 1, 3, 5])
    patches = t.view("patches", patch_perm, [c.batch, grid * grid, size])
    weight_flat = t.view("patch_weight", weight, [c.width, size])
    return linear(t, "patch_embeds", patches, weight_flat, bias)


def vit(c: VitConfig) -> Trace:
    hd = c.width // c.heads
    tokens_n = (c.image // c.patch) ** 2 + 1
    eps = c.epsilon
    t = Trace()
    pixels = t.host_input("pixel_values", [c.batch, c.channels, c.image, c.image])
    proj_w = t.parameter(
        "embeddings.patch_embeddings.projection.weight", [c.width, c.channels, c.patch, c.patch]
    )
    proj_b = t.parameter("embeddings.patch_embeddings.projection.bias", [c.width])
    patch_embeds = patch_embeddings(t, c, pixels, proj_w, proj_b)
    cls = t.parameter("embeddings.cls_token", [1, 1, c.width])
    cls_expanded = t.expand("cls_expanded", cls, [c.batch, 1, c.width])
    tokens = t.concat("tokens", [cls_expanded, patch_embeds], axis=1)
    pos = t.parameter("embeddings.position_embeddings", [1, tokens_n, c.width])
    embeddings = t.add("embeddings", tokens, pos)

    w = [c.width]
    sequences = t.layer_parameters(
        c.layers,
        [
            ("layernorm_before.weight", w),
            ("layernorm_before.bias", w),
            ("attention.attention.query.weight", [c.width, c.width]),
            ("attention.attention.query.bias", w),
            ("attention.attention.key.weight", [c.width, c.width]),
            ("attention.attention.key.bias", w),
            ("attention.attention.value.weight", [c.width, c.width]),
            ("attention.attention.value.bias", w),
            ("attention.output.dense.weight", [c.width, c.width]),
            ("attention.output.dense.bias", w),
            ("layernorm_after.weight", w),
            ("layernorm_after.bias", w),
            ("intermediate.dense.weight", [c.mlp, c.width]),
            ("intermediate.dense.bias", [c.mlp]),
            ("output.dense.weight", [c.width, c.mlp]),
            ("output.dense.bias", w),
        ],
    )

    def layer(t: Trace, x, p):
        ln1 = t.layer_norm(
            "ln1", x, p["layernorm_before.weight"], p["layernorm_before.bias"], axis=2, epsilon=eps
        )
        attn_out = self_attention(t, ln1, p, "attention.attention.", c.heads, hd)
        residual1 = t.add("residual1", attn_out, x)
        ln2 = t.layer_norm(
            "ln2",
            residual1,
            p["layernorm_after.weight"],
            p["layernorm_after.bias"],
            axis=2,
            epsilon=eps,
        )
        up = linear(t, "mlp_up", ln2, p["intermediate.dense.weight"], p["intermediate.dense.bias"])
        act = t.gelu("mlp_act", up, approximate="none")
        down = linear(t, "mlp_down", act, p["output.dense.weight"], p["output.dense.bias"])
        return t.add("out", down, residual1)

    hidden = t.repeat(
        "layers_out",
        count=c.layers,
        carried=embeddings,
        invariant=[],
        iterated=sequences,
        body=layer,
    )
    norm_w = t.parameter("layernorm.weight", [c.width])
    norm_b = t.parameter("layernorm.bias", [c.width])
    final = t.layer_norm("final_norm", hidden, norm_w, norm_b, axis=2, epsilon=eps)
    cls_out = t.slice("cls_out", final, axis=1, start=0, stop=1)
    cls_flat = t.view("cls_flat", cls_out, [c.batch, c.width])
    head_w = t.parameter("classifier.weight", [c.classes, c.width])
    head_b = t.parameter("classifier.bias", [c.classes])
    logits = linear(t, "class_logits", cls_flat, head_w, head_b)
    t.output(logits)
    return t


# --------------------------------------------------------------------------
# ResNet-50: a 7 x 7 stem convolution, batch norm and ReLU, a 3 x 3 max pool,
# four stages of bottleneck blocks (1 x 1, 3 x 3, 1 x 1 convolutions, the
# stride on the 3 x 3 one) with a downsample branch (a strided 1 x 1
# convolution and batch norm) on each stage's first block, global average
# pooling and the classifier. Batch norm is in inference form: its running
# statistics are host inputs, since PyTorch keeps them as buffers, not
# parameters.


@dataclasses.dataclass(frozen=True)
class ResNetConfig:
    batch: int = 2
    image: int = 224
    channels: int = 3
    stem: int = 64
    blocks: tuple = (3, 4, 6, 3)
    widths: tuple = (64, 128, 256, 512)
    expansion: int = 4
    classes: int = 1000
    epsilon: float = 1e-5


def conv_bn(t: Trace, name, bn_name, x, weight_name, bn_prefix, dims, *, stride, padding, epsilon):
    """A convolution without bias (weight `weight_name` of `dims`) and its
    batch norm (`bn_prefix` weight, bias, running_mean and running_var)."""
    w = t.parameter(weight_name, dims)
    conv = t.convolution(
        name,
        x,
        w,
        stride=[stride] * 2 if stride != 1 else [],
        padding=[padding] * 2 if padding else [],
    )
    channels = dims[0]
    scale = t.parameter(bn_prefix + "weight", [channels])
    bias = t.parameter(bn_prefix + "bias", [channels])
    mean = t.host_input(bn_prefix + "running_mean", [channels])
    variance = t.host_input(bn_prefix + "running_var", [channels])
    return t.batch_norm(bn_name, conv, scale, bias, mean, variance, epsilon=epsilon)


def bottleneck(t: Trace, c: ResNetConfig, prefix: str, x, width: int, stride: int):
    """Block `prefix` ("layer2.0."): 1 x 1 to `width`, 3 x 3 with `stride`,
    1 x 1 to width * expansion, plus the input or, where the shape changes,
    its downsample; then ReLU."""
    inputs, outputs = x.shape[1], width * c.expansion
    eps = c.epsilon
    p = prefix

    def unit(name, bn_name, x, module, bn_module, dims, stride, padding):
        return conv_bn(
            t,
            p + name,
            p + bn_name,
            x,
            p + module + ".weight",
            p + bn_module + ".",
            dims,
            stride=stride,
            padding=padding,
            epsilon=eps,
        )

    bn1 = unit("conv1", "bn1", x, "conv1", "bn1", [width, inputs, 1, 1], 1, 0)
    relu1 = t.unary(p + "relu1", "Relu", bn1)
    bn2 = unit("conv2", "bn2", relu1, "conv2", "bn2", [width, width, 3, 3], stride, 1)
    relu2 = t.unary(p + "relu2", "Relu", bn2)
    bn3 = unit("conv3", "bn3", relu2, "conv3", "bn3", [outputs, width, 1, 1], 1, 0)
    shortcut = x
    if stride != 1 or inputs != outputs:
        shortcut = unit(
            "shortcut_conv",
            "shortcut",
            x,
            "downsample.0",
            "downsample.1",
            [outputs, inputs, 1, 1],
            stride,
            0,
        )
    total = t.add(p + "sum", bn3, shortcut)
    return t.unary(p + "out", "Relu", total)


def resnet(c: ResNetConfig) -> Trace:
    t = Trace()
    pixels = t.host_input("pixel_values", [c.batch, c.channels, c.image, c.image])
    stem = [c.stem, c.channels, 7, 7]
    eps = c.epsilon
    bn1 = conv_bn(
        t, "conv1", "bn1", pixels, "conv1.weight", "bn1.", stem, stride=2, padding=3, epsilon=eps
    )
    relu = t.unary("relu", "Relu", bn1)
    x = t.max_pool("maxpool", relu, window=[3, 3], stride=[2, 2], padding=[1, 1])
    for stage, (blocks, width) in enumerate(zip(c.blocks, c.widths), start=1):
        for block in range(blocks):
            stride = 2 if stage > 1 and block == 0 else 1
            x = bottleneck(t, c, f"layer{stage}.{block}.", x, width, stride)
    pooled = t.reduce_mean("pooled", x, axes=[2, 3])
    fc_w = t.parameter("fc.weight", [c.classes, c.widths[-1] * c.expansion])
    fc_b = t.parameter("fc.bias", [c.classes])
    logits = linear(t, "class_logits", pooled, fc_w, fc_b)
    t.output(logits)
    return t


# --------------------------------------------------------------------------
# Whisper-tiny's encoder: two 1-D convolutions of the log-mel frames (the
# second halves the frames), each followed by exact GELU, frames first,
# the positions table added whole, four pre-LN layers (the key projection
# has no bias), a final layer norm.


@dataclasses.dataclass(frozen=True)
class WhisperConfig:
    batch: int = 2
    mel_bins: int = 80
    frames: int = 3000
    width: int = 384
    heads: int = 6
    layers: int = 4
    mlp: int = 1536
    epsilon: float = 1e-5


def whisper_encoder(c: WhisperConfig) -> Trace:
    hd = c.width // c.heads
    positions = c.frames // 2
    eps = c.epsilon
    t = Trace()
    features = t.host_input("input_features", [c.batch, c.mel_bins, c.frames])
    conv1_w = t.parameter("conv1.weight", [c.width, c.mel_bins, 3])
    conv1_b = t.parameter("conv1.bias", [c.width])
    conv1 = t.convolution("conv1", features, conv1_w, conv1_b, padding=[1])
    conv1_act = t.gelu("conv1_act", conv1, approximate="none")
    conv2_w = t.parameter("conv2.weight", [c.width, c.width, 3])
    conv2_b = t.parameter("conv2.bias", [c.width])
    conv2 = t.convolution("conv2", conv1_act, conv2_w, conv2_b, stride=[2], padding=[1])
    conv2_act = t.gelu("conv2_act", conv2, approximate="none")
    frames = t.permute("frames", conv2_act, [0, 2, 1])
    pos = t.parameter("embed_positions.weight", [positions, c.width])
    embeddings = t.add("embeddings", frames, pos)

    w = [c.width]
    sequences = t.layer_parameters(
        c.layers,
        [
            ("self_attn_layer_norm.weight", w),
            ("self_attn_layer_norm.bias", w),
            ("self_attn.q_proj.weight", [c.width, c.width]),
            ("self_attn.q_proj.bias", w),
            ("self_attn.k_proj.weight", [c.width, c.width]),
            ("self_attn.v_proj.weight", [c.width, c.width]),
            ("self_attn.v_proj.bias", w),
            ("self_attn.out_proj.weight", [c.width, c.width]),
            ("self_attn.out_proj.bias", w),
            ("final_layer_norm.weight", w),
            ("final_layer_norm.bias", w),
            ("fc1.weight", [c.mlp, c.width]),
            ("fc1.bias", [c.mlp]),
            ("fc2.weight", [c.width, c.mlp]),
            ("fc2.bias", w),
        ],
    )

    def layer(t: Trace, x, p):
        ln1 = t.layer_norm(
            "ln1",
            x,
            p["self_attn_layer_norm.weight"],
            p["self_attn_layer_norm.bias"],
            axis=2,
            epsilon=eps,
        )
        q = linear(t, "q", ln1, p["self_attn.q_proj.weight"], p["self_attn.q_proj.bias"])
        q_heads = split_heads(t, "q", q, c.heads, hd)
        k = linear(t, "k", ln1, p["self_attn.k_proj.weight"])
        k_heads = split_heads(t, "k", k, c.heads, hd)
        v = linear(t, "v", ln1, p["self_attn.v_proj.weight"], p["self_attn.v_proj.bias"])
        v_heads = split_heads(t, "v", v, c.heads, hd)
        attn = t.flash_attention("attn", q_heads, k_heads, v_heads, causal=False)
        merged = merge_heads(t, attn)
        attn_out = linear(
            t, "attn_out", merged, p["self_attn.out_proj.weight"], p["self_attn.out_proj.bias"]
        )
        residual1 = t.add("residual1", x, attn_out)
        ln2 = t.layer_norm(
            "ln2",
            residual1,
            p["final_layer_norm.weight"],
            p["final_layer_norm.bias"],
            axis=2,
            epsilon=eps,
        )
        up = linear(t, "mlp_up", ln2, p["fc1.weight"], p["fc1.bias"])
        act = t.gelu("mlp_act", up, approximate="none")
        down = linear(t, "mlp_down", act, p["fc2.weight"], p["fc2.bias"])
        return t.add("out", residual1, down)

    hidden = t.repeat(
        "layers_out",
        count=c.layers,
        carried=embeddings,
        invariant=[],
        iterated=sequences,
        body=layer,
    )
    norm_w = t.parameter("layer_norm.weight", [c.width])
    norm_b = t.parameter("layer_norm.bias", [c.width])
    final = t.layer_norm("final_norm", hidden, norm_w, norm_b, axis=2, epsilon=eps)
    t.output(final)
    return t


def gpt2_modules(c: Gpt2Config) -> nn.Module:
    w = c.width
    layers = nn.ModuleList(
        module(
            ln_1=layer_norm_module(w),
            attn=module(c_attn=conv1d(w, 3 * w), c_proj=conv1d(w, w)),
            ln_2=layer_norm_module(w),
            mlp=module(c_fc=conv1d(w, c.mlp), c_proj=conv1d(c.mlp, w)),
        )
        for _ in range(c.layers)
    )
    wte = nn.Embedding(c.vocab, w, device=META)
    lm_head = dense(w, c.vocab, bias=False)
    lm_head.weight = wte.weight  # tied: parameters() yields it once
    return module(
        wte=wte,
        wpe=nn.Embedding(c.positions, w, device=META),
        layers=layers,
        ln_f=layer_norm_module(w),
        lm_head=lm_head,
    )


def llama_modules(c: LlamaConfig) -> nn.Module:
    w, hd = c.width, c.width // c.heads
    layers = nn.ModuleList(
        module(
            input_layernorm=module(weight=weight(w)),
            self_attn=module(
                q_proj=dense(w, c.heads * hd, bias=False),
                k_proj=dense(w, c.kv_heads * hd, bias=False),
                v_proj=dense(w, c.kv_heads * hd, bias=False),
                o_proj=dense(c.heads * hd, w, bias=False),
            ),
            post_attention_layernorm=module(weight=weight(w)),
            mlp=module(
                gate_proj=dense(w, c.mlp, bias=False),
                up_proj=dense(w, c.mlp, bias=False),
                down_proj=dense(c.mlp, w, bias=False),
            ),
        )
        for _ in range(c.layers)
    )
    return module(
        embed_tokens=nn.Embedding(c.vocab, w, device=META),
        layers=layers,
        norm=module(weight=weight(w)),
        lm_head=dense(w, c.vocab, bias=False),
    ).to(LLAMA_DTYPE)


def bert_modules(c: BertConfig) -> nn.Module:
    w = c.width
    layers = nn.ModuleList(
        module(
            attention=module(
                self=module(query=dense(w, w), key=dense(w, w), value=dense(w, w)),
                output=module(dense=dense(w, w), LayerNorm=layer_norm_module(w)),
            ),
            intermediate=module(dense=dense(w, c.mlp)),
            output=module(dense=dense(c.mlp, w), LayerNorm=layer_norm_module(w)),
        )
        for _ in range(c.layers)
    )
    return module(
        embeddings=module(
            word_embeddings=nn.Embedding(c.vocab, w, device=META),
            position_embeddings=nn.Embedding(c.positions, w, device=META),
            token_type_embeddings=nn.Embedding(c.token_types, w, device=META),
            LayerNorm=layer_norm_module(w),
        ),
        layers=layers,
        pooler=module(dense=dense(w, w)),
    )


def vit_modules(c: VitConfig) -> nn.Module:
    w = c.width
    tokens_n = (c.image // c.patch) ** 2 + 1
    layers = nn.ModuleList(
        module(
            layernorm_before=layer_norm_module(w),
            attention=module(
                attention=module(query=dense(w, w), key=dense(w, w), value=dense(w, w)),
                output=module(dense=dense(w, w)),
            ),
            layernorm_after=layer_norm_module(w),
            intermediate=module(dense=dense(w, c.mlp)),
            output=module(dense=dense(c.mlp, w)),
        )
        for _ in range(c.layers)
    )
    projection = nn.Conv2d(c.channels, w, c.patch, stride=c.patch, device=META)
    return module(
        embeddings=module(
            cls_token=weight(1, 1, w),
            position_embeddings=weight(1, tokens_n, w),
            patch_embeddings=module(projection=projection),
        ),
        layers=layers,
        layernorm=layer_norm_module(w),
        classifier=dense(w, c.classes),
    )


# --------------------------------------------------------------------------
# T5-small: an encoder and a decoder of pre-RMS-norm layers without biases,
# ReLU MLP, attention unscaled (T5 folds the factor into its weights), a
# relative position bias per stack, looked up once from host-computed bucket
# indices and given to every layer's self-attention as its bias; a padding
# mask on the encoder's keys; the head tied to the shared embedding, its
# input scaled by 1/sqrt(width).


@dataclasses.dataclass(frozen=True)
class T5Config:
    batch: int = 2
    encoder_sequence: int = 512
    decoder_sequence: int = 128
    vocab: int = 32128
    width: int = 512
    heads: int = 8
    head_width: int = 64
    layers: int = 6
    mlp: int = 2048
    buckets: int = 32
    max_distance: int = 128
    epsilon: float = 1e-6


def t5_buckets(queries: int, keys: int, bidirectional: bool, c: T5Config) -> torch.Tensor:
    """The relative position bucket of every query and key position, i64
    [queries, keys], as T5 computes it on the host: half the buckets for
    each direction when bidirectional, exact buckets for short distances and
    logarithmic ones up to max_distance."""
    relative = torch.arange(keys)[None, :] - torch.arange(queries)[:, None]
    buckets, count = torch.zeros_like(relative), c.buckets
    if bidirectional:
        count //= 2
        buckets += (relative > 0).long() * count
        relative = relative.abs()
    else:
        relative = -torch.clamp(relative, max=0)
    exact = count // 2
    large = exact + (
        torch.log(relative.float().clamp(min=1) / exact)
        / math.log(c.max_distance / exact)
        * (count - exact)
    ).long()
    large = torch.clamp(large, max=count - 1)
    return buckets + torch.where(relative < exact, relative, large)


def t5_position_bias(t: Trace, c: T5Config, stack: str, buckets, table):
    """The bias of every head on every score of a stack's self-attention:
    table [buckets, heads] rows by bucket index, [q, k, heads], permuted to
    [heads, q, k] and viewed [1, heads, q, k]."""
    rows = t.gather(f"{stack}.position_bias_rows", table, buckets, axis=0)
    per_head = t.permute(f"{stack}.position_bias_heads", rows, [2, 0, 1])
    queries, keys = buckets.shape
    return t.view(f"{stack}.position_bias", per_head, [1, c.heads, queries, keys])


def t5_attention(
    t: Trace, c: T5Config, name, x, memory, p, module, *, causal, bias=None, mask=None
):
    """T5's attention of x on memory (x itself for self-attention): q from x,
    k and v from memory, weights `{module}.q.weight` and so on stored [out,
    in] without biases, unscaled scores, then the output projection. The
    points are `{name}_q` ... and `{name}_out` ("attn" for self-attention:
    `q`, `attn`, `attn_out`)."""
    inner = c.heads * c.head_width
    prefix = "" if name == "attn" else name + "_"

    def heads_of(what, source):
        projection = linear(t, prefix + what, source, p[f"{module}.{what}.weight"])
        return split_heads(t, prefix + what, projection, c.heads, c.head_width)

    q_heads = heads_of("q", x)
    k_heads = heads_of("k", memory)
    v_heads = heads_of("v", memory)
    attn = t.flash_attention(
        name, q_heads, k_heads, v_heads, causal=causal, scale=1.0, bias=bias, mask=mask
    )
    merged = merge_heads(t, attn, name)
    assert merged.shape[-1] == inner
    return linear(t, name + "_out", merged, p[f"{module}.o.weight"])


def t5_relu_mlp(t: Trace, x, p, module):
    up = linear(t, "mlp_up", x, p[f"{module}.DenseReluDense.wi.weight"])
    act = t.unary("mlp_act", "Relu", up)
    return linear(t, "mlp_down", act, p[f"{module}.DenseReluDense.wo.weight"])


def t5_attention_weights(module: str, c: T5Config) -> list[tuple[str, list[int]]]:
    inner = c.heads * c.head_width
    return [
        (f"{module}.q.weight", [inner, c.width]),
        (f"{module}.k.weight", [inner, c.width]),
        (f"{module}.v.weight", [inner, c.width]),
        (f"{module}.o.weight", [c.width, inner]),
    ]


def t5(c: T5Config) -> Trace:
    eps = c.epsilon
    t = Trace()
    input_ids = t.host_input("input_ids", [c.batch, c.encoder_sequence], dtype=torch.long)
    attention_mask = t.host_input("attention_mask", [c.batch, c.encoder_sequence], dtype=torch.long)
    decoder_input_ids = t.host_input(
        "decoder_input_ids", [c.batch, c.decoder_sequence], dtype=torch.long
    )
    encoder_buckets = t.host_input(
        "encoder.position_buckets", [c.encoder_sequence, c.encoder_sequence], dtype=torch.long
    )
    decoder_buckets = t.host_input(
        "decoder.position_buckets", [c.decoder_sequence, c.decoder_sequence], dtype=torch.long
    )
    shared = t.parameter("shared.weight", [c.vocab, c.width])

    # The padding mask: 1 for a token, 0 for padding, as the tokenizer gives
    # it; a key is attended where it is not 0, by every query of every head.
    mask_zero = t.constant("mask_zero", 0, torch.long)
    keep = t.compare_not_equal("attention_keep", attention_mask, mask_zero)
    keep_keys = t.view("attention_keep_keys", keep, [c.batch, 1, 1, c.encoder_sequence])

    # Encoder.
    encoder_embeddings = t.gather("encoder.embeddings", shared, input_ids, axis=0)
    encoder_table = t.parameter(
        "encoder.layers.0.layer.0.SelfAttention.relative_attention_bias.weight",
        [c.buckets, c.heads],
    )
    encoder_bias = t5_position_bias(t, c, "encoder", encoder_buckets, encoder_table)
    encoder_sequences = t.layer_parameters(
        c.layers,
        [
            *t5_attention_weights("layer.0.SelfAttention", c),
            ("layer.0.layer_norm.weight", [c.width]),
            ("layer.1.DenseReluDense.wi.weight", [c.mlp, c.width]),
            ("layer.1.DenseReluDense.wo.weight", [c.width, c.mlp]),
            ("layer.1.layer_norm.weight", [c.width]),
        ],
        stack="encoder.layers",
    )

    def encoder_layer(t: Trace, x, bias, mask, p):
        ln1 = t.rms_norm("ln1", x, p["layer.0.layer_norm.weight"], axis=2, epsilon=eps)
        attn_out = t5_attention(
            t, c, "attn", ln1, ln1, p, "layer.0.SelfAttention", causal=False, bias=bias, mask=mask
        )
        residual1 = t.add("residual1", x, attn_out)
        ln2 = t.rms_norm("ln2", residual1, p["layer.1.layer_norm.weight"], axis=2, epsilon=eps)
        return t.add("out", residual1, t5_relu_mlp(t, ln2, p, "layer.1"))

    encoder_hidden = t.repeat(
        "encoder.layers_out",
        count=c.layers,
        carried=encoder_embeddings,
        invariant=[encoder_bias, keep_keys],
        iterated=encoder_sequences,
        body=encoder_layer,
        prefix="encoder.layer.",
    )
    encoder_norm = t.parameter("encoder.final_layer_norm.weight", [c.width])
    encoder_out = t.rms_norm(
        "encoder.final_norm", encoder_hidden, encoder_norm, axis=2, epsilon=eps
    )

    # Decoder.
    decoder_embeddings = t.gather("decoder.embeddings", shared, decoder_input_ids, axis=0)
    decoder_table = t.parameter(
        "decoder.layers.0.layer.0.SelfAttention.relative_attention_bias.weight",
        [c.buckets, c.heads],
    )
    decoder_bias = t5_position_bias(t, c, "decoder", decoder_buckets, decoder_table)
    decoder_sequences = t.layer_parameters(
        c.layers,
        [
            *t5_attention_weights("layer.0.SelfAttention", c),
            ("layer.0.layer_norm.weight", [c.width]),
            *t5_attention_weights("layer.1.EncDecAttention", c),
            ("layer.1.layer_norm.weight", [c.width]),
            ("layer.2.DenseReluDense.wi.weight", [c.mlp, c.width]),
            ("layer.2.DenseReluDense.wo.weight", [c.width, c.mlp]),
            ("layer.2.layer_norm.weight", [c.width]),
        ],
        stack="decoder.layers",
    )

    def decoder_layer(t: Trace, x, memory, bias, mask, p):
        ln1 = t.rms_norm("ln1", x, p["layer.0.layer_norm.weight"], axis=2, epsilon=eps)
        attn_out = t5_attention(
            t, c, "attn", ln1, ln1, p, "layer.0.SelfAttention", causal=True, bias=bias
        )
        residual1 = t.add("residual1", x, attn_out)
        ln2 = t.rms_norm("ln2", residual1, p["layer.1.layer_norm.weight"], axis=2, epsilon=eps)
        cross_out = t5_attention(
            t, c, "cross", ln2, memory, p, "layer.1.EncDecAttention", causal=False, mask=mask
        )
        residual2 = t.add("residual2", residual1, cross_out)
        ln3 = t.rms_norm("ln3", residual2, p["layer.2.layer_norm.weight"], axis=2, epsilon=eps)
        return t.add("out", residual2, t5_relu_mlp(t, ln3, p, "layer.2"))

    decoder_hidden = t.repeat(
        "decoder.layers_out",
        count=c.layers,
        carried=decoder_embeddings,
        invariant=[encoder_out, decoder_bias, keep_keys],
        iterated=decoder_sequences,
        body=decoder_layer,
        prefix="decoder.layer.",
    )
    decoder_norm = t.parameter("decoder.final_layer_norm.weight", [c.width])
    decoder_out = t.rms_norm(
        "decoder.final_norm", decoder_hidden, decoder_norm, axis=2, epsilon=eps
    )
    # The head is tied to the shared embedding: its input is scaled by
    # 1/sqrt(width) first.
    head_scale = t.constant("head_scale", c.width**-0.5, torch.float32)
    scaled = t.mul("head_input", decoder_out, head_scale)
    logits = t.gemm("logits", scaled, shared, transpose_right=True)
    t.output(logits)
    t.output(encoder_out)
    return t


def t5_modules(c: T5Config) -> nn.Module:
    w, inner = c.width, c.heads * c.head_width

    def attention(relative: bool) -> nn.Module:
        parts = dict(
            q=dense(w, inner, bias=False),
            k=dense(w, inner, bias=False),
            v=dense(w, inner, bias=False),
            o=dense(inner, w, bias=False),
        )
        if relative:
            parts["relative_attention_bias"] = nn.Embedding(c.buckets, c.heads, device=META)
        return module(**parts)

    def mlp() -> nn.Module:
        return module(wi=dense(w, c.mlp, bias=False), wo=dense(c.mlp, w, bias=False))

    def norm() -> nn.Module:
        return module(weight=weight(w))

    encoder = nn.ModuleList(
        module(
            layer=nn.ModuleList(
                [
                    module(SelfAttention=attention(i == 0), layer_norm=norm()),
                    module(DenseReluDense=mlp(), layer_norm=norm()),
                ]
            )
        )
        for i in range(c.layers)
    )
    decoder = nn.ModuleList(
        module(
            layer=nn.ModuleList(
                [
                    module(SelfAttention=attention(i == 0), layer_norm=norm()),
                    module(EncDecAttention=attention(False), layer_norm=norm()),
                    module(DenseReluDense=mlp(), layer_norm=norm()),
                ]
            )
        )
        for i in range(c.layers)
    )
    shared = nn.Embedding(c.vocab, w, device=META)
    lm_head = dense(w, c.vocab, bias=False)
    lm_head.weight = shared.weight  # tied: parameters() yields it once
    return module(
        shared=shared,
        encoder=module(layers=encoder, final_layer_norm=norm()),
        decoder=module(layers=decoder, final_layer_norm=norm()),
        lm_head=lm_head,
    )


# --------------------------------------------------------------------------
# A Mixtral-8x7B mixture-of-experts layer: a router over 8 SwiGLU experts,
# each token sent to its top 2 with the renormalised routing weights. The
# graph has no data-dependent shapes, so every expert runs on every token and
# its output is weighed by the token's routing weight for it, 0 unless the
# expert is one of the token's two: the same sum as running each expert only
# on its tokens.


@dataclasses.dataclass(frozen=True)
class MixtralMoeConfig:
    batch: int = 2
    sequence: int = 512
    width: int = 4096
    experts: int = 8
    top_k: int = 2
    mlp: int = 14336
    dtype: str = "bf16"


MIXTRAL_DTYPE = torch.bfloat16


def mixtral_routing(t: Trace, c: MixtralMoeConfig, x, gate, dtype=MIXTRAL_DTYPE):
    """The routing weight of every token for every expert, [b, s, experts]:
    the router's logits in f32 (as the reference implementation takes the
    softmax in f32), softmax, the top k renormalised to sum to 1, cast back
    to the weights' type `dtype` and scattered into zeros at the chosen
    experts."""
    logits = linear(t, "router_logits", x, gate)
    logits_f32 = t.cast("router_logits_f32", logits, torch.float32)
    probs = t.softmax("routing_probs", logits_f32, axis=2)
    top, chosen = t.top_k("top_weights", "top_experts", probs, axis=2, k=c.top_k)
    top_sum = t.reduce_sum("top_sum", top, axes=[2], keep_dims=True)
    top_norm = t.div("top_norm", top, top_sum)
    top_cast = t.cast("top_norm_bf16", top_norm, dtype)
    zeros = t.full("routing_zero", [c.batch, c.sequence, c.experts], 0, dtype)
    return t.scatter_add("routing_weights", zeros, chosen, top_cast, axis=2)


def mixtral_moe(c: MixtralMoeConfig) -> Trace:
    t = Trace()
    x = t.host_input("hidden_states", [c.batch, c.sequence, c.width], dtype=MIXTRAL_DTYPE)
    gate = t.parameter("block_sparse_moe.gate.weight", [c.experts, c.width], dtype=MIXTRAL_DTYPE)
    routing = mixtral_routing(t, c, x, gate)
    route_weights = [
        t.slice(f"route_weight.{e}", routing, axis=2, start=e, stop=e + 1)
        for e in range(c.experts)
    ]
    zeros = t.full("moe_zero", [c.batch, c.sequence, c.width], 0, MIXTRAL_DTYPE)
    sequences = t.layer_parameters(
        c.experts,
        [
            ("w1.weight", [c.mlp, c.width]),
            ("w2.weight", [c.width, c.mlp]),
            ("w3.weight", [c.mlp, c.width]),
        ],
        dtype=MIXTRAL_DTYPE,
        stack="block_sparse_moe.experts",
        values=[("route_weight", route_weights)],
    )

    def expert(t: Trace, total, x, p):
        gate_proj = linear(t, "mlp_gate", x, p["w1.weight"])
        gate_act = t.unary("mlp_gate_act", "Silu", gate_proj)
        up = linear(t, "mlp_up", x, p["w3.weight"])
        hidden = t.mul("mlp_hidden", gate_act, up)
        down = linear(t, "mlp_down", hidden, p["w2.weight"])
        weighted = t.mul("weighted", down, p["route_weight"])
        return t.add("out", total, weighted)

    out = t.repeat(
        "experts_out",
        count=c.experts,
        carried=zeros,
        invariant=[x],
        iterated=sequences,
        body=expert,
        prefix="expert.",
    )
    t.output(out)
    return t


def mixtral_moe_modules(c: MixtralMoeConfig) -> nn.Module:
    experts = nn.ModuleList(
        module(
            w1=dense(c.width, c.mlp, bias=False),
            w2=dense(c.mlp, c.width, bias=False),
            w3=dense(c.width, c.mlp, bias=False),
        )
        for _ in range(c.experts)
    )
    return module(
        block_sparse_moe=module(gate=dense(c.width, c.experts, bias=False), experts=experts)
    ).to(MIXTRAL_DTYPE)


def resnet_modules(c: ResNetConfig) -> nn.Module:
    def conv(inputs, outputs, kernel, stride=1):
        return nn.Conv2d(
            inputs, outputs, kernel, stride=stride, padding=kernel // 2, bias=False, device=META
        )

    def bn(channels):
        return nn.BatchNorm2d(channels, eps=c.epsilon, device=META)

    stages = {}
    inputs = c.stem
    for stage, (blocks, width) in enumerate(zip(c.blocks, c.widths), start=1):
        outputs = width * c.expansion
        sequence = []
        for block in range(blocks):
            stride = 2 if stage > 1 and block == 0 else 1
            children = dict(
                conv1=conv(inputs, width, 1),
                bn1=bn(width),
                conv2=conv(width, width, 3, stride),
                bn2=bn(width),
                conv3=conv(width, outputs, 1),
                bn3=bn(outputs),
            )
            if stride != 1 or inputs != outputs:
                children["downsample"] = nn.Sequential(
                    conv(inputs, outputs, 1, stride), bn(outputs)
                )
            sequence.append(module(**children))
            inputs = outputs
        stages[f"layer{stage}"] = nn.Sequential(*sequence)
    return module(
        conv1=conv(c.channels, c.stem, 7, 2),
        bn1=bn(c.stem),
        **stages,
        fc=dense(inputs, c.classes),
    )


def whisper_encoder_modules(c: WhisperConfig) -> nn.Module:
    w = c.width
    layers = nn.ModuleList(
        module(
            self_attn=module(
                k_proj=dense(w, w, bias=False),
                v_proj=dense(w, w),
                q_proj=dense(w, w),
                out_proj=dense(w, w),
            ),
            self_attn_layer_norm=layer_norm_module(w),
            fc1=dense(w, c.mlp),
            fc2=dense(c.mlp, w),
            final_layer_norm=layer_norm_module(w),
        )
        for _ in range(c.layers)
    )
    return module(
        conv1=nn.Conv1d(c.mel_bins, w, 3, padding=1, device=META),
        conv2=nn.Conv1d(w, w, 3, stride=2, padding=1, device=META),
        embed_positions=nn.Embedding(c.frames // 2, w, device=META),
        layers=layers,
        layer_norm=layer_norm_module(w),
    )


MODELS = [
    Model("gpt2", "GPT-2 small (124M)", Gpt2Config(), gpt2, gpt2_modules),
    Model("llama2_7b", "Llama-2-7B", LlamaConfig(), llama, llama_modules),
    Model("bert_base", "BERT-base, uncased", BertConfig(), bert, bert_modules),
    Model("vit_b16", "ViT-B/16 at 224 pixels", VitConfig(), vit, vit_modules),
    Model("mistral_7b", "Mistral-7B v0.1", MistralConfig(), mistral, llama_modules),
    Model("t5_small", "T5-small", T5Config(), t5, t5_modules),
    Model(
        "mixtral_moe",
        "Mixtral-8x7B mixture-of-experts layer",
        MixtralMoeConfig(),
        mixtral_moe,
        mixtral_moe_modules,
    ),
    Model("resnet50", "ResNet-50 at 224 pixels", ResNetConfig(), resnet, resnet_modules),
    Model(
        "whisper_tiny_encoder",
        "Whisper-tiny's encoder on 30 s of log-mel frames",
        WhisperConfig(),
        whisper_encoder,
        whisper_encoder_modules,
    ),
]


# --------------------------------------------------------------------------
# Numeric checks of the rewritten forms, on small CPU tensors.


def check_rewrites() -> None:
    generator = torch.Generator().manual_seed(12)

    def randn(*dims):
        return torch.randn(*dims, generator=generator, dtype=torch.float64)

    # Grouped heads and a sliding window, as the Mistral recipe computes them,
    # equal attention row by row over the keys each query may see: query
    # head h on key/value head h // group, keys p - window < j <= p for the
    # query at position p (the last query row at the last key row).
    q, k, v = randn(1, 4, 3, 5), randn(1, 2, 6, 5), randn(1, 2, 6, 2)
    t = Trace()
    for name, value in (("q", q), ("k", k), ("v", v)):
        t.point(name, value, "")
    ours = t.flash_attention("attn", q, k, v, causal=True, grouped_heads=True, window=2)
    for h in range(4):
        for i in range(3):
            p = i + 6 - 3
            keys = list(range(max(0, p - 1), p + 1))
            scores = k[0, h // 2, keys] @ q[0, h, i] / math.sqrt(5)
            row = torch.softmax(scores, dim=0) @ v[0, h // 2, keys]
            if not torch.allclose(ours[0, h, i], row):
                raise RecipeError("grouped heads with a window differ from attention by rows")

    # T5's attention: the graph's bias and bool mask equal T5's scores plus
    # the position bias plus the additive padding mask (the dtype's most
    # negative number where a key is padding), unscaled.
    cpu = torch.device("cpu")
    c5 = T5Config(
        batch=2, encoder_sequence=6, decoder_sequence=4, heads=2, head_width=3, buckets=8,
        max_distance=16,
    )
    q, k, v = randn(2, 2, 6, 3), randn(2, 2, 6, 3), randn(2, 2, 6, 3)
    table = randn(c5.buckets, c5.heads)
    buckets = t5_buckets(6, 6, True, c5)
    padding = torch.tensor([[1, 1, 1, 1, 1, 1], [1, 1, 1, 1, 0, 0]])
    t = Trace(device=cpu)
    named = {"q": q, "k": k, "v": v, "table": table, "buckets": buckets, "padding": padding}
    for name, value in named.items():
        t.point(name, value, "")
    bias = t5_position_bias(t, c5, "t", buckets, table)
    zero = t.constant("zero", 0, torch.long)
    keep = t.view("keep", t.compare_not_equal("keep_flat", padding, zero), [2, 1, 1, 6])
    ours = t.flash_attention("attn", q, k, v, causal=False, scale=1.0, bias=bias, mask=keep)
    position = table[buckets].permute(2, 0, 1).unsqueeze(0)
    additive = (1 - padding[:, None, None, :].double()) * torch.finfo(torch.float64).min
    usual = torch.softmax(q @ k.transpose(-1, -2) + position + additive, dim=-1) @ v
    if not torch.allclose(ours, usual):
        raise RecipeError("T5 attention with a bias and a mask differs from the additive form")
    if buckets[0, 5] == buckets[5, 0] or t5_buckets(4, 4, False, c5)[0, 3] != 0:
        raise RecipeError("T5 buckets: the directions should differ, a future key is bucket 0")

    # Mixtral's routing: every expert on every token, weighed by the
    # scattered routing weights, equals running each expert only on the
    # tokens that chose it, weighed by their renormalised top-2 weights.
    cm = MixtralMoeConfig(batch=2, sequence=5, width=6, experts=4, top_k=2, mlp=7)
    x = randn(2, 5, 6)
    gate = randn(4, 6)
    w1, w2, w3 = randn(4, 7, 6), randn(4, 6, 7), randn(4, 7, 6)
    t = Trace(device=cpu)
    t.point("x", x, "")
    t.point("gate", gate, "")
    routing = mixtral_routing(t, cm, x, gate, torch.float64)
    ours = sum(
        (F.silu(x @ w1[e].T) * (x @ w3[e].T)) @ w2[e].T * routing[:, :, e : e + 1]
        for e in range(4)
    )
    flat = x.reshape(-1, 6)
    probs = torch.softmax(flat @ gate.T, dim=1, dtype=torch.float32)
    top, chosen = torch.topk(probs, 2, dim=-1)
    top = (top / top.sum(dim=-1, keepdim=True)).to(torch.float64)
    usual = torch.zeros_like(flat)
    for e in range(4):
        token, slot = torch.where(chosen == e)
        expert_out = (F.silu(flat[token] @ w1[e].T) * (flat[token] @ w3[e].T)) @ w2[e].T
        usual.index_add_(0, token, expert_out * top[token, slot, None])
    if not torch.allclose(ours.reshape(-1, 6), usual):
        raise RecipeError("dense experts weighed by scattered routing differ from sparse routing")

    # Rotary by halves equals the usual x*cos + rotate_half(x)*sin with
    # cos = cat(freqs, freqs).cos().
    small = LlamaConfig(batch=2, sequence=5, width=16, heads=2, kv_heads=2)
    cos, sin = (table.double() for table in rope_tables(small, torch.device("cpu")))
    x = randn(2, 2, 5, 8)
    t = Trace()
    t.point("x", x, "")
    t.point("cos", cos, "")
    t.point("sin", sin, "")
    ours = rotary(t, "x", x, cos, sin)
    rotate_half = torch.cat([-x[..., 4:], x[..., :4]], dim=-1)
    usual = x * torch.cat([cos, cos], dim=-1) + rotate_half * torch.cat([sin, sin], dim=-1)
    if not torch.allclose(ours, usual):
        raise RecipeError("rotary by halves differs from x*cos + rotate_half(x)*sin")

    # LlamaRMSNorm as the recipe writes it (a unit-scale norm in float32,
    # cast back, then the weight) equals the reference's own code bit for
    # bit, on bfloat16 activations and weights.
    x = torch.randn(2, 3, 16, generator=generator).to(torch.bfloat16)
    weight = torch.randn(16, generator=generator).to(torch.bfloat16)
    t = Trace()
    t.point("x", x, "")
    t.point("weight", weight, "")
    unit = t.full("unit", [16], 1.0, dtype=torch.float32, device=torch.device("cpu"))
    ours = llama_rms_norm(t, "norm", x, unit, weight, epsilon=1e-5)
    wide = x.to(torch.float32)
    variance = wide.pow(2).mean(-1, keepdim=True)
    reference = weight * (wide * torch.rsqrt(variance + 1e-5)).to(x.dtype)
    if ours.dtype != torch.bfloat16 or not torch.equal(ours, reference):
        raise RecipeError("the RMS norm in float32 differs from LlamaRMSNorm")

    # Grouped heads by broadcasting equal attention with each key and value
    # head repeated `group` times (query head h reads key head h // group).
    small = LlamaConfig(batch=2, sequence=4, width=30, heads=6, kv_heads=2)
    b, kv, group, s, hd = 2, 2, 3, 4, 5
    q, k, v = randn(b, kv * group, s, hd), randn(b, kv, s, hd), randn(b, kv, s, hd)
    t = Trace()
    for name, value in (("q", q), ("k", k), ("v", v)):
        t.point(name, value, "")
    ours = grouped_attention(t, small, q, k, v)
    k_rep, v_rep = (m.repeat_interleave(group, dim=1) for m in (k, v))
    scores = q @ k_rep.transpose(-1, -2) / math.sqrt(hd)
    scores = scores.masked_fill(~torch.ones(s, s, dtype=torch.bool).tril(), float("-inf"))
    if not torch.allclose(ours, torch.softmax(scores, -1) @ v_rep):
        raise RecipeError("grouped heads by broadcasting differ from repeated key and value heads")

    # Patches by view and permute, projected by a GEMM with the weight viewed
    # as a matrix, equal the strided convolution.
    small = VitConfig(batch=2, image=8, channels=3, patch=4, width=5)
    pixels, weight, bias = randn(2, 3, 8, 8), randn(5, 3, 4, 4), randn(5)
    t = Trace()
    for name, value in (("pixels", pixels), ("weight", weight), ("bias", bias)):
        t.point(name, value, "")
    ours = patch_embeddings(t, small, pixels, weight, bias)
    conv = F.conv2d(pixels, weight, bias, stride=small.patch).flatten(2).transpose(1, 2)
    if not torch.allclose(ours, conv):
        raise RecipeError("patches by view and permute differ from the strided convolution")

    # Global average pooling as a mean over the two spatial axes equals
    # adaptive average pooling to 1 x 1, flattened.
    features = randn(2, 6, 7, 7)
    t = Trace()
    t.point("features", features, "")
    ours = t.reduce_mean("pooled", features, axes=[2, 3])
    if not torch.allclose(ours, F.adaptive_avg_pool2d(features, 1).flatten(1)):
        raise RecipeError("the mean over the spatial axes differs from adaptive average pooling")


# --------------------------------------------------------------------------
# Output files.


def golden_text(model: Model, trace: Trace) -> str:
    count = f"# parameters: {parameter_count(model, trace)}"
    lines = [model.header(), count] + [f"{name} {shape}" for name, shape in trace.points()]
    return "\n".join(lines) + "\n"


def recipe_table(trace: Trace) -> str:
    lines = ["| point | call | shape |", "|---|---|---|"]
    for row in trace.rows:
        name = f"`{row.name}`" if row.name else ""
        call = f"`{row.call}`" if row.code else row.call
        lines.append(f"| {name} | {call} | {row.shape} |")
    return "\n".join(lines)


def points_text(current: str, tables: dict[str, str]) -> str:
    """`current` with each block between <!-- recipe KEY --> and
    <!-- end recipe KEY --> replaced by that model's table."""
    for key, table in tables.items():
        pattern = re.compile(
            rf"(<!-- recipe {re.escape(key)} -->\n).*?(<!-- end recipe {re.escape(key)} -->)", re.S
        )
        current, found = pattern.subn(lambda m: m.group(1) + table + "\n" + m.group(2), current)
        if found != 1:
            raise RecipeError(f"{POINTS_FILE.name} needs one pair of recipe markers for {key}")
    return current


def render() -> dict[str, str]:
    """Every generated file, relative to the models directory, with its text."""
    files = {}
    tables = {}
    for model in MODELS:
        trace = model.build(model.config)
        files[f"golden/{model.key}.shapes"] = golden_text(model, trace)
        tables[model.key] = recipe_table(trace)
    files[POINTS_FILE.name] = points_text(POINTS_FILE.read_text(encoding="utf-8"), tables)
    return files


def write(files: dict[str, str], root: pathlib.Path) -> None:
    for relative, text in files.items():
        path = root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8", newline="\n")


def check(files: dict[str, str]) -> int:
    differences = 0
    with tempfile.TemporaryDirectory() as scratch:
        write(files, pathlib.Path(scratch))
        for relative in files:
            fresh = (pathlib.Path(scratch) / relative).read_text(encoding="utf-8").splitlines(True)
            committed_path = MODELS_DIR / relative
            committed = (
                committed_path.read_text(encoding="utf-8").splitlines(True)
                if committed_path.exists()
                else []
            )
            if fresh != committed:
                differences += 1
                sys.stdout.writelines(
                    difflib.unified_diff(
                        committed, fresh, f"committed/{relative}", f"regenerated/{relative}"
                    )
                )
    for stray in sorted(GOLDEN_DIR.glob("*.shapes")):
        if f"golden/{stray.name}" not in files:
            differences += 1
            print(f"golden/{stray.name} belongs to no model of the zoo")
    if differences:
        print(f"{differences} file(s) differ; regenerate them with {pathlib.Path(__file__).name}")
        return 1
    print(f"{len(files)} files match their regenerated form")
    return 0


def main(argv: Sequence[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument(
        "--check",
        action="store_true",
        help="regenerate into a temporary directory and compare with the committed files",
    )
    args = parser.parse_args(argv)
    try:
        check_rewrites()
        files = render()
    except RecipeError as error:
        print(f"torch_shapes: {error}", file=sys.stderr)
        return 2
    if args.check:
        return check(files)
    write(files, MODELS_DIR)
    for relative in files:
        print(f"wrote models/{relative}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
