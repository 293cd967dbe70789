#!/usr/bin/env python3
"""Writes the fuzzer's seed corpus, fuzz/corpus/, in the byte layout that
call_decoder.hpp describes: one small, readable scenario per file, so that
fuzzing starts from the accepting and the refusing paths of every call and
from every action of actions.hpp."""

import pathlib
import re
import struct


def call_numbers():
    """The builder calls and their numbers, the keys of the seeds' call
    bytes, as tests/model/builder_call.hpp lists them (CallKind): each by
    its name in upper snake case, GemmWithOptions as GEMM_WITH_OPTIONS."""
    header = pathlib.Path(__file__).resolve().parent.parent / "tests" / "model" / "builder_call.hpp"
    listed = re.search(r"enum class CallKind : std::uint8_t \{(.*?)\};", header.read_text(), re.S)
    calls = {}
    for kind, number in re.findall(r"^\s*(\w+) = (\d+),", listed.group(1), re.M):
        calls[re.sub(r"(?<!^)(?=[A-Z])", "_", kind).upper()] = int(number)
    return calls


# HOST_INPUT, PARAMETER, ..., VIEW, GEMM_WITH_OPTIONS, ..., RESIZE.
globals().update(call_numbers())

(PAD_CONSTANT, PAD_REFLECT, PAD_EDGE) = range(3)
# cumulative's flags.
EXCLUSIVE, REVERSE = 1, 2
(ARG_MAX, ARG_MIN) = range(2)
# A body's calls: 0 for a nested repeat, else 1 + the kind less VIEW.
BODY_REPEAT = 0
# The actions of actions.hpp, selected by step bytes from 128 on. DOT is
# followed by a byte of options (dot_options in actions.cpp).
(LISTING, DOT, COPY, COPY_ASSIGNMENT, MOVE, EQUALITY, RESERVE, LIST_FRONT_DOOR, HOLD_SHAPE,
 FAILED_ALLOCATION, PIPELINE_STEPS) = range(128, 139)
# PIPELINE_STEPS chooses among the kinds from VIEW on: its byte is the kind less VIEW.
HOSTILE_NAMES = 22  # model::hostile_names().size()
HOSTILE_FLOATS = 22  # model::hostile_scale_bits().size()
LIMIT_EXTENT = 0x80 + 15  # hostile extent 15: 4294967295
(SUBTRACT, MULTIPLY, DIVIDE, MAXIMUM, MINIMUM, POWER) = range(6)
(RELU, SILU, SIGMOID, TANH, EXP, LOG, SQRT, RSQRT, NEGATE, ERF, NOT, ABS, RECIPROCAL, SIN, COS,
 FLOOR, CEIL, ROUND, SIGN, SOFTPLUS, GELU_TANH, HARD_SIGMOID, HARD_SWISH, LEAKY_RELU,
 ELU) = range(25)
# unary_with_options' flags: bit 0 alpha 0, bit 1 the alpha negated.
NO_ALPHA, NEGATED_ALPHA = 1, 2
# Element types by their number.
(F64, F32, F16, BF16, F8E4M3FN, F8E5M2, I64, I32, I16, I8, U64, U32, U16, U8, BOOL) = range(15)
UNKNOWN_TYPE = 250
# Bits 2-3 of gemm_with_options' byte: its result type.
RESULT_F32, RESULT_I32, RESULT_TYPE = 4, 8, 12
(SUM, MEAN, MAX, MIN, PROD, L1, L2, LOG_SUM_EXP, SUM_SQUARE) = range(9)
(EQUAL, NOT_EQUAL, LESS, LESS_EQUAL, GREATER, GREATER_EQUAL) = range(6)
(AND, OR, XOR) = range(3)
HOSTILE_NUMBERS = 60  # model::hostile_numbers().size()
# An op byte from 240 on names a value outside its enumeration.
UNKNOWN_OP = 250
# reduce's flags byte: bit 2 keep_dims.
KEEP_DIMS = 4
# Axis codes beyond the plain ones below 240.
AXIS_U32_MAX, AXIS_U32_MAX_LESS_ONE, AXIS_2_31, AXIS_65536 = range(240, 244)
# The hostile floats by their index in model::hostile_scale_bits().
(PLUS_ZERO, MINUS_ZERO, SMALLEST_SUBNORMAL, LARGEST_SUBNORMAL, NEGATIVE_SUBNORMAL, SMALLEST_NORMAL,
 ONE, MINUS_ONE, ONE_EIGHTH, LARGEST_FINITE, MOST_NEGATIVE, PLUS_INFINITY, MINUS_INFINITY,
 QUIET_NAN, NEGATIVE_QUIET_NAN, SIGNALLING_NAN) = range(16)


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


def input_call(kind, label, *dims, type=F32):
    return [kind, *label, *extents(*dims), type]


def number(value):
    """A constant's value: an int (from the byte below 128 when it is
    -64 to 63, else eight bytes), or a float (eight bytes of its bits)."""
    if isinstance(value, float):
        return [240, *struct.pack("<d", value)]
    if -64 <= value < 64:
        return [value + 64]
    return [224, *(value & (2**64 - 1)).to_bytes(8, "little")]


def hostile_number(index):
    return [next(c for c in range(128, 224) if c % HOSTILE_NUMBERS == index)]


def u16(value):
    return list(value.to_bytes(2, "little"))


def axes(*listed):
    """At most 15 axes, each below 240 or one of the AXIS_ codes."""
    return [len(listed), *listed]


def permutation(pattern="identity", u16_rank=None, turn=(), replace=None, append=None):
    """A permutation of the input's rank (or of u16_rank): the identity,
    reversed, rotated (turn = (by,)) or swapped (turn = (i, j)); then
    replace = (index, axis) puts an axis at one index and append adds one."""
    code = 224 + ["identity", "reversed", "rotated", "swapped"].index(pattern) * 2
    code += 1 if u16_rank is not None else 0
    code += 8 if replace is not None else 0
    code += 16 if append is not None else 0
    data = [code, *(u16(u16_rank) if u16_rank is not None else []), *turn]
    data += list(replace) if replace is not None else []
    data += [append] if append is not None else []
    return data


def epsilon(index=None):
    """The hostile float number index, or else the default, 1e-5."""
    if index is None:
        return [0]
    return [next(c for c in range(64, 224) if c % HOSTILE_FLOATS == index)]


def epsilon_bits(bits):
    return [255, *u32(bits)]


def hostile_extent(index):
    return next(c for c in range(128, 224) if c % 16 == index)


def about(offset):
    """A slice bound of offset (-12 to 11) from the value it is read about."""
    return 236 + offset


def value_id(number):
    """An operand by its id rather than by its distance from the newest value."""
    return [244, *u32(number)]


def values(*operands):
    """Each operand one byte, or a list of bytes (value_id)."""
    data = [byte for operand in operands
            for byte in (operand if isinstance(operand, list) else [operand])]
    return [len(operands), *data] if len(operands) < 9 else [240, len(operands), *data]


def repeated_values(count, operand):
    return [241, *u16(count), operand]


NEXT_SEQUENCE, SEQUENCE_U32_MAX = 240, 241
# Yields: the arguments that stand for the carried values, or the body's
# newest values; plus DROP_LAST or APPEND_ONE (then its operand).
AS_CARRIED, NEWEST, DROP_LAST, APPEND_ONE = 224, 225, 2, 4


def body_call(kind, *arguments):
    """One call of a body: an operation kind, then its operands and options."""
    return [kind - VIEW + 1, *arguments]


def repeat_arguments(count, carried, invariant=(), iterated=(), stop=False, body=(),
                     yields=(AS_CARRIED,)):
    """A repeat's arguments after its kind byte. Sequences in `iterated`
    count back from the newest; operands in the body and in explicit yields
    count back from the body's newest value (the last argument, at first)."""
    data = [count] if count < 6 else [255, *u32(count)]
    data += values(*carried) + values(*invariant)
    data += [len(iterated), *iterated, 1 if stop else 0]
    data += [len(body), *[byte for call in body for byte in call]]
    return data + list(yields)


def repeat(*arguments, **options):
    return [REPEAT, *repeat_arguments(*arguments, **options)]


def nested_repeat(*arguments, **options):
    return [BODY_REPEAT, *repeat_arguments(*arguments, **options)]


def target(leading=(), replace=None):
    """The input's shape with the leading extents in front, then one axis
    (index, extent) set."""
    code = 224 + len(leading) + (8 if replace is not None else 0)
    return [code, *leading, *(list(replace) if replace is not None else [])]


SEEDS = {
    "element-types": [
        0,
        *input_call(HOST_INPUT, name("x"), 4, 8, type=BF16),
        *input_call(PARAMETER, name("w"), 8, 2, type=BF16),
        GEMM_WITH_OPTIONS, 0, 1, RESULT_F32,  # bf16 @ bf16 into f32: [4, 2]
        GEMM_WITH_OPTIONS, 1, 2, RESULT_I32,  # refused: i32 is no accumulator for bf16
        GEMM_WITH_OPTIONS, 1, 2, RESULT_TYPE, UNKNOWN_TYPE,  # refused
        *input_call(HOST_INPUT, name("i"), 4, 8, type=I8),
        GEMM_WITH_OPTIONS, 0, 1, RESULT_I32,  # refused: i8 against bf16
        ADD, 0, 3,  # refused: i8 + bf16
        GELU, 0,  # refused: i8
        UNARY, 1, NEGATE,
        *input_call(HOST_INPUT, name("m"), 4, 8, type=BOOL),
        UNARY, 0, NOT,
        UNARY, 0, RELU,  # refused: bool
        REDUCE, 1, 0, MEAN, *axes(0),  # refused: i8
        SEQUENCE, *name("s"), *values(2, 1),  # refused: bool after i8
        *repeat(1, [5], body=[body_call(GEMM_WITH_OPTIONS, 0, 0, RESULT_F32)], yields=[NEWEST]),  # refused
        *input_call(HOST_INPUT, name("u"), 2, type=UNKNOWN_TYPE),  # refused
        LISTING,
    ],
    "gemm-transposes-and-batches": [
        0,
        *input_call(HOST_INPUT, name("x"), 2, 3, 4),
        *input_call(PARAMETER, name("w"), 4, 5),
        GEMM_WITH_OPTIONS, 1, 0, 0,  # x @ w: [2, 3, 5]
        *input_call(HOST_INPUT, name("a"), 4, 3),
        *input_call(PARAMETER, name("b"), 5, 4),
        GEMM_WITH_OPTIONS, 1, 0, 3,  # a^T @ b^T: [3, 5]
        GEMM, 1, 0,  # inner 3 against 5: refused
        GEMM, 0, 0,  # b @ b, 4 against 5: refused
    ],
    "attention-scales": [
        0,
        *input_call(HOST_INPUT, name("q"), 2, 8, 16),
        *input_call(HOST_INPUT, name("k"), 2, 10, 16),
        *input_call(HOST_INPUT, name("v"), 1, 10, 4),
        FLASH_ATTENTION_WITH_OPTIONS, 2, 1, 0, 0, 8,  # scale 0.125: [2, 8, 4]
        FLASH_ATTENTION, 3, 2, 1,
        FLASH_ATTENTION_WITH_OPTIONS, 3, 2, 1, 1, 13,  # quiet NaN: refused
        FLASH_ATTENTION_WITH_OPTIONS, 3, 2, 1, 0, 1,  # -0: refused
        FLASH_ATTENTION_WITH_OPTIONS, 3, 2, 1, 0, 2,  # smallest subnormal: accepted
        FLASH_ATTENTION_WITH_OPTIONS, 5, 4, 3, 0, 255, *u32(0x7F800000),  # +infinity: refused
    ],
    # flash_attention_with_options with a bias, a mask, a window or grouped
    # heads: values (query, key, value, bias, mask), the causal and scale
    # byte, then grouped 1 | bias 2 | mask 4 | window 8, then the window.
    "attention-bias-mask-window": [
        0,
        *input_call(HOST_INPUT, name("q"), 1, 4, 8, 16),
        *input_call(HOST_INPUT, name("kv"), 1, 2, 10, 16),
        *input_call(HOST_INPUT, name("bias"), 8, 10),
        *input_call(HOST_INPUT, name("mask"), 1, 1, 8, 10, type=BOOL),
        FLASH_ATTENTION_EXTENDED, *values(3, 2, 2, 1, 0), 3, 15, 4,  # grouped, window 4: [1, 4, 8, 16]
        FLASH_ATTENTION_EXTENDED, *values(4, 3, 3, 2, 1), 3, 15, 0,  # window 0: refused
        FLASH_ATTENTION_EXTENDED, *values(4, 3, 3, 1), 3, 4,  # a bias as the mask: refused, not bool
        FLASH_ATTENTION_EXTENDED, *values(4, 2, 2, 3), 3, 3,  # [1, 4, 8, 16] as a bias: refused
        *input_call(HOST_INPUT, name("q3"), 1, 3, 8, 16),
        FLASH_ATTENTION_EXTENDED, *values(0, 4, 4), 3, 1,  # 3 query heads over 2: refused
    ],
    "views-and-counts": [
        0,
        *input_call(HOST_INPUT, name("x"), 6, 4),
        VIEW, 0, *extents(2, 3, 4),
        VIEW, 1, *extents(5),
        *input_call(HOST_INPUT, name("z"), 0, 3),
        VIEW, 0, *extents(0),
        *input_call(HOST_INPUT, name("huge"), LIMIT_EXTENT, LIMIT_EXTENT, 2),
        VIEW, 0, *extents(1),  # element count past 64 bits
    ],
    "add-gelu-broadcast": [
        0,
        *input_call(HOST_INPUT, name("a"), 2, 1, 4),
        *input_call(PARAMETER, name("b"), 3, 1),
        ADD, 1, 0,
        GELU, 0,
        *input_call(HOST_INPUT, name("c"), 0),
        ADD, 0, 2,  # [0] against [2, 3, 4]: refused
        ADD, 0, 3,
    ],
    "hostile-names": [
        0,
        *[byte for index in range(HOSTILE_NAMES)
          for byte in input_call(HOST_INPUT if index % 2 else PARAMETER, hostile_name(index), 1)],
        *input_call(HOST_INPUT, name(""), 1),
        *input_call(HOST_INPUT, name(" "), 1),
    ],
    "value-counter-at-limit": [
        5, 2,  # next value 4294967293
        *input_call(HOST_INPUT, name("a"), 2, 2),
        *input_call(PARAMETER, name("b"), 2, 2),
        GEMM, 1, 0,  # the last id, 4294967294
        *input_call(HOST_INPUT, name("c"), 2, 2),  # overflow
        GELU, 0,  # overflow
        VIEW, 0, *extents(3),  # still refused
    ],
    "operation-counter-at-limit": [
        7, 3, 1,  # next value 4294967292, next operation 4294967294
        *input_call(HOST_INPUT, name("a"), 3),
        GELU, 0,
        GELU, 0,  # overflow
        ADD, 242, 0,  # unknown 4294967295
        *input_call(HOST_INPUT, name(""), 3),
    ],
    "rank-ten-thousand": [
        0,
        HOST_INPUT, *name("r"), 254, 1, F32,
        GELU, 0,
        ADD, 0, 1,
        VIEW, 0, *extents(),
        GEMM, 0, 0,
        PARAMETER, *name("s"), 255, *u32(9999)[:2], F32,
    ],
    "unknown-ids": [
        0,
        *input_call(HOST_INPUT, name("x"), 2, 2),
        GEMM, 240, 0,
        GEMM, 0, 241,
        FLASH_ATTENTION, 0, 243, 242,
        VALUE_SHAPE, 244, *u32(123456),
        VALUE_SHAPE, 0,
        GEMM, 0, 1,  # one step past the oldest value
    ],
    "renderings-of-hostile-names": [
        0,
        *[byte for index in range(HOSTILE_NAMES)
          for byte in input_call(PARAMETER if index % 2 else HOST_INPUT, hostile_name(index), 2, 1)],
        ADD, 0, 1,
        GELU, 0,
        GEMM_WITH_OPTIONS, 0, 0, 2,
        LISTING,
        DOT, 0,  # the default options
    ],
    "copies-moves-and-assignment": [
        0,
        *input_call(HOST_INPUT, name("x"), 2, 3),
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
        *input_call(HOST_INPUT, name("x"), 4),
        RESERVE, 4 * 5, 4 * 3,  # small totals
        RESERVE, 1, *u32(1000), 0,  # a u32, and nothing
        RESERVE, 2 + 4 * 33, *u32(1), 0,  # 2^33 values: refused
        RESERVE, 3, 3,  # the largest size_t: refused
        GELU, 0,
    ],
    "initializer-list-front-doors": [
        0,
        LIST_FRONT_DOOR, 0, *name("h"), *extents(1, 2, 3, 4, 5, 6, 7, 8), F32,
        LIST_FRONT_DOOR, 1, *name("p"), *extents(), I64,
        LIST_FRONT_DOOR, 2, 1, *extents(8, 5, 9),
        LIST_FRONT_DOOR, 2, 0, *extents(1),  # refused: the count differs
        LIST_FRONT_DOOR, 0, *name(""), *extents(2), F32,  # refused: empty name
        LIST_FRONT_DOOR, 1, *name("u"), *extents(2), UNKNOWN_TYPE,  # refused: unknown type
    ],
    "failed-allocations": [
        0,
        *input_call(HOST_INPUT, name("x"), 2, 3),
        # host_input of rank 8 with a long name, failing at each of its first
        # allocations: the name, the shape, the record's copy of the shape.
        *[byte for n in range(4)
          for byte in [FAILED_ALLOCATION, n, 0, HOST_INPUT, *name("a long host input name"),
                       *extents(1, 2, 1, 2, 1, 2, 1, 2), F32]],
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
        HOST_INPUT, *name("a"), *mixed_extents(20, 1, 3, 1, 2), F32,
        PARAMETER, *name("b"), *mixed_extents(20, 4, 1, 1, 2), F32,
        ADD, 1, 0,  # broadcast over rank 20
        ADD, 0, 1,
        *input_call(HOST_INPUT, name("m"), 2, 5),
        GEMM, 2, 0,  # [.., 2] @ [2, 5]
        GELU, 3,
        VIEW, 4, *mixed_extents(16, 1),
        HOST_INPUT, *name("q"), *mixed_extents(18, 1, 2, 1, 8, 4), BF16,
        LISTING,
        DOT, 0x41,  # parameters and host inputs folded into their only reader
    ],
    "pipeline-steps": [
        0,
        *input_call(HOST_INPUT, name("x"), 2, 3, 4),
        *input_call(PARAMETER, name("w"), 4, 5),
        PIPELINE_STEPS, GEMM_WITH_OPTIONS - VIEW, 1, 0, 0,
        PIPELINE_STEPS, VIEW - VIEW, 0, *extents(30),
        PIPELINE_STEPS, VIEW - VIEW, 0, *extents(7),  # refused
        PIPELINE_STEPS, GELU - VIEW, 0,
        PIPELINE_STEPS, ADD - VIEW, 0, 1,
        PIPELINE_STEPS, GEMM - VIEW, 0, 240,  # unknown
        PIPELINE_STEPS, FLASH_ATTENTION - VIEW, 0, 0, 0,
    ],
    "pipeline-steps-of-the-new-kinds": [
        0,
        *input_call(HOST_INPUT, name("x"), 2, 3, 4),
        *input_call(PARAMETER, name("g"), 4),
        # The steps work on copies: x stays 1 back, g 0.
        PIPELINE_STEPS, PERMUTE - VIEW, 1, *permutation("reversed"),
        PIPELINE_STEPS, PERMUTE_LIST - VIEW, 1, *axes(0, 0, 1),  # refused
        PIPELINE_STEPS, BINARY - VIEW, 1, 0, POWER,
        PIPELINE_STEPS, DIV - VIEW, 0, 1,
        PIPELINE_STEPS, UNARY - VIEW, 1, RSQRT,
        PIPELINE_STEPS, SOFTMAX - VIEW, 1, 2,
        PIPELINE_STEPS, LAYER_NORM - VIEW, 1, 0, 0, 2, *epsilon(ONE),
        PIPELINE_STEPS, RMS_NORM - VIEW, 1, 0, 2, *epsilon(QUIET_NAN),  # refused
        PIPELINE_STEPS, REDUCE - VIEW, 1, KEEP_DIMS, MEAN, *axes(1, 2),
        PIPELINE_STEPS, SLICE - VIEW, 1, 2, 1, about(0), 2,
        PIPELINE_STEPS, CONCAT - VIEW, *values(1, 1, 1), 2,
        PIPELINE_STEPS, CONCAT_LIST - VIEW, *values(), 0,  # refused
        PIPELINE_STEPS, GATHER - VIEW, 1, 1, 1,
        PIPELINE_STEPS, EXPAND - VIEW, 0, *target(leading=(5,)),
        PIPELINE_STEPS, EXPAND_LIST - VIEW, 1, *target(replace=(0, 7)),  # refused
    ],
    "permute-axes": [
        0,
        *input_call(HOST_INPUT, name("x"), 2, 3, 4, 5),
        PERMUTE, 0, *axes(0, 2, 1, 3),
        PERMUTE_LIST, 1, *permutation("reversed"),
        PERMUTE, 2, *axes(0, 0, 1, 2),  # an axis twice
        PERMUTE_LIST, 2, *axes(0, 1, 2),  # one axis short
        PERMUTE, 2, *axes(0, 1, 2, 4),  # out of range
        PERMUTE, 2, *axes(0, 1, 2, AXIS_U32_MAX),
        PERMUTE_LIST, 2, *permutation("rotated", turn=(1,)),
        PERMUTE, 3, *permutation("swapped", turn=(0, 3)),
        PERMUTE, 4, *permutation(replace=(1, 0)),  # an axis twice
        PERMUTE, 4, *permutation(append=4),  # one axis too many
        PERMUTE, 4, *permutation(replace=(2, AXIS_2_31)),
        PERMUTE_LIST, 4, *axes(),
        *input_call(HOST_INPUT, name("s")),
        PERMUTE_LIST, 0, *axes(),  # a scalar
        PERMUTE, 1, *permutation(append=0),
        HOST_INPUT, *name("r"), 254, 1, F32,  # rank 10,000
        PERMUTE, 0, *permutation("reversed"),
        PERMUTE, 1, *permutation("swapped", u16_rank=9999, turn=(5, 7)),  # one axis short
        PERMUTE, 240, *axes(0),  # unknown
    ],
    "binary-ops-and-shortcuts": [
        0,
        *input_call(HOST_INPUT, name("a"), 2, 1, 4),
        *input_call(PARAMETER, name("b"), 3, 1),
        # a op b for every op: each result [2, 3, 4]
        *[byte for i, op in enumerate(range(6)) for byte in (BINARY, 1 + i, i, op)],
        SUB, 0, 1,
        MUL, 8, 7,
        DIV, 0, 9,
        *input_call(HOST_INPUT, name("c"), 5),
        BINARY, 0, 1, POWER,  # [5] against [2, 3, 4]: refused
        BINARY, 0, 1, 255,  # BinaryOp(255), but the shapes refuse first
        SUB, 0, 1,
        MUL, 1, 0,
        DIV, 0, 1,
        BINARY, 240, 0, MAXIMUM,  # unknown
        *input_call(HOST_INPUT, name("z"), 0, 1),
        BINARY, 0, 0, 239,  # 239 mod 6: Maximum
        DIV, 0, 1,  # [0, 1] against [0, 1]
        BINARY, 0, 0, UNKNOWN_OP,  # BinaryOp(250): refused
    ],
    "unary-ops": [
        0,
        *input_call(HOST_INPUT, name("x"), 2, 3),
        *[byte for op in range(25) for byte in (UNARY, 0, op)],  # Not refuses f32
        UNARY, 240, RELU,  # unknown
        UNARY, 0, 239,  # 239 mod 25: Cos
        UNARY, 0, UNKNOWN_OP,  # UnaryOp(250): refused
        HOST_INPUT, *name("r"), 254, 2, F32,  # rank 10,000
        UNARY, 0, ERF,
        *input_call(HOST_INPUT, name("s")),
        UNARY, 0, NEGATE,
    ],
    "unary-alpha": [
        0,
        *input_call(HOST_INPUT, name("x"), 2, 3),
        UNARY_WITH_OPTIONS, 0, LEAKY_RELU, 0, *epsilon(ONE_EIGHTH),
        UNARY_WITH_OPTIONS, 0, ELU, NEGATED_ALPHA, *epsilon(ONE),
        UNARY_WITH_OPTIONS, 0, ELU, 0, *epsilon(PLUS_INFINITY),  # refused
        UNARY_WITH_OPTIONS, 0, LEAKY_RELU, 0, *epsilon(QUIET_NAN),  # refused
        UNARY_WITH_OPTIONS, 0, RELU, NO_ALPHA,
        UNARY_WITH_OPTIONS, 0, RELU, 0, *epsilon(ONE),  # refused: Relu takes no alpha
        UNARY_WITH_OPTIONS, 0, ABS, 0, *epsilon(MINUS_ZERO),  # -0 is no alpha
        *input_call(HOST_INPUT, name("i"), 4, type=I32),
        UNARY_WITH_OPTIONS, 0, SIGN, NO_ALPHA,  # i32: signed
        UNARY_WITH_OPTIONS, 0, LEAKY_RELU, 0, *epsilon(),  # refused: i32 is not float
        UNARY_WITH_OPTIONS, 0, UNKNOWN_OP, NO_ALPHA,  # refused
        LISTING,
        DOT,
    ],
    "clamp-bounds": [
        0,
        *input_call(HOST_INPUT, name("x"), 2, 3),
        *input_call(HOST_INPUT, name("lo"), 3),
        *input_call(HOST_INPUT, name("hi")),
        CLAMP, 2, 1, 0,  # x, lo, hi
        CLAMP, 3, 0, 1,  # refused: lo [] ... x as a bound of hi
        *input_call(HOST_INPUT, name("wide"), 4, 2, 3),
        CLAMP, 4, 0, 3,  # refused: a bound of higher rank
        *input_call(HOST_INPUT, name("i"), 3, type=I32),
        CLAMP, 5, 0, 3,  # refused: i32 and f32
        LISTING,
        DOT,
    ],
    "arg-reduce-axes": [
        0,
        *input_call(HOST_INPUT, name("x"), 2, 3, 4),
        ARG_REDUCE, 0, ARG_MAX, 0, 1,  # [2, 4], i64
        ARG_REDUCE, 1, ARG_MIN, 1, 2,  # x, keep_dims: [2, 3, 1]
        ARG_REDUCE, 2, ARG_MAX, 0, 3,  # refused: axis out of range
        ARG_REDUCE, 2, ARG_MAX, 1, AXIS_U32_MAX,  # refused
        ARG_REDUCE, 2, UNKNOWN_OP, 0, 0,  # refused: ArgOp(250)
        *input_call(HOST_INPUT, name("e"), 2, 0),
        ARG_REDUCE, 0, ARG_MAX, 0, 1,  # refused: nothing to point to
        ARG_REDUCE, 0, ARG_MIN, 0, 0,  # [0]
        *input_call(HOST_INPUT, name("b"), 3, type=BOOL),
        ARG_REDUCE, 0, ARG_MAX, 0, 0,  # refused: bool
        LISTING,
        DOT,
    ],
    "cumulative-axes": [
        0,
        *input_call(HOST_INPUT, name("x"), 2, 0, 4),
        CUMULATIVE, 0, 0, 2,
        CUMULATIVE, 0, EXCLUSIVE, 1,  # an empty axis sums nothing
        CUMULATIVE, 0, EXCLUSIVE + REVERSE, 0,
        CUMULATIVE, 0, REVERSE, 3,  # refused: axis out of range
        CUMULATIVE, 0, 0, AXIS_U32_MAX,  # refused
        *input_call(HOST_INPUT, name("b"), 3, type=BOOL),
        CUMULATIVE, 0, 0, 0,  # refused: bool
        *input_call(HOST_INPUT, name("i"), 3, type=U16),
        CUMULATIVE, 0, REVERSE, 0,
        LISTING,
        DOT,
    ],
    "one-hot-depths": [
        0,
        *input_call(HOST_INPUT, name("ids"), 2, 3, type=I64),
        ONE_HOT, 0, 10, 2, F32,  # [2, 3, 10]
        ONE_HOT, 1, 4, 0, BOOL,  # ids: [4, 2, 3]
        ONE_HOT, 2, 0, 0, F32,  # refused: depth 0
        ONE_HOT, 2, 3, 3, F32,  # refused: axis past the rank
        ONE_HOT, 2, 3, 1, UNKNOWN_TYPE,  # refused
        ONE_HOT, 1, 3, 1, I8,  # of the f32 one-hot rows: refused
        LISTING,
        DOT,
    ],
    "tile-repeats": [
        0,
        *input_call(HOST_INPUT, name("x"), 2, 0, 3),
        TILE, 0, *extents(2, 5, 1),  # [4, 0, 3]
        TILE, 1, *extents(1, 1),  # refused: one repeat short
        TILE, 1, *extents(1, 0, 1),  # refused: a repeat of 0
        TILE, 1, 3, 1, LIMIT_EXTENT, 1,  # a zero extent stays 0
        TILE, 2, 3, LIMIT_EXTENT, 1, 1,  # refused: past 32 bits
        LISTING,
        DOT,
    ],
    "pad-widths": [
        0,
        *input_call(HOST_INPUT, name("x"), 2, 3),
        PAD, 0, PAD_CONSTANT, *extents(0, 1), *extents(1, 2),  # [3, 6]
        PAD, 1, PAD_REFLECT, *extents(1, 2), *extents(1, 2),  # x: [4, 7]
        PAD, 2, PAD_REFLECT, *extents(2, 0), *extents(0, 0),  # refused: 2 is not below 2
        PAD, 2, PAD_EDGE, *extents(5, 5), *extents(0, 9),  # x: [7, 12]
        PAD, 3, PAD_CONSTANT, *extents(1), *extents(1, 1),  # refused: one width short
        PAD, 3, UNKNOWN_OP, *extents(0, 0), *extents(0, 0),  # refused
        PAD, 3, PAD_CONSTANT, *extents(0, LIMIT_EXTENT), *extents(0, 0),  # refused: past 32 bits
        *input_call(HOST_INPUT, name("zero")),
        PAD_WITH_VALUE, 4, 0, PAD_CONSTANT, *extents(1, 1), *extents(1, 1),  # x, zero: [4, 5]
        PAD_WITH_VALUE, 5, 1, PAD_EDGE, *extents(1, 1), *extents(1, 1),  # refused: fill for Edge
        PAD_WITH_VALUE, 5, 5, PAD_CONSTANT, *extents(1, 1), *extents(1, 1),  # refused: fill not rank 0
        *input_call(HOST_INPUT, name("e"), 0, 2),
        PAD, 0, PAD_EDGE, *extents(0, 0), *extents(0, 1),  # an empty axis left alone
        PAD, 1, PAD_EDGE, *extents(1, 0), *extents(0, 0),  # refused: nothing to repeat
        LISTING,
        DOT,
    ],
    "resize-sizes": [
        0,
        *input_call(HOST_INPUT, name("x"), 1, 3, 8, 8),
        RESIZE, 0, *extents(1, 3, 16, 16),
        RESIZE, 1, *extents(2, 3, 4, 5),  # x, down and up
        RESIZE, 2, *extents(1, 3, 16),  # refused: one size short
        RESIZE, 2, *extents(1, 0, 16, 16),  # refused: a size of 0
        *input_call(HOST_INPUT, name("e"), 0, 4),
        RESIZE, 0, *extents(2, 4),  # refused: nothing to interpolate from
        *input_call(HOST_INPUT, name("i"), 4, type=I32),
        RESIZE, 0, *extents(8),  # refused: i32
        LISTING,
        DOT,
    ],
    "softmax-axes": [
        0,
        *input_call(HOST_INPUT, name("x"), 2, 3, 4),
        SOFTMAX, 0, 2,
        SOFTMAX, 0, 0,
        SOFTMAX, 0, 3,  # one past the last axis
        SOFTMAX, 0, AXIS_U32_MAX,
        SOFTMAX, 0, AXIS_2_31,
        SOFTMAX, 0, 244, *u32(1),
        SOFTMAX, 240, 0,  # unknown
        *input_call(HOST_INPUT, name("s")),
        SOFTMAX, 0, 0,  # a scalar has no axis
    ],
    "layer-norm-and-rms-norm": [
        0,
        *input_call(HOST_INPUT, name("x"), 2, 3, 4),
        *input_call(PARAMETER, name("g"), 4),
        *input_call(PARAMETER, name("b"), 4),
        LAYER_NORM, 2, 1, 0, 2, *epsilon(),
        RMS_NORM, 3, 2, 2, *epsilon(ONE),
        *input_call(PARAMETER, name("g2"), 3, 4),
        LAYER_NORM, 5, 0, 0, 1, *epsilon(ONE_EIGHTH),
        # From here x is 6 back, g 5, b 4, g2 1.
        LAYER_NORM, 6, 5, 4, 3, *epsilon(),  # axis out of range
        LAYER_NORM, 6, 5, 4, 1, *epsilon(),  # [4] is not [3, 4]
        LAYER_NORM, 6, 1, 4, 1, *epsilon(),  # the bias [4] is not
        *[byte for bad in (PLUS_ZERO, MINUS_ZERO, NEGATIVE_SUBNORMAL, MINUS_ONE, PLUS_INFINITY,
                           MINUS_INFINITY, QUIET_NAN, NEGATIVE_QUIET_NAN, SIGNALLING_NAN)
          for byte in (LAYER_NORM, 6, 5, 4, 2, *epsilon(bad))],
        RMS_NORM, 6, 5, AXIS_U32_MAX, *epsilon(),
        RMS_NORM, 6, 1, 1, *epsilon_bits(0x7FC00001),  # a NaN with a payload
        RMS_NORM, 6, 1, 1, *epsilon_bits(0x00000000),
        RMS_NORM, 6, 5, 2, *epsilon(LARGEST_FINITE),
        LAYER_NORM, 7, 6, 5, 2, *epsilon(SMALLEST_SUBNORMAL),
    ],
    "reduce-axes": [
        0,
        *input_call(HOST_INPUT, name("x"), 2, 3, 4),
        REDUCE, 0, 0, SUM, *axes(2),
        REDUCE, 1, KEEP_DIMS, MEAN, *axes(0, 2),
        REDUCE, 2, 0, MAX, *permutation(),  # every axis
        REDUCE, 3, KEEP_DIMS, MIN, *permutation("reversed"),
        REDUCE, 4, 0, SUM, *axes(),  # no axis: refused
        # From here x is 4 back.
        REDUCE, 4, 0, SUM, *axes(1, 1),  # an axis twice
        REDUCE, 4, KEEP_DIMS, MEAN, *axes(3),  # out of range
        REDUCE, 4, 0, MAX, *axes(AXIS_U32_MAX),
        REDUCE, 4, 0, MIN, *permutation(append=0),  # an axis twice
        REDUCE, 4, 0, SUM, *permutation(u16_rank=4),  # axis 3 out of range
        REDUCE, 240, 0, SUM, *axes(0),  # unknown
        REDUCE, 4, 0, UNKNOWN_OP, *axes(1),  # ReduceOp(250): refused
        REDUCE, 4, 0, UNKNOWN_OP, *axes(3),  # the axes refuse first
        *input_call(HOST_INPUT, name("s")),
        REDUCE, 0, KEEP_DIMS, MEAN, *axes(),
        # The further reductions, each of the newest value.
        *input_call(HOST_INPUT, name("y"), 2, 3, 4),
        REDUCE, 0, 0, PROD, *axes(1),
        REDUCE, 0, KEEP_DIMS, SUM_SQUARE, *axes(0),
        REDUCE, 0, 0, LOG_SUM_EXP, *axes(0, 1),
        REDUCE, 0, 0, L2, *axes(0),
        *input_call(HOST_INPUT, name("i"), 2, 3, type=I32),
        REDUCE, 0, 0, L1, *axes(0),  # refused: i32 is not float
        REDUCE, 0, 0, PROD, *axes(0),
    ],
    "slice-bounds": [
        0,
        *input_call(HOST_INPUT, name("x"), 10, 6),
        SLICE, 0, 0, 2, 8, 3,
        SLICE, 1, 1, 0, about(0), about(0),  # step the range's length: one element
        SLICE, 2, 1, 0, about(0), about(1),
        SLICE, 3, 1, 0, about(-1), about(-1),  # step one short of the length: two
        SLICE, 4, 1, 0, about(1), 1,  # stop past the end
        SLICE, 4, 1, 0, about(0), 0,  # step 0
        SLICE, 4, 2, 0, 1, 1,  # axis out of range
        SLICE, 4, AXIS_U32_MAX, 0, 1, 1,
        SLICE, 4, 0, about(0), about(0), 1,  # empty, at the end
        SLICE, 5, 0, 5, 2, 1,  # start past stop
        SLICE, 5, 0, about(1), about(1), 1,  # start past the end
        SLICE, 5, 0, about(-12), about(0), 1,  # start wraps to 4294967294
        SLICE, 5, 0, 0, hostile_extent(15), hostile_extent(15),
        SLICE, 5, 0, 0, about(0), 248, *u32(0xFFFFFFFF),
        SLICE, 6, 0, 248, *u32(0x80000000), 248, *u32(0xFFFFFFFF), 1,
        SLICE, 240, 0, 0, 1, 1,  # unknown
    ],
    "concat-values": [
        0,
        *input_call(HOST_INPUT, name("a"), 2, 3),
        *input_call(PARAMETER, name("b"), 2, 5),
        *input_call(HOST_INPUT, name("c"), 4, 3),
        CONCAT, *values(2, 1), 1,
        CONCAT_LIST, *values(3, 1), 0,
        CONCAT, *values(4, 4, 4), 0,
        CONCAT, *values(), 0,  # no values
        CONCAT_LIST, *values(), 1,
        CONCAT_LIST, *values(5), 0,  # one value
        # From here a is 6 back, b 5, c 4.
        CONCAT, *values(6, 5), 0,  # 3 against 5 off the axis
        CONCAT_LIST, *values(6, 5), 2,  # axis out of range
        CONCAT, *values(6, 6), AXIS_U32_MAX,
        CONCAT, *values(6, 240), 1,  # unknown
        CONCAT, *values(*[6] * 9), 0,  # nine values
        CONCAT_LIST, *values(*[7] * 8), 1,  # the longest braced list
        CONCAT, *repeated_values(1024, 8), 1,
        *input_call(HOST_INPUT, name("h"), hostile_extent(13), 3),  # 2^31 rows
        CONCAT, *values(0, 0), 0,  # 2^32 rows: refused
        CONCAT_LIST, *values(0, 10), 0,  # h and a: 2^31 + 2 rows
        CONCAT, *values(1, 1, 11), 0,  # 2^32 + 2 rows
        *input_call(HOST_INPUT, name("s")),
        CONCAT, *values(0, 0), 0,  # scalars have no axis
    ],
    "gather-axes": [
        0,
        *input_call(HOST_INPUT, name("table"), 100, 16),
        *input_call(HOST_INPUT, name("tokens"), 2, 7, type=I64),
        GATHER, 1, 0, 0,
        GATHER, 2, 1, 1,
        *input_call(HOST_INPUT, name("s")),
        GATHER, 4, 0, 0,  # scalar indices
        # From here the table is 5 back, the scalar 1.
        GATHER, 5, 1, 2,  # axis out of range
        GATHER, 5, 1, AXIS_U32_MAX,
        GATHER, 1, 5, 0,  # a scalar table
        GATHER, 5, 240, 0,  # unknown
        GATHER, 243, 1, 0,
    ],
    "expand-targets": [
        0,
        *input_call(HOST_INPUT, name("x"), 3, 1),
        EXPAND, 0, *target(leading=(2,)),
        EXPAND, 1, *target(replace=(1, 4)),
        EXPAND_LIST, 2, *target(leading=(2, 5), replace=(3, 0)),  # a 1 stretched to 0
        EXPAND_LIST, 3, *extents(3, 1),  # the same shape
        # From here x is 4 back.
        EXPAND, 4, *target(replace=(0, 1)),  # 3 to 1
        EXPAND, 4, *target(replace=(0, 4)),  # 3 to 4
        EXPAND, 4, *extents(1),  # fewer axes
        EXPAND_LIST, 4, *extents(1, 2, 3, 4, 5, 6, 7, 3, 1),  # longer than a braced list
        EXPAND, 5, 254, 3,  # rank 10,000
        EXPAND, 6, *target(leading=(LIMIT_EXTENT, LIMIT_EXTENT)),
        *input_call(HOST_INPUT, name("z"), 0),
        EXPAND, 0, *extents(1),  # 0 to 1
        EXPAND_LIST, 0, *extents(5, 0),
        EXPAND, 240, *extents(1),  # unknown
    ],
    "new-kinds-under-failed-allocations": [
        0,
        *input_call(HOST_INPUT, name("x"), 2, 3, 4),
        *input_call(PARAMETER, name("g"), 4),
        *input_call(HOST_INPUT, name("y"), 1, 2, 1, 2, 1, 2, 1, 2),  # axes lists beyond inline room
        # Operands by their ids, since a failed call may or may not add a value.
        *[byte for n in range(4)
          for byte in [FAILED_ALLOCATION, n, 0, PERMUTE, *value_id(2), *permutation("reversed")]],
        *[byte for n in range(3)
          for byte in [FAILED_ALLOCATION, n, 0, CONCAT, *values(*[value_id(0)] * 3), 1]],
        FAILED_ALLOCATION, 0, 0, EXPAND, *value_id(0), *target(leading=(1, 2, 3, 4, 5, 6, 7)),
        FAILED_ALLOCATION, 0, 0, LAYER_NORM, *value_id(0), *value_id(1), *value_id(1), 2,
        *epsilon(QUIET_NAN),  # a refusal
        FAILED_ALLOCATION, 0, 0, SLICE, *value_id(0), 2, 0, about(0), 2,
        EQUALITY, SOFTMAX, *value_id(0), 1,
        EQUALITY, GATHER, *value_id(0), *value_id(0), 9,  # refused: still equal
        LISTING,
        DOT, 0x21,  # folded, label lines of 100 bytes
    ],
    "held-shape-across-appends": [
        0,
        *input_call(HOST_INPUT, name("x"), 3, 1, 4, 1, 5, 9, 2, 6),
        HOLD_SHAPE, 0,
        *[byte for _ in range(40) for byte in (GELU, 0)],
        *input_call(PARAMETER, name("late"), 2),
        MOVE,
        GELU, 0,
    ],
    "long-input-lists-and-boxed-kinds-under-failed-allocations": [
        0,
        *input_call(HOST_INPUT, name("x"), 2, 3),
        GELU, 0,
        GELU, 0,  # room for the next records, so the first allocation is the call's own
        *[byte for n in range(4)
          for byte in [FAILED_ALLOCATION, n, 0, CONCAT, *values(*[value_id(0)] * 4), 0]],
        *[byte for n in range(4)
          for byte in [FAILED_ALLOCATION, n, 0, REDUCE, *value_id(0), 0, SUM, *axes(0)]],
        # The same in a body.
        *[byte for n in range(6)
          for byte in [FAILED_ALLOCATION, n, 0,
                       *repeat(1, [value_id(0)],
                               body=[body_call(CONCAT, *values(0, 0, 0, 0), 0),
                                     body_call(REDUCE, 0, KEEP_DIMS, MEAN, *axes(0)),
                                     body_call(SLICE, 0, 0, 0, 2, 1)],
                               yields=[NEWEST])]],
    ],
    "outputs-and-sequences": [
        0,
        *input_call(HOST_INPUT, name("x"), 2, 3),
        *input_call(HOST_INPUT, name("y"), 2, 3),
        *input_call(PARAMETER, name("z"), 4),
        OUTPUT, 0,
        OUTPUT, 0,  # again: nothing changes
        OUTPUT, 240,  # unknown
        SEQUENCE, *name("s"), *values(2, 1),
        SEQUENCE, *name("t"), *values(2, 1, 0),  # z's shape differs
        SEQUENCE, *name(""), *values(1),
        SEQUENCE, *name("empty"), *values(),
        SEQUENCE, *hostile_name(11), *values(0),
        SEQUENCE, *name("u"), *values(0, 240),  # unknown
        SEQUENCE, *name("long"), *repeated_values(1024, 1),
        EQUALITY, OUTPUT, 1,  # a new output: the graphs differ
        EQUALITY, OUTPUT, 0,  # z again: still equal
        EQUALITY, SEQUENCE, *name("e"), *values(0),
        COPY,
        LISTING,
        DOT, 0x92,  # parameters and host inputs folded into every reader, no shapes
    ],
    "sequence-counter-at-limit": [
        4, 1,  # next sequence 4294967294
        *input_call(HOST_INPUT, name("x"), 3),
        SEQUENCE, *name("a"), *values(0),  # the last id, 4294967294
        SEQUENCE, *name("b"), *values(0),  # overflow
        SEQUENCE, *name("b"), *values(240),  # still unknown first
        *repeat(1, [0], iterated=[0]),
        *repeat(1, [0], iterated=[SEQUENCE_U32_MAX]),  # unknown
        *repeat(1, [0], iterated=[NEXT_SEQUENCE]),
    ],
    "repeat-loops": [
        0,
        *input_call(HOST_INPUT, name("h"), 2, 8),
        *input_call(PARAMETER, name("w"), 8, 8),
        # h = gelu(h @ w), three times: the body's h is 1 back, w 0.
        *repeat(3, [1], [0], body=[body_call(GEMM, 1, 0), body_call(GELU, 0)],
                yields=[NEWEST]),
        *repeat(0, [2], [1]),  # no iterations
        *repeat(2, []),  # nothing carried
        *repeat(2, [240]),  # unknown
        *repeat(2, [2], [1], body=[body_call(GELU, 0)], yields=[0]),  # no yields
        *repeat(2, [2], [1], body=[body_call(GELU, 0)], yields=[2, 0, 0]),  # two
        *repeat(2, [2], body=[body_call(GELU, 0)], yields=[1, 240]),  # unknown to the body
        *input_call(PARAMETER, name("w2"), 8, 4),
        *repeat(2, [3], [0], body=[body_call(GEMM, 1, 0)], yields=[NEWEST]),  # [2, 4]
        *repeat(2, [3], [0], body=[body_call(GEMM, 1, 0)], yields=[AS_CARRIED]),  # unchanged
        # A refused call in the body: returned, or skipped.
        *repeat(2, [3], stop=True, body=[body_call(VIEW, 0, *extents(7)), body_call(GELU, 0)],
                yields=[NEWEST]),
        *repeat(2, [4], stop=False, body=[body_call(VIEW, 0, *extents(7)), body_call(GELU, 0)],
                yields=[NEWEST]),
        *repeat(4294967295, [0]),  # the largest count, no sequence to run short
        *repeat(2, [0, 0, 0], body=[body_call(ADD, 2, 1)], yields=[NEWEST]),  # three carried
        *repeat(2, [0, 1], body=[body_call(ADD, 1, 0)], yields=[NEWEST + DROP_LAST]),
        *repeat(2, [0], body=[body_call(GELU, 0)], yields=[NEWEST + APPEND_ONE, 0]),
        *repeat(2, *[[0] * 9]),  # nine carried, as a count byte
        *repeat(1, [], yields=[0]),  # nothing carried, nothing yielded
        LISTING,
        DOT, 0x05,  # folded, every repeat one box
    ],
    "repeat-over-sequences": [
        0,
        *input_call(HOST_INPUT, name("a"), 4),
        *input_call(HOST_INPUT, name("b"), 4),
        *input_call(HOST_INPUT, name("c"), 4),
        SEQUENCE, *name("abc"), *values(2, 1, 0),
        *input_call(PARAMETER, name("acc"), 4),
        # acc + each entry: the body's acc is 1 back, the entry 0.
        *repeat(3, [0], iterated=[0], body=[body_call(ADD, 1, 0)], yields=[NEWEST]),
        *repeat(4, [1], iterated=[0], body=[body_call(ADD, 1, 0)], yields=[NEWEST]),  # short
        *repeat(1, [1], iterated=[NEXT_SEQUENCE]),
        *repeat(1, [1], iterated=[SEQUENCE_U32_MAX]),
        *repeat(1, [1], iterated=[1]),  # one step past the oldest sequence
        SEQUENCE, *name("empty"), *values(),
        *repeat(1, [1], iterated=[0]),  # an empty sequence runs short
        *repeat(2, [1], [2], iterated=[1, 1], body=[body_call(ADD, 0, 1)], yields=[0]),  # none
        *repeat(3, [1], iterated=[1, 1],
                body=[body_call(MUL, 0, 1), body_call(ADD, 0, 3)], yields=[NEWEST]),
        # A body holds no sequences: a nested repeat cannot iterate one.
        *repeat(1, [1], iterated=[1], stop=True,
                body=[nested_repeat(1, [1], iterated=[0])], yields=[NEWEST]),
    ],
    "nested-repeats": [
        0,
        *input_call(HOST_INPUT, name("x"), 2, 3),
        # Twice: three gelus in a nested repeat, then one more.
        *repeat(2, [0], body=[nested_repeat(3, [0], body=[body_call(GELU, 0)], yields=[NEWEST]),
                              body_call(GELU, 0)],
                yields=[NEWEST]),
        # An error from the innermost body, passed up through both.
        *repeat(2, [1], stop=True,
                body=[nested_repeat(2, [0], stop=True, body=[body_call(VIEW, 0, *extents(5))],
                                    yields=[NEWEST])],
                yields=[NEWEST]),
        # The same, skipped by the outer body.
        *repeat(2, [1], stop=False,
                body=[nested_repeat(2, [0], stop=True, body=[body_call(VIEW, 0, *extents(5))],
                                    yields=[NEWEST])],
                yields=[NEWEST]),
        # Three levels, the inner ones with invariants of their own.
        *repeat(2, [2], [2],
                body=[nested_repeat(2, [1], [0],
                                    body=[nested_repeat(2, [1], [0], body=[body_call(ADD, 1, 0)],
                                                        yields=[NEWEST])],
                                    yields=[NEWEST])],
                yields=[NEWEST]),
        # Inner yields that do not fit: a refusal of the nested repeat.
        *repeat(1, [3], stop=True,
                body=[nested_repeat(1, [0], body=[body_call(REDUCE, 0, 0, SUM, *axes(0))],
                                    yields=[NEWEST])],
                yields=[NEWEST]),
        *repeat(1, [3], stop=True, body=[nested_repeat(0, [0])], yields=[NEWEST]),
        *repeat(1, [3], stop=True, body=[nested_repeat(1, [5])], yields=[NEWEST]),  # unknown
        # Every new kind in a body; the body's x is 1 back, g 0.
        *input_call(PARAMETER, name("g"), 3),
        *repeat(1, [value_id(0)], [0],
                body=[body_call(PERMUTE_LIST, 1, *permutation("reversed")),
                      body_call(PERMUTE, 0, *permutation("reversed")),
                      body_call(BINARY, 0, 2, POWER),
                      body_call(UNARY, 0, SILU),
                      body_call(SOFTMAX, 0, 1),
                      body_call(LAYER_NORM, 0, 5, 5, 1, *epsilon()),
                      body_call(RMS_NORM, 0, 6, 1, *epsilon(QUIET_NAN))],  # refused
                yields=[NEWEST]),
        *repeat(1, [value_id(0)], [1],
                body=[body_call(REDUCE, 1, KEEP_DIMS, MAX, *axes(1)),
                      body_call(SLICE, 2, 1, 0, about(0), 2),
                      body_call(CONCAT, *values(0, 0, 1), 1),
                      body_call(GATHER, 4, 2, 0),
                      body_call(EXPAND, 0, *target(leading=(4,))),
                      body_call(EXPAND_LIST, 5, *target(replace=(0, 1))),  # refused
                      body_call(SUB, 6, 6)],
                yields=[NEWEST]),
    ],
    "typed-kinds": [
        0,
        *input_call(HOST_INPUT, name("x"), 2, 3),
        *input_call(HOST_INPUT, name("m"), 2, 1, type=BOOL),
        COMPARE, 1, 1, LESS,  # x < x: bool[2, 3]
        LOGICAL, 1, 0, AND,  # m and it: bool[2, 3]
        WHERE, 0, 3, 3,  # f32[2, 3]
        CAST, 0, I64,
        # From here x is 5 back, m 4, the comparison 3, the logical 2, the
        # where 1, the cast 0.
        COMPARE, 0, 1, EQUAL,  # refused: i64 against f32
        LOGICAL, 5, 5, OR,  # refused: f32
        LOGICAL, 4, 0, XOR,  # refused: bool against i64
        WHERE, 5, 1, 1,  # refused: an f32 condition
        WHERE, 2, 0, 1,  # refused: i64 and f32 branches
        COMPARE, 0, 0, UNKNOWN_OP,  # CompareOp(250): refused
        LOGICAL, 4, 4, UNKNOWN_OP,
        COMPARE, 0, 240, GREATER,  # unknown
        CAST, 0, UNKNOWN_TYPE,  # refused
        *input_call(HOST_INPUT, name("y"), 3, 2),
        COMPARE, 0, 6, NOT_EQUAL,  # [3, 2] against [2, 3]: refused
        WHERE, 5, 0, 6,  # [2, 3], [3, 2]: refused
        LISTING,
    ],
    "several-results": [
        0,
        *input_call(HOST_INPUT, name("x"), 4, 6),
        # top_k: the operand, the axis, the flags (1 largest, 2 sorted), k.
        TOP_K, 0, 1, 3, 2,  # f32[4, 2] and i64[4, 2]
        TOP_K, 2, 1, 0, 7,  # refused: k 7 exceeds 6
        TOP_K, 2, 2, 0, 1,  # refused: axis out of range
        TOP_K, 2, 1, 1, 6,  # k = the extent
        # split: the operand, the axis, a plan byte (1 + plan % 5 pieces, no
        # sizes when plan % 16 is 0, one too many when plan % 8 is 1), then
        # each piece but the last as a byte modulo what is left.
        SPLIT, 4, 1, 2, 1, 2,  # sizes [1, 2, 3]
        SPLIT, 7, 0, 16,  # refused: no sizes
        SPLIT, 7, 1, 1, 3,  # refused: sizes [3, 4]
        SPLIT, 7, 5, 2, 0, 1,  # refused: axis out of range
        LISTING,
        DOT,
    ],
    "gather-elements": [
        0,
        *input_call(HOST_INPUT, name("x"), 4, 10),
        *input_call(HOST_INPUT, name("i"), 4, 3, type=I64),
        # The input, the indices (each by its distance from the newest
        # value), the axis.
        GATHER_ELEMENTS, 1, 0, 1,  # f32[4, 3]
        GATHER_ELEMENTS, 2, 1, 0,  # along axis 0: f32[4, 3] (3 fits 10 off the axis)
        GATHER_ELEMENTS, 3, 1, 1,  # refused: f32 indices
        GATHER_ELEMENTS, 3, 2, 2,  # refused: axis out of range
        *input_call(HOST_INPUT, name("j"), 5, 1, type=I32),
        GATHER_ELEMENTS, 4, 0, 1,  # refused: 5 exceeds 4 at axis 0
        GATHER_ELEMENTS, 4, 0, 0,  # f32[5, 1]
        # scatter_add: the input, the indices, the updates, the axis. Here
        # x is 5 back, i 4, the first two gathers 3 and 2, j 1, the last
        # gather 0.
        SCATTER_ADD, 5, 4, 3, 1,  # f32[4, 10]
        SCATTER_ADD, 6, 2, 1, 0,  # x, j and the last gather: f32[4, 10]
        SCATTER_ADD, 7, 6, 2, 1,  # refused: updates [5, 1] for indices [4, 3]
        SCATTER_ADD, 7, 5, 5, 1,  # refused: f32 indices
        SCATTER_ADD, 7, 6, 6, 1,  # refused: i64 updates into f32
        SCATTER_ADD, 7, 6, 5, 2,  # refused: axis out of range
        # index_add: the input, the index, the source, the axis.
        *input_call(HOST_INPUT, name("r"), 3, type=I64),  # 8
        *input_call(HOST_INPUT, name("s"), 3, 10),  # 9
        INDEX_ADD, 9, 1, 0, 0,  # x [4, 10], r, s: f32[4, 10]
        INDEX_ADD, 10, 2, 1, 1,  # refused: s is not x with 3 along axis 1
        INDEX_ADD, 10, 9, 1, 0,  # refused: i as the index has rank 2
        INDEX_ADD, 10, 2, 10, 0,  # refused: s against x as the source
        LISTING,
    ],
    # Operands by their distance from the newest value. A per-axis list: 0
    # for the default, else 2 and one byte per spatial axis (a first byte
    # of 1 adds one entry too many); then groups, 1 below 160, else the
    # byte modulo 4.
    "convolutions": [
        0,
        *input_call(HOST_INPUT, name("x"), 1, 4, 5, 5),
        *input_call(PARAMETER, name("w"), 6, 2, 3, 3),
        *input_call(PARAMETER, name("b"), 6),
        CONVOLUTION, 2, 1, 0, 0, 2, 1, 1, 2, 1, 1, 0,  # padded: [1, 6, 5, 5]
        CONVOLUTION_WITH_BIAS, 3, 2, 1, 2, 2, 2, 0, 0, 0, 0, 162,  # two groups, stride 2: [1, 6, 2, 2]
        CONVOLUTION, 4, 3, 2, 0, 1, 0, 0, 0, 0,  # refused: a stride of 0
        CONVOLUTION, 4, 3, 1, 1, 1, 1, 0, 0, 0, 0,  # refused: three strides for two axes
        CONVOLUTION_WITH_BIAS, 4, 3, 2, 0, 0, 0, 0, 0,  # refused: the weights' channels
        CONVOLUTION, 4, 2, 0, 0, 0, 0, 0,  # refused: the bias as the weights
        CONVOLUTION, 4, 3, 0, 0, 0, 0, 163,  # refused: three groups
        FAILED_ALLOCATION, 0, 0, CONVOLUTION, 4, 3, 0, 0, 2, 1, 1, 2, 1, 1, 0,  # the box fails
        FAILED_ALLOCATION, 1, 0, CONVOLUTION_WITH_BIAS, 5, 4, 3, 0, 0, 0, 0, 0,
        LISTING,
        DOT,
    ],
    # Five lists (the last the output padding), then groups.
    "transposed-convolutions": [
        0,
        *input_call(HOST_INPUT, name("x"), 1, 4, 3, 3),
        *input_call(PARAMETER, name("w"), 4, 3, 2, 2),
        *input_call(PARAMETER, name("b"), 6),
        TRANSPOSED_CONVOLUTION, 2, 1, 2, 2, 2, 0, 0, 0, 2, 1, 1, 0,  # stride 2, output padding 1: [1, 3, 7, 7]
        TRANSPOSED_CONVOLUTION_WITH_BIAS, 3, 2, 1, 0, 0, 0, 0, 0, 162,  # two groups: [1, 6, 4, 4]
        TRANSPOSED_CONVOLUTION, 4, 3, 0, 0, 0, 0, 2, 1, 1, 0,  # refused: output padding without a stride
        TRANSPOSED_CONVOLUTION, 4, 3, 0, 0, 2, 3, 3, 2, 3, 3, 0, 0,  # refused: padding eats the result
        TRANSPOSED_CONVOLUTION_WITH_BIAS, 3, 4, 2, 0, 0, 0, 0, 0, 0,  # refused: input channels
        FAILED_ALLOCATION, 0, 0, TRANSPOSED_CONVOLUTION, 4, 3, 0, 0, 0, 0, 0, 0,
        LISTING,
        DOT,
    ],
    # The op (0 Max, 1 Average), five lists (the window first), then a
    # byte whose lowest bit is ceil_mode.
    "pools": [
        0,
        *input_call(HOST_INPUT, name("x"), 1, 2, 5, 5),
        POOL, 0, 0, 2, 3, 3, 2, 2, 2, 0, 0, 0, 0,  # window 3, stride 2: [1, 2, 2, 2]
        POOL, 1, 1, 2, 2, 2, 2, 2, 2, 0, 0, 0, 1,  # ceil_mode: [1, 2, 3, 3]
        POOL, 2, 0, 2, 2, 2, 0, 0, 2, 2, 2, 0, 0,  # refused: padding of a whole window
        POOL, 2, UNKNOWN_OP, 2, 2, 2, 0, 0, 0, 0, 0,  # refused: PoolOp(250)
        POOL, 2, 1, 0, 0, 0, 0, 0, 0,  # refused: no window
        FAILED_ALLOCATION, 0, 0, POOL, 2, 0, 2, 1, 1, 0, 0, 0, 0, 0,
        LISTING,
        DOT,
    ],
    # batch_norm: five operands and an epsilon; group_norm: three operands,
    # a groups byte (taken modulo 5) and an epsilon.
    "channel-norms": [
        0,
        *input_call(HOST_INPUT, name("x"), 2, 6, 3),
        *input_call(PARAMETER, name("c"), 6),
        BATCH_NORM, 1, 0, 0, 0, 0, *epsilon(),
        BATCH_NORM, 2, 1, 1, 1, 2, *epsilon(ONE_EIGHTH),  # refused: x as the variance
        BATCH_NORM, 2, 1, 1, 1, 1, *epsilon(MINUS_ZERO),  # refused: epsilon
        GROUP_NORM, 2, 1, 1, 3, *epsilon(),  # three groups of two channels
        GROUP_NORM, 3, 2, 2, 4, *epsilon(),  # refused: four groups of six channels
        GROUP_NORM, 3, 2, 2, 0, *epsilon(),  # refused: no groups
        FAILED_ALLOCATION, 0, 0, BATCH_NORM, 3, 2, 2, 2, 2, *epsilon(),  # the input list fails
        LISTING,
        DOT,
    ],
    "constants-full-and-iota": [
        0,
        CONSTANT, *number(1.5), F32,
        CONSTANT, *number(300), I8,  # refused
        CONSTANT, *number(0.5), I32,  # refused: a fraction
        CONSTANT, *number(float("nan")), I64,  # refused
        CONSTANT, *number(float("nan")), F8E4M3FN,
        CONSTANT, *number(float("inf")), F8E4M3FN,  # refused
        CONSTANT, *number(448.0), F8E4M3FN,
        CONSTANT, *number(464.0), F8E4M3FN,  # the tie rounds down to 448
        CONSTANT, *number(464.5), F8E4M3FN,  # refused
        CONSTANT, *number(65520.0), F16,  # refused: the tie rounds up
        CONSTANT, *number(2**63 - 1), U64,
        CONSTANT, *number(float(2**63)), U64,  # refused
        CONSTANT, *number(-1), U8,  # refused
        CONSTANT, *hostile_number(1), BOOL,
        CONSTANT, *number(2), BOOL,  # refused
        CONSTANT, *number(0), UNKNOWN_TYPE,  # refused
        FULL, *extents(2, 3), *number(1), BOOL,
        FULL, *extents(), *number(-1.0), I16,
        FULL, *extents(4), *number(-0.0), U32,
        FULL, *extents(2), *number(70000), F16,  # refused
        FULL, *extents(2), *number(1), UNKNOWN_TYPE,  # refused
        IOTA, *extents(2, 3), 1, I32,
        IOTA, *extents(2, 3), 2, I32,  # axis out of range
        IOTA, *extents(), 0, I64,  # a scalar has no axis
        IOTA, 1, 255, *u32(128), 0, I8,  # counts 0 to 127
        IOTA, 1, 255, *u32(129), 0, I8,  # refused
        IOTA, *extents(17), 0, F8E4M3FN,
        IOTA, *extents(18), 0, F8E4M3FN,  # refused
        IOTA, *extents(0), 0, I8,  # counts nothing
        IOTA, *extents(3), 0, BOOL,  # refused
        IOTA, *extents(3), AXIS_U32_MAX, UNKNOWN_TYPE,  # the axis refuses first
        IOTA, *extents(3), 0, UNKNOWN_TYPE,  # refused
        LISTING,
        DOT, 0x11,  # folded, no shapes
    ],
    "typed-kinds-in-bodies-and-pipelines": [
        0,
        *input_call(HOST_INPUT, name("x"), 2, 3),
        *input_call(HOST_INPUT, name("m"), 3, type=BOOL),
        # The body's x is 1 back, m 0.
        *repeat(1, [1], [0],
                body=[body_call(COMPARE, 1, 1, LESS_EQUAL),
                      body_call(LOGICAL, 0, 1, XOR),
                      body_call(CONSTANT, *number(2.0), F32),
                      body_call(FULL, *extents(2, 3), *number(1), F32),
                      body_call(WHERE, 2, 0, 1),
                      body_call(IOTA, *extents(2, 3), 0, F32),
                      body_call(CAST, 0, F32)],
                yields=[NEWEST]),
        PIPELINE_STEPS, CAST - VIEW, 1, BF16,
        PIPELINE_STEPS, COMPARE - VIEW, 1, 1, GREATER_EQUAL,
        # The steps work on copies: x stays 2 back, m 1, the repeat's result 0.
        PIPELINE_STEPS, LOGICAL - VIEW, 0, 2, AND,  # refused: f32
        PIPELINE_STEPS, WHERE - VIEW, 1, 0, 2,
        PIPELINE_STEPS, CONSTANT - VIEW, *number(7), U8,
        PIPELINE_STEPS, CONSTANT - VIEW, *number(7.5), U8,  # refused: no record holds it
        PIPELINE_STEPS, FULL - VIEW, *extents(2), *number(1e39), F32,  # refused
        PIPELINE_STEPS, IOTA - VIEW, *extents(4, 5), 1, U16,
        *[byte for n in range(3)
          for byte in [FAILED_ALLOCATION, n, 0, FULL, *extents(1, 2, 3, 4, 5, 6), *number(1), I8]],
        *[byte for n in range(3)
          for byte in [FAILED_ALLOCATION, n, 0, IOTA, *extents(1, 2, 3, 4, 5, 6), 5, I8]],
        FAILED_ALLOCATION, 0, 0, CONSTANT, *number(0.5), I8,  # a refusal's message
        LISTING,
        DOT, 0x09,  # folded, nested repeats as boxes
    ],
    "typed-kinds-at-the-counter-limit": [
        7, 3, 1,  # next value 4294967292, next operation 4294967294
        CONSTANT, *number(1), I32,
        IOTA, *extents(3), 0, I32,  # overflow
        CONSTANT, *number(0.5), I32,  # still refused for its value
        FULL, *extents(2), *number(1), F32,  # overflow
        CAST, 0, F32,  # overflow
    ],
    "repeats-under-failed-allocations": [
        0,
        *input_call(HOST_INPUT, name("x"), 2, 3),
        *input_call(PARAMETER, name("w"), 3, 3),
        SEQUENCE, *name("s"), *values(1, 1),
        # Operands by their ids, since a failed call may or may not add a value.
        *[byte for n in range(8)
          for byte in [FAILED_ALLOCATION, n, 0,
                       *repeat(2, [value_id(0)], [value_id(1)], iterated=[0],
                               body=[body_call(GEMM, 2, 1), body_call(ADD, 0, 1)],
                               yields=[NEWEST])]],
        *[byte for n in range(4)
          for byte in [FAILED_ALLOCATION, n, 0,
                       *repeat(1, [value_id(0)],
                               body=[nested_repeat(2, [0], body=[body_call(GELU, 0)],
                                                   yields=[NEWEST])],
                               yields=[NEWEST])]],
        *[byte for n in range(2)
          for byte in [FAILED_ALLOCATION, n, 0, SEQUENCE, *name("t"), *values(value_id(0))]],
        FAILED_ALLOCATION, 0, 0, OUTPUT, *value_id(1),
        FAILED_ALLOCATION, 1, 1,  # to_string with the bodies
        FAILED_ALLOCATION, 2, 2,  # to_dot with the bodies
        FAILED_ALLOCATION, 3, 3,  # a copy
        FAILED_ALLOCATION, 4, 4,  # copy assignment
        HOLD_SHAPE, 0,
        MOVE,
        COPY,
        EQUALITY, *repeat(1, [value_id(0)], body=[body_call(GELU, 0)], yields=[NEWEST]),
        EQUALITY, *repeat(1, [value_id(0)], body=[body_call(GELU, 0)], yields=[1, 240]),
        LISTING,
        DOT, 0x1A,  # folded into every reader, nested repeats as boxes, no shapes
    ],
}


def main():
    corpus = pathlib.Path(__file__).resolve().parent / "corpus"
    corpus.mkdir(exist_ok=True)
    for label, data in SEEDS.items():
        (corpus / label).write_bytes(bytes(data))


if __name__ == "__main__":
    main()
