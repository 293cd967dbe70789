#pragma once

// CallDecoder: turns the fuzzer's bytes into a graph's starting counters and
// a sequence of steps: builder calls, checked against the reference model,
// and the fuzzer's other actions (actions.hpp) on the whole graph. Every
// byte string decodes to something; when the bytes run out, the sequence
// ends.
//
// Layout, byte by byte (u32 = four bytes, little-endian):
//
//   start     1 byte, mod 8: 0-3 a fresh graph; 4 the sequence counter, 5
//             the value counter, 6 the operation counter, 7 both the value
//             and the operation counter, start 0-15 short of 4294967295
//             (one more byte each for how far short)
//   step      1 byte c: c < 128: the builder call number c mod (their
//             count, in model::CallKind order: host_input 0, parameter 1,
//             value_shape 2, output 3, sequence 4, repeat 5, then the
//             operation calls from view 6 on, in the order of their rows in
//             tests/model/operation_calls.cpp), then its arguments in order:
//             a name, extents and a type, or its operands, then its
//             options; else
//             the action number c - 128 mod (their count) of actions.hpp,
//             which reads its own arguments
//   name      1 byte n: n < 128: n raw bytes follow; else the hostile name
//             number n mod (their count)
//   extents   1 byte r: r < 253: rank r mod 16, one extent each; 253: a
//             rank from 16 to 271 (one byte), its extents a pattern of 1 to
//             8 extents (one byte, then each extent) repeated; 254: rank
//             10,000, every axis the one extent that follows; 255: a rank
//             from a u16 (mod 10,001), every axis 1
//   extent    1 byte e: e < 128: e itself; e < 240: the hostile extent
//             number e mod 16; else a u32
//   type      1 byte t: t < 240: the ElementType number t mod 15 (f64 0,
//             f32 1, f16 2, bf16 3, f8e4m3fn 4, f8e5m2 5, i64 6, i32 7,
//             i16 8, i8 9, u64 10, u32 11, u16 12, u8 13, bool 14); else
//             ElementType(t), outside the enumeration
//   operand   1 byte b: b < 240: counting back from the newest value, b mod
//             (values held + 1), the last step landing outside the graph;
//             240 the next id, 241 the one after, 242 4294967295,
//             243 4294967294, 244 a u32; above that the next id
//
// The options of an operation call are read after its operands by its
// row's draw (tests/model/operation_calls.cpp), from the reads below
// (CallDecoder is its OptionSource):
//
//   view      extents
//   gemm_with_options  1 byte: bit 0 transpose_left, bit 1 transpose_right,
//             bits 2-3 the result type: 0 none, 1 f32, 2 i32, 3 a type
//             (which follows)
//   flash_attention_with_options  1 byte: bit 0 causal; bit 1 set:
//             InverseSqrtQueryWidth, else 1 byte s: s < 224: the hostile
//             scale number s mod (their count), else a u32 of float bits
//   permute   axes
//   binary    1 byte b: b < 240: the BinaryOp number b mod 6 (Subtract,
//             Multiply, Divide, Maximum, Minimum, Power); else BinaryOp(b),
//             outside the enumeration
//   unary     1 byte b: b < 240: the UnaryOp number b mod 25 (Relu, Silu,
//             Sigmoid, Tanh, Exp, Log, Sqrt, Rsqrt, Negate, Erf, Not, Abs,
//             Reciprocal, Sin, Cos, Floor, Ceil, Round, Sign, Softplus,
//             GeluTanh, HardSigmoid, HardSwish, LeakyRelu, Elu); else
//             UnaryOp(b)
//   unary_with_options  the op as unary's; then 1 byte f: bit 0 set: alpha
//             0, else an epsilon; bit 1 set: that alpha negated
//   softmax, gather  axis
//   layer_norm, rms_norm  axis, then epsilon
//   reduce    1 byte f: bit 2 keep_dims; 1 byte b: b < 240: the ReduceOp
//             number b mod 9 (Sum, Mean, Max, Min, Prod, L1, L2, LogSumExp,
//             SumSquare), else ReduceOp(b); then axes
//   slice     axis; start and stop, each a bound about the input's extent
//             along the axis (0 when there is none); step, a bound about
//             the range's length, stop - start (0 when start passes stop)
//   concat    values in place of operands, then axis
//   expand    target
//   cast      a type
//   compare   1 byte c: c < 240: the CompareOp number c mod 6 (Equal,
//             NotEqual, Less, LessEqual, Greater, GreaterEqual); else
//             CompareOp(c)
//   logical   1 byte l: l < 240: the LogicalOp number l mod 3 (And, Or,
//             Xor); else LogicalOp(l)
//   where     its three operands only
//   constant  a number, then a type
//   full      extents, then a number, then a type
//   iota      extents, then an axis, then a type
//   unary_with_options  see unary
//   clamp     its three operands only
//   arg_reduce  1 byte b: b < 240: the ArgOp number b mod 2 (Max, Min),
//             else ArgOp(b); 1 byte: bit 0 keep_dims; then axis
//   cumulative  1 byte: bit 0 exclusive, bit 1 reverse; then axis
//   one_hot   depth, a bound about 3; then axis; then a type
//   tile      extents, the repeats
//   pad, pad (with a fill value)  1 byte m: m < 240: the PadMode number m
//             mod 3 (Constant, Reflect, Edge), else PadMode(m); then the
//             before widths and the after widths, each as extents
//   resize    extents, the sizes
//
// and of the other calls:
//
//   output    its operand only
//   sequence  a name, then values
//   repeat    count: 1 byte k: k < 240: k mod 6 (0 is refused), else a
//             u32; the carried values, then the invariant ones, each as
//             values; iterated: 1 byte, mod 4, sequence ids, each a
//             sequence; 1 byte: bit 0 stop_at_refusal; the body: 1 byte,
//             mod 8, calls, each 1 byte b then the call: b mod (1 + the
//             number of operation calls) is 0 for a nested repeat, else it
//             picks the operation call b - 1 from view (1 view, 2
//             gemm_with_options, ...), its operands counted in the body's
//             own values, which are numbered from 0, the arguments first
//             (past 64 nested repeats, a repeat's body is empty); then the
//             yields, in the body's values
//
//   sequence  1 byte s: s < 240: counting back from the newest sequence, s
//             mod (sequences held + 1), the last step landing outside the
//             graph; 240 the next id, 241 4294967295; else a u32
//   yields    1 byte y: y < 224: y mod 9 yields, each an operand; else one
//             per carried value: bit 0 clear, the arguments that stand for
//             them (the body changes nothing); set, the body's newest values
//             in order; then bit 1 set: the last dropped; bit 2 set: one
//             more operand appended
//
//   axis      1 byte a: a < 240: a itself; 240 4294967295, 241 4294967294,
//             242 2147483648, 243 65536; above that a u32
//   axes      1 byte c: c < 224: c mod 16 axes, each an axis; else a
//             permutation of the input's rank (0 when the input is unknown;
//             bit 0 set: a rank from a u16 mod 10,001), by bits 1-2 the
//             identity, reversed, rotated left (by 1 byte mod the rank) or
//             with two axes swapped (1 byte each, mod the rank); bit 3 set:
//             then one entry (1 byte, mod the count) replaced by an axis,
//             which repeats one or is out of range; bit 4 set: then one more
//             axis appended
//   number    1 byte n: n < 128: the integer n - 64; n < 224: the
//             hostile number n mod (their count); n < 240: an integer from
//             a u64 (eight bytes, little-endian, as two's complement); else
//             a double from the bits of a u64
//   epsilon   1 byte e: e < 64: 1e-5, the default; e < 224: the hostile
//             float number e mod (their count): zeros, subnormals,
//             infinities, NaNs, ...; else a u32 of float bits
//   bound     1 byte b about a value v: b < 128: b itself; b < 224: the
//             hostile extent number b mod 16; b < 248: v + b - 236, from
//             v - 12 to v + 11, wrapping; else a u32
//   values    1 byte n: n < 240: n mod 9 values, each an operand; 240: a
//             count from one byte, each an operand; else a count from a u16
//             (mod 1,025), every one the one operand that follows
//   target    1 byte t: 224 to 239: the input's shape (empty when the input
//             is unknown) with t mod 8 leading extents in front, each an
//             extent, and, when bit 3 of t is set, one axis (1 byte, mod the
//             rank) then set to an extent; else the extents that t begins
//
// Example: {0, 0, 1, 'x', 2, 2, 3, 1} is host_input("x", [2, 3], f32) on a
// fresh graph.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/builder_call.hpp"
#include "model/operation_calls.hpp"
#include "model/random_sequence.hpp"
#include "model/reference_model.hpp"

namespace graph::fuzz {

class CallDecoder final : public model::OptionSource {
 public:
  explicit CallDecoder(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}

  // The counters the graph starts from; read once, first.
  model::StartingCounters start();

  // Whether every byte has been read; reads past the end give zeros.
  [[nodiscard]] bool done() const noexcept { return at_ >= bytes_.size(); }

  // A builder call of `kind`, its arguments read from the bytes.
  model::BuilderCall call(model::CallKind kind, const model::ReferenceModel& model);
  // A builder call whose kind is the next byte, mod their count.
  model::BuilderCall any_call(const model::ReferenceModel& model);

  std::uint8_t byte() noexcept override;
  std::uint32_t u32() noexcept;
  std::string name();
  std::uint32_t extent();
  model::Extents extents() override;
  ValueId operand(const model::ReferenceModel& model);
  AttentionOptions attention() override;
  ElementType element_type() override;
  model::NumberArgument number() override;
  std::uint32_t axis();
  // axis(); the input plays no part.
  std::uint32_t axis(const model::Extents* /*input*/) override { return axis(); }
  model::Extents axes(const model::Extents* input) override;
  float epsilon() override;
  std::uint32_t bound(std::uint32_t about) override;
  std::vector<ValueId> values(const model::ReferenceModel& model) override;
  model::Extents target(const model::Extents* input) override;
  ValueSequenceId sequence(const model::ReferenceModel& model);

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;

  std::vector<std::uint32_t> extents_from(std::uint8_t code);
  std::uint32_t u16() noexcept;
  std::uint64_t u64() noexcept;
  void read_options(model::BuilderCall& call, const model::ReferenceModel& model);
  void read_repeat(model::BuilderCall& call, const model::ReferenceModel& model);
  std::vector<ValueId> yields(std::size_t carried, const model::ReferenceModel& body);

  // How many repeats enclose the call being read.
  int depth_ = 0;
};

}  // namespace graph::fuzz
