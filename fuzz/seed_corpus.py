#!/usr/bin/env python3
"""Writes the fuzzer's seed corpus, fuzz/corpus/, in the byte layout that
call_decoder.hpp describes: one small, readable scenario per file, so that
fuzzing starts from the accepting and the refusing paths of every call and
from every action of actions.hpp."""

import pathlib

HOST, PARAMETER, VALUE_SHAPE, VIEW, GEMM_OPT, ATTENTION_OPT, GELU, ADD, GEMM, ATTENTION = range(10)
# The actions of actions.hpp, selected by step bytes from 128 on.
(LISTING, DOT, COPY, COPY_ASSIGNMENT, MOVE, EQUALITY, RESERVE, LIST_FRONT_DOOR, HOLD_SHAPE,
 FAILED_ALLOCATION, PIPELINE_STEPS) = range(128, 139)
# The kinds PIPELINE_STEPS chooses from, in its order.
(STEP_VIEW, STEP_GEMM_OPT, STEP_GEMM, STEP_ATTENTION_OPT, STEP_ATTENTION, STEP_GELU,
 STEP_ADD) = range(7)
HOSTILE_NAMES = 22  # model::hostile_names().size()
LIMIT_EXTENT = 0x80 + 15  # hostile extent 15: 4294967295


def name(text):
    data = text.encode()
    return [len(data), *data]


def hostile_name(index):
    return [next(c for c in range(128, 256) if c % HOSTILE_NAMES == index)]


def extents(*dims):
    return [len(dims), *dims]


def mixed_extents(rank, *pattern):
    """A rank of 16 or more, its extents the pattern repeated."""
    return [253, rank - 16, len(pattern) - 1, *pattern]


def u32(value):
    return list(value.to_bytes(4, "little"))


def input_call(kind, label, *dims):
    return [kind, *label, *extents(*dims)]


SEEDS = {
    "gemm-transposes-and-batches": [
        0,
        *input_call(HOST, name("x"), 2, 3, 4),
        *input_call(PARAMETER, name("w"), 4, 5),
        GEMM_OPT, 1, 0, 0,  # x @ w: [2, 3, 5]
        *input_call(HOST, name("a"), 4, 3),
        *input_call(PARAMETER, name("b"), 5, 4),
        GEMM_OPT, 1, 0, 3,  # a^T @ b^T: [3, 5]
        GEMM, 1, 0,  # inner 3 against 5: refused
        GEMM, 0, 0,  # b @ b, 4 against 5: refused
    ],
    "attention-scales": [
        0,
        *input_call(HOST, name("q"), 2, 8, 16),
        *input_call(HOST, name("k"), 2, 10, 16),
        *input_call(HOST, name("v"), 1, 10, 4),
        ATTENTION_OPT, 2, 1, 0, 0, 8,  # scale 0.125: [2, 8, 4]
        ATTENTION, 3, 2, 1,
        ATTENTION_OPT, 3, 2, 1, 1, 13,  # quiet NaN: refused
        ATTENTION_OPT, 3, 2, 1, 0, 1,  # -0: refused
        ATTENTION_OPT, 3, 2, 1, 0, 2,  # smallest subnormal: accepted
        ATTENTION_OPT, 5, 4, 3, 0, 255, *u32(0x7F800000),  # +infinity: refused
    ],
    "views-and-counts": [
        0,
        *input_call(HOST, name("x"), 6, 4),
        VIEW, 0, *extents(2, 3, 4),
        VIEW, 1, *extents(5),
        *input_call(HOST, name("z"), 0, 3),
        VIEW, 0, *extents(0),
        *input_call(HOST, name("huge"), LIMIT_EXTENT, LIMIT_EXTENT, 2),
        VIEW, 0, *extents(1),  # element count past 64 bits
    ],
    "add-gelu-broadcast": [
        0,
        *input_call(HOST, name("a"), 2, 1, 4),
        *input_call(PARAMETER, name("b"), 3, 1),
        ADD, 1, 0,
        GELU, 0,
        *input_call(HOST, name("c"), 0),
        ADD, 0, 2,  # [0] against [2, 3, 4]: refused
        ADD, 0, 3,
    ],
    "hostile-names": [
        0,
        *[byte for index in range(HOSTILE_NAMES)
          for byte in input_call(HOST if index % 2 else PARAMETER, hostile_name(index), 1)],
        *input_call(HOST, name(""), 1),
        *input_call(HOST, name(" "), 1),
    ],
    "value-counter-at-limit": [
        5, 2,  # next value 4294967293
        *input_call(HOST, name("a"), 2, 2),
        *input_call(PARAMETER, name("b"), 2, 2),
        GEMM, 1, 0,  # the last id, 4294967294
        *input_call(HOST, name("c"), 2, 2),  # overflow
        GELU, 0,  # overflow
        VIEW, 0, *extents(3),  # still refused
    ],
    "operation-counter-at-limit": [
        7, 3, 1,  # next value 4294967292, next operation 4294967294
        *input_call(HOST, name("a"), 3),
        GELU, 0,
        GELU, 0,  # overflow
        ADD, 242, 0,  # unknown 4294967295
        *input_call(HOST, name(""), 3),
    ],
    "rank-ten-thousand": [
        0,
        HOST, *name("r"), 254, 1,
        GELU, 0,
        ADD, 0, 1,
        VIEW, 0, *extents(),
        GEMM, 0, 0,
        PARAMETER, *name("s"), 255, *u32(9999)[:2],
    ],
    "unknown-ids": [
        0,
        *input_call(HOST, name("x"), 2, 2),
        GEMM, 240, 0,
        GEMM, 0, 241,
        ATTENTION, 0, 243, 242,
        VALUE_SHAPE, 244, *u32(123456),
        VALUE_SHAPE, 0,
        GEMM, 0, 1,  # one step past the oldest value
    ],
    "renderings-of-hostile-names": [
        0,
        *[byte for index in range(HOSTILE_NAMES)
          for byte in input_call(PARAMETER if index % 2 else HOST, hostile_name(index), 2, 1)],
        ADD, 0, 1,
        GELU, 0,
        GEMM_OPT, 0, 0, 2,
        LISTING,
        DOT,
    ],
    "copies-moves-and-assignment": [
        0,
        *input_call(HOST, name("x"), 2, 3),
        *input_call(PARAMETER, name("a parameter name longer than inline"), 1, 2, 1, 2, 1, 2, 1, 3),
        HOLD_SHAPE, 0,
        GELU, 0,
        COPY,
        HOLD_SHAPE, 1,
        MOVE,
        GELU, 0,
        COPY_ASSIGNMENT, 3,
        EQUALITY, GELU, 0,  # accepted on the copy: the graphs differ
        EQUALITY, VIEW, 0, *extents(7),  # refused: still equal
        LISTING,
    ],
    "reserve-sizes": [
        0,
        *input_call(HOST, name("x"), 4),
        RESERVE, 4 * 5, 4 * 3,  # small totals
        RESERVE, 1, *u32(1000), 0,  # a u32, and nothing
        RESERVE, 2 + 4 * 33, *u32(1), 0,  # 2^33 values: refused
        RESERVE, 3, 3,  # the largest size_t: refused
        GELU, 0,
    ],
    "initializer-list-front-doors": [
        0,
        LIST_FRONT_DOOR, 0, *name("h"), *extents(1, 2, 3, 4, 5, 6, 7, 8),
        LIST_FRONT_DOOR, 1, *name("p"), *extents(),
        LIST_FRONT_DOOR, 2, 1, *extents(8, 5, 9),
        LIST_FRONT_DOOR, 2, 0, *extents(1),  # refused: the count differs
        LIST_FRONT_DOOR, 0, *name(""), *extents(2),  # refused: empty name
    ],
    "failed-allocations": [
        0,
        *input_call(HOST, name("x"), 2, 3),
        # host_input of rank 8 with a long name, failing at each of its first
        # allocations: the name, the shape, the record's copy of the shape.
        *[byte for n in range(4)
          for byte in [FAILED_ALLOCATION, n, 0, HOST, *name("a long host input name"),
                       *extents(1, 2, 1, 2, 1, 2, 1, 2)]],
        FAILED_ALLOCATION, 0, 0, VIEW, 0, *extents(4, 1, 1, 1, 1, 1, 1, 1, 1, 1),
        FAILED_ALLOCATION, 1, 0, ADD, 0, 1,
        FAILED_ALLOCATION, 0, 0, VIEW, 0, *extents(5),  # a refusal's message
        FAILED_ALLOCATION, 2, 1,  # to_string
        FAILED_ALLOCATION, 3, 2,  # to_dot
        FAILED_ALLOCATION, 1, 3,  # copy construction
        FAILED_ALLOCATION, 2, 4,  # copy assignment
        FAILED_ALLOCATION, 0, 5, 200, 200,  # reserve
        LISTING,
    ],
    "high-rank-mixed-extents": [
        0,
        HOST, *name("a"), *mixed_extents(20, 1, 3, 1, 2),
        PARAMETER, *name("b"), *mixed_extents(20, 4, 1, 1, 2),
        ADD, 1, 0,  # broadcast over rank 20
        ADD, 0, 1,
        *input_call(HOST, name("m"), 2, 5),
        GEMM, 2, 0,  # [.., 2] @ [2, 5]
        GELU, 3,
        VIEW, 4, *mixed_extents(16, 1),
        HOST, *name("q"), *mixed_extents(18, 1, 2, 1, 8, 4),
        LISTING,
        DOT,
    ],
    "pipeline-steps": [
        0,
        *input_call(HOST, name("x"), 2, 3, 4),
        *input_call(PARAMETER, name("w"), 4, 5),
        PIPELINE_STEPS, STEP_GEMM_OPT, 1, 0, 0,
        PIPELINE_STEPS, STEP_VIEW, 0, *extents(30),
        PIPELINE_STEPS, STEP_VIEW, 0, *extents(7),  # refused
        PIPELINE_STEPS, STEP_GELU, 0,
        PIPELINE_STEPS, STEP_ADD, 0, 1,
        PIPELINE_STEPS, STEP_GEMM, 0, 240,  # unknown
        PIPELINE_STEPS, STEP_ATTENTION, 0, 0, 0,
    ],
    "held-shape-across-appends": [
        0,
        *input_call(HOST, name("x"), 3, 1, 4, 1, 5, 9, 2, 6),
        HOLD_SHAPE, 0,
        *[byte for _ in range(40) for byte in (GELU, 0)],
        *input_call(PARAMETER, name("late"), 2),
        MOVE,
        GELU, 0,
    ],
}


def main():
    corpus = pathlib.Path(__file__).resolve().parent / "corpus"
    corpus.mkdir(exist_ok=True)
    for label, data in SEEDS.items():
        (corpus / label).write_bytes(bytes(data))


if __name__ == "__main__":
    main()
