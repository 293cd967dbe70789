#pragma once

// CallDecoder: turns the fuzzer's bytes into a graph's starting counters and
// a sequence of steps: builder calls, checked against the reference model,
// and the fuzzer's other actions (actions.hpp) on the whole graph. Every
// byte string decodes to something; when the bytes run out, the sequence
// ends.
//
// Layout, byte by byte (u32 = four bytes, little-endian):
//
//   start     1 byte, mod 8: 0-4 a fresh graph; 5 the value counter, 6 the
//             operation counter, 7 both, start 0-15 short of 4294967295
//             (one more byte each for how far short)
//   step      1 byte c: c < 128: the builder call number c mod (their
//             count: host_input, parameter, value_shape, view,
//             gemm_with_options, flash_attention_with_options, gelu, add,
//             gemm, flash_attention, in model::CallKind order), then its
//             arguments in order; else the action number c - 128 mod
//             (their count) of actions.hpp, which reads its own arguments
//   name      1 byte n: n < 128: n raw bytes follow; else the hostile name
//             number n mod (their count)
//   extents   1 byte r: r < 253: rank r mod 16, one extent each; 253: a
//             rank from 16 to 271 (one byte), its extents a pattern of 1 to
//             8 extents (one byte, then each extent) repeated; 254: rank
//             10,000, every axis the one extent that follows; 255: a rank
//             from a u16 (mod 10,001), every axis 1
//   extent    1 byte e: e < 128: e itself; e < 240: the hostile extent
//             number e mod 16; else a u32
//   operand   1 byte b: b < 240: counting back from the newest value, b mod
//             (values held + 1), the last step landing outside the graph;
//             240 the next id, 241 the one after, 242 4294967295,
//             243 4294967294, 244 a u32; above that the next id
//   gemm      1 byte: bit 0 transpose_left, bit 1 transpose_right
//   attention 1 byte: bit 0 causal; bit 1 set: InverseSqrtQueryWidth, else
//             1 byte s: s < 224: the hostile scale number s mod (their
//             count), else a u32 of float bits
//
// Example: {0, 0, 1, 'x', 2, 2, 3} is host_input("x", [2, 3]) on a fresh
// graph.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/builder_call.hpp"
#include "model/random_sequence.hpp"
#include "model/reference_model.hpp"

namespace graph::fuzz {

class CallDecoder {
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

  std::uint8_t byte() noexcept;
  std::uint32_t u32() noexcept;
  std::string name();
  std::uint32_t extent();
  std::vector<std::uint32_t> extents();
  ValueId operand(const model::ReferenceModel& model);
  AttentionOptions attention();

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

}  // namespace graph::fuzz
