#pragma once

// FloorGraph: the least a graph builder can do, written by hand as the
// yardstick for the library's cost.
//
// It makes the same decisions as graph::ComputeGraph for view, batched GEMM
// and flash attention (known inputs, ranks, matching extents, an explicit
// scale that is finite and positive, batch broadcasting with 0 against 1
// giving 0, view element counts that fit 64 bits and match, no zero view
// extent, counters that never wrap) and nothing more: arrays reserved up
// front, shapes inline up to rank 6, fixed-size operation records, and a
// refusal that is one enumerator with no text. The library is measured
// beside it in the same run, and its cost is reported as a ratio to this
// one's.
//
// Example:
//
//   bench::FloorGraph g;
//   g.reserve(3, 1);
//   const std::uint32_t dims[] = {4, 8, 64, 64};
//   auto a = g.input(dims);
//   auto y = g.gemm(a.value, a.value, false, false);   // y.refusal == Refusal::None

#include <cstdint>
#include <span>
#include <vector>

namespace bench {

// Why the floor refused an append; None when it accepted it.
enum class Refusal : std::uint8_t {
  None,
  UnknownValue,
  Rank,
  Extents,
  Scale,
  Broadcast,
  ViewCount,
  ViewZero,
  TooManyAxes,
  Overflow,
};

// The outcome of an append: the new value, or the reason it was refused.
struct Outcome {
  std::uint32_t value = 0;
  Refusal refusal = Refusal::None;
};

class FloorGraph {
 public:
  static constexpr std::uint32_t max_rank = 6;

  struct Shape {
    std::uint32_t rank = 0;
    std::uint32_t extents[max_rank] = {};
  };

  enum class Kind : std::uint8_t { Input, Gemm, View, FlashAttention };

  struct Operation {
    Kind kind = Kind::Input;
    // Bit 0 transposes the left operand, bit 1 the right one; bit 2 marks a
    // causal attention.
    std::uint8_t flags = 0;
    // 0 for 1/sqrt(query width), 1 when scale_bits holds an explicit scale.
    std::uint8_t explicit_scale = 0;
    std::uint32_t inputs[3] = {};
    std::uint32_t result = 0;
    std::uint32_t scale_bits = 0;
  };

  void reserve(std::size_t values, std::size_t operations);

  Outcome input(std::span<const std::uint32_t> extents);
  Outcome gemm(std::uint32_t left, std::uint32_t right, bool transpose_left, bool transpose_right);
  Outcome view(std::uint32_t input, std::span<const std::uint32_t> extents);
  // `scale_bits` is read only when `explicit_scale` is set.
  Outcome flash_attention(std::uint32_t query, std::uint32_t key, std::uint32_t value, bool causal,
                          bool explicit_scale, std::uint32_t scale_bits);

  [[nodiscard]] const Shape& shape(std::uint32_t value) const { return shapes_[value]; }
  [[nodiscard]] std::size_t operation_count() const { return operations_.size(); }

 private:
  Outcome add_value(const Shape& shape);
  Outcome record(const Operation& operation, const Shape& shape);

  std::vector<Shape> shapes_;
  std::vector<Operation> operations_;
};

}  // namespace bench
