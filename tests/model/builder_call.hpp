#pragma once

// BuilderCall: one call of ComputeGraph's public builder, held as data.
//
// The model test and the fuzzer both produce long sequences of these, run
// each on a real graph and on the reference model, and compare. Holding a
// call as data lets a failure print exactly the call that went wrong:
//
//   BuilderCall call = operation_call(CallKind::View, {4}, {2, 3});
//   describe(call);   // view(ValueId(4), [2, 3])
//   describe(input_call(CallKind::HostInput, "ids", {8}, ElementType::I64));
//       // host_input("ids" (3 bytes), [8], i64)

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "graph/graph.hpp"

namespace graph::model {

// Every public builder call of ComputeGraph, plus the one read, value_shape:
// first the calls that append no operation of one result, then the
// operation calls (View on), whose rows in operation_calls.hpp say
// everything else about them. A repeat's body makes the operation calls,
// and Repeat, on its RegionBuilder.
//
// Each call's number is its key in the fuzzer's seeds (fuzz/corpus, which
// fuzz/seed_corpus.py writes from this list): a number never changes and
// is never reused, so that every committed seed keeps its meaning. A new
// call, wherever it is listed, takes the next unused number, and its row
// (operation_calls.cpp) goes at that number's place.
enum class CallKind : std::uint8_t {
  HostInput = 0,
  Parameter = 1,
  ValueShape = 2,
  Output = 3,
  Sequence = 4,
  Repeat = 5,
  View = 6,
  GemmWithOptions = 7,
  FlashAttentionWithOptions = 8,
  Gelu = 9,
  Add = 10,
  Gemm = 11,
  FlashAttention = 12,
  // The operation kinds of real models. A "List" kind calls the overload
  // that takes a braced list instead of a span.
  Permute = 13,
  PermuteList = 14,
  Binary = 15,
  Sub = 16,
  Mul = 17,
  Div = 18,
  Unary = 19,
  Softmax = 20,
  LayerNorm = 21,
  RmsNorm = 22,
  Reduce = 23,
  Slice = 24,
  Concat = 25,
  ConcatList = 26,
  Gather = 27,
  Expand = 28,
  ExpandList = 29,
  // The kinds of element types: a conversion, comparisons and logic on
  // bool, a selection, and the kinds without inputs.
  Cast = 30,
  Compare = 31,
  Logical = 32,
  Where = 33,
  Constant = 34,
  Full = 35,
  Iota = 36,
  // flash_attention_with_options with a bias, a mask, a window or grouped
  // heads: its inputs are `values` (query, key, value, then the bias and
  // the mask that `attention` names).
  FlashAttentionExtended = 37,
  // The kinds with several results: the call hands out the first, and the
  // others follow it in result order.
  TopK = 38,
  Split = 39,
  // Element-wise indexing along an axis.
  GatherElements = 40,
  ScatterAdd = 41,
  IndexAdd = 42,
  // The windowed kinds; the second form of a call that takes an optional
  // operand has a kind of its own.
  Convolution = 43,
  ConvolutionWithBias = 44,
  TransposedConvolution = 45,
  TransposedConvolutionWithBias = 46,
  Pool = 47,
  BatchNorm = 48,
  GroupNorm = 49,
  // The further element-wise and reshaping kinds.
  UnaryWithOptions = 50,
  Clamp = 51,
  ArgReduce = 52,
  Cumulative = 53,
  OneHot = 54,
  Tile = 55,
  Pad = 56,
  PadWithValue = 57,
  Resize = 58,
  Flip = 59,
};

inline constexpr std::size_t first_operation_call = static_cast<std::size_t>(CallKind::View);
// One more than the last CallKind; operation_calls.cpp checks it against its
// rows.
inline constexpr std::size_t call_kind_count = 60;

// Every function that a binary, unary or reduce call can name: what the
// model test and the fuzzer mostly choose from (now and then they name a
// value outside the enumeration, which the library refuses).
inline constexpr std::array binary_ops = {BinaryOp::Subtract, BinaryOp::Multiply, BinaryOp::Divide,
                                          BinaryOp::Maximum,  BinaryOp::Minimum,  BinaryOp::Power};
inline constexpr std::array unary_ops = {
    UnaryOp::Relu,       UnaryOp::Silu,        UnaryOp::Sigmoid,   UnaryOp::Tanh,
    UnaryOp::Exp,        UnaryOp::Log,         UnaryOp::Sqrt,      UnaryOp::Rsqrt,
    UnaryOp::Negate,     UnaryOp::Erf,         UnaryOp::Not,       UnaryOp::Abs,
    UnaryOp::Reciprocal, UnaryOp::Sin,         UnaryOp::Cos,       UnaryOp::Floor,
    UnaryOp::Ceil,       UnaryOp::Round,       UnaryOp::Sign,      UnaryOp::Softplus,
    UnaryOp::GeluTanh,   UnaryOp::HardSigmoid, UnaryOp::HardSwish, UnaryOp::LeakyRelu,
    UnaryOp::Elu};
inline constexpr std::array reduce_ops = {ReduceOp::Sum, ReduceOp::Mean,      ReduceOp::Max,
                                          ReduceOp::Min, ReduceOp::Prod,      ReduceOp::L1,
                                          ReduceOp::L2,  ReduceOp::LogSumExp, ReduceOp::SumSquare};
inline constexpr std::array compare_ops = {CompareOp::Equal,   CompareOp::NotEqual,
                                           CompareOp::Less,    CompareOp::LessEqual,
                                           CompareOp::Greater, CompareOp::GreaterEqual};
inline constexpr std::array logical_ops = {LogicalOp::And, LogicalOp::Or, LogicalOp::Xor};
inline constexpr std::array pool_ops = {PoolOp::Max, PoolOp::Average};
inline constexpr std::array arg_ops = {ArgOp::Max, ArgOp::Min};

// A constant's or a full's value as the caller gives it: an integer of 64
// signed bits or a double. Two are equal bit for bit, so that a NaN equals
// itself and 0.0 differs from -0.0, as the library's stored literals do.
struct NumberArgument {
  std::variant<std::int64_t, double> value = std::int64_t{0};

  friend bool operator==(const NumberArgument& left, const NumberArgument& right) noexcept;
};

struct BuilderCall {
  CallKind kind = CallKind::ValueShape;
  std::string name;  // host_input, parameter, sequence
  // The input's shape, a view's or an expand's target, permute's axes, the
  // shape of a full or an iota, tile's repeats or resize's sizes.
  std::vector<std::uint32_t> extents;
  ElementType type = ElementType::F32;      // host_input, parameter, cast, constant, full, iota
  std::array<ValueId, 5> operands{};        // the first operand_count(kind) are used
  GemmOptions gemm;                         // gemm_with_options
  AttentionOptions attention;               // flash_attention_with_options
  BinaryOp binary_op = BinaryOp::Subtract;  // binary
  UnaryOp unary_op = UnaryOp::Relu;         // unary, unary_with_options
  UnaryOptions unary_options;               // unary_with_options
  CompareOp compare_op = CompareOp::Equal;  // compare
  LogicalOp logical_op = LogicalOp::And;    // logical
  NumberArgument number;                    // constant, full
  std::uint32_t axis = 0;                   // softmax, concat, gather, iota
  NormOptions norm;                         // layer_norm, rms_norm; batch_norm's epsilon
  GroupNormOptions group_norm;              // group_norm
  ReduceOptions reduce;                     // reduce
  SliceOptions slice;                       // slice
  TopKOptions top_k;                        // top_k (split: axis, and its sizes in extents)
  ConvolutionOptions convolution;           // convolution
  TransposedConvolutionOptions transposed;  // transposed_convolution
  PoolOp pool_op = PoolOp::Max;             // pool
  PoolOptions pool;                         // pool
  ArgOp arg_op = ArgOp::Max;                // arg_reduce
  ArgReduceOptions arg_reduce;              // arg_reduce
  CumulativeOptions cumulative;             // cumulative
  std::uint32_t depth = 1;                  // one_hot (with axis and type)
  PadOptions pad;                           // pad

  // concat: its inputs, any number of them. sequence: its entries.
  // repeat: the carried values.
  std::vector<ValueId> values;
  // repeat: the request's other fields, then its body as data: the calls
  // the body makes on its RegionBuilder, in order, and the yields it
  // returns. With stop_at_refusal the body returns the first refusal among
  // its calls instead of its yields; otherwise a refused call is skipped.
  std::uint32_t count = 0;
  std::vector<ValueId> invariant;
  std::vector<ValueSequenceId> iterated;
  std::vector<BuilderCall> body;
  std::vector<ValueId> yields;
  bool stop_at_refusal = false;

  friend bool operator==(const BuilderCall&, const BuilderCall&) = default;
};

// A call that adds a graph input (kind HostInput or Parameter).
[[nodiscard]] BuilderCall input_call(CallKind kind, std::string name,
                                     std::vector<std::uint32_t> extents,
                                     ElementType type = ElementType::F32);

// A call of `kind` on the values with these numbers, default options, and
// `extents` as a view's target.
[[nodiscard]] BuilderCall operation_call(CallKind kind,
                                         std::initializer_list<std::uint32_t> operands,
                                         std::vector<std::uint32_t> extents = {});

// The builder function's name, e.g. "gemm_with_options"; the braced-list
// overloads are told apart, e.g. "concat (braced list)".
[[nodiscard]] std::string_view call_name(CallKind kind) noexcept;

// How many ValueIds the call takes in `operands`: 0 for inputs, for concat
// (whose inputs are `values`), for the kinds without inputs (constant, full,
// iota), sequences and repeats, 1 to 5 otherwise.
[[nodiscard]] std::size_t operand_count(CallKind kind) noexcept;

// Every ValueId the call names, in order: the first operand_count(kind)
// operands, or concat's values.
[[nodiscard]] std::span<const ValueId> operands_of(const BuilderCall& call) noexcept;

// Whether the call adds a graph input.
[[nodiscard]] bool adds_input(CallKind kind) noexcept;

// Whether a repeat's body can make the call: an operation or a repeat.
[[nodiscard]] bool body_call(CallKind kind) noexcept;

// The call in C++-like form. Names are shown escaped with their byte length,
// and very long names or shapes are shortened, so that a failure report
// stays readable.
[[nodiscard]] std::string describe(const BuilderCall& call);

// An element type as "bf16"; one outside the enumeration as
// "ElementType(200)".
[[nodiscard]] std::string describe_type(ElementType type);

// A number as "-7" (an integer) or "1.5", "2.0", "inf" (a double); a NaN by
// its bits, "NaN(0x7ff8000000000000)".
[[nodiscard]] std::string describe_number(const NumberArgument& number);

// Value numbers as "[0, 4]".
[[nodiscard]] std::string describe_ids(std::span<const ValueId> values);

// Extents as "[2, 3]"; past 16 axes only the first ones and the rank.
[[nodiscard]] std::string describe_extents(std::span<const std::uint32_t> extents);

}  // namespace graph::model
